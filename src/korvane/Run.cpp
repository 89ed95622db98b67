#include "Run.h"

#include "Checker.h"
#include "Parser.h"
#include "Runtime.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace korvane {

namespace {

// Separator line printed between the parts of the report: after the header, before errors and
// before the closing line.
const char *const kRule = " ----------------------------------------------------------------";

std::string header(const RunSettings &s)
{
    // "\x99" is the trade mark sign in the program's 8-bit character set.
    return std::string(" Korvane\x99 5.12 compiler and run-time") + (s.storedAnswer ? "  -  stored demo answer" : "");
}

// The report's `cut` flag is handed to checkSource by address, so it is filled in by the same pass
// that collects the errors; prog keeps the parsed and checked program for the caller.
CheckReport parseAndCheck(const std::string &source, const std::string &programPath, CheckedProgram &prog)
{
    CheckReport report;
    for (const auto &d : checkSource(source, prog, &report.cut))
        report.errors.push_back(programPath + "(" + std::to_string(d.line) + "): " + d.message);
    return report;
}

// The limit is named only when maxMemoryMB is positive; with 0 the message blames the machine.
std::string memoryMessage(const RunSettings &s)
{
    if (s.maxMemoryMB > 0)
        return "the run needed more memory than its limit of " + formatG(s.maxMemoryMB, 0, 6) +
               " MB (--max-memory) and was stopped";
    return "the run needed more memory than the machine could give and was stopped";
}

} // namespace

std::vector<Diagnostic> checkSource(const std::string &source, CheckedProgram &prog, bool *cut)
{
    Diagnostics diag;
    prog.program = parse(source, diag);
    // The checker runs only when the parse left no diagnostics, so it never sees a tree built from
    // a faulty statement.
    if (diag.empty())
        check(prog, diag);
    std::vector<Diagnostic> items = diag.items();
    std::stable_sort(items.begin(), items.end(), [](const Diagnostic &a, const Diagnostic &b) { return a.line < b.line; });
    // `cut` is optional; it is true when the Diagnostics collection reports itself full, meaning
    // later findings were dropped.
    if (cut)
        *cut = diag.full();
    return items;
}

CheckReport checkProgram(const std::string &source, const std::string &programPath)
{
    CheckedProgram prog;
    return parseAndCheck(source, programPath, prog);
}

RunOutcome runProgram(const std::string &source, const RunSettings &settings)
{
    RunOutcome outcome;
    Output out;
    out.line(header(settings));
    out.line(" Program : " + settings.programPath);

    CheckedProgram prog;
    CheckReport report;
    try {
        report = parseAndCheck(source, settings.programPath, prog);
    } catch (const std::bad_alloc &) {
        // Replacing prog frees whatever the parse had built before the allocation failed.
        prog = CheckedProgram();
        outcome.errors.push_back(settings.programPath + "(1): " + memoryMessage(settings));
        out.line(kRule);
        out.line(outcome.errors.back());
        outcome.status = RunOutcome::Status::RunError;
        outcome.text = out.text();
        return outcome;
    }
    // Any check error stops here with CompileErrors, and the Runtime is never built.
    if (!report.errors.empty()) {
        out.line(kRule);
        for (const auto &e : report.errors)
            out.line(e);
        // Printed only when the diagnostics list was cut short, so the count below may be lower
        // than the true number of errors.
        if (report.cut)
            out.line(" (more errors may follow; mend these first)");
        out.blank();
        out.line(kRule);
        const std::size_t n = report.errors.size();
        out.line(" " + std::to_string(n) + (n == 1 ? " error" : " errors") + " found; nothing was run.");
        outcome.errors = report.errors;
        outcome.status = RunOutcome::Status::CompileErrors;
        outcome.text = out.text();
        return outcome;
    }

    if (!settings.parameterValues.empty()) {
        // setParameters returns the given names that match no Parameter; one unknown name is
        // enough to reject the whole --set list.
        const std::vector<std::string> unknown = setParameters(prog, settings.parameterValues);
        if (!unknown.empty()) {
            std::string known;
            for (const ParameterDecl &p : parameters(prog.program))
                known += (known.empty() ? "" : ", ") + p.spelling;
            for (const std::string &name : unknown)
                outcome.errors.push_back("the program has no Parameter named '" + name + "' (its Parameters: " +
                                         (known.empty() ? "none" : known) + ")");
            // BadSettings returns the header only; neither the error list nor a separator goes
            // into the printed text.
            outcome.status = RunOutcome::Status::BadSettings;
            outcome.text = out.text();
            return outcome;
        }
        // Each name once, in the order given, with the value that holds (the last).
        ParameterValues shown;
        // Example: given a=1, b=2, a=3, the line shows "a = 3, b = 2"; a keeps its first place but
        // takes its last value.
        for (const auto &given : settings.parameterValues) {
            auto it = std::find_if(shown.begin(), shown.end(), [&](const auto &p) { return p.first == given.first; });
            if (it == shown.end())
                shown.push_back(given);
            else
                it->second = given.second;
        }
        std::string set;
        for (const auto &[name, value] : shown)
            set += (set.empty() ? "" : ", ") + name + " = " + numberText(value);
        out.line(" Set     : " + set);
    }
    outcome.problemName = prog.problem->spelling;
    std::string solvers;
    for (const auto &s : prog.solvers)
        solvers += (solvers.empty() ? "" : "/") + s;
    // Each level count is capped at 9 so it fits one digit; findLevels 12 and initiateLevels 3
    // print as "93".
    out.line(" Levels  : " + std::to_string(std::min(prog.findLevels, 9)) + std::to_string(std::min(prog.initiateLevels, 9)) +
             "    Solver: " + (solvers.empty() ? "(none)" : solvers));
    out.line(kRule);

    RunOptions opts;
    opts.fileName = settings.programPath;
    opts.maxIterations = settings.maxIterations;
    if (settings.maxOutputMB > 0) {
        opts.maxOutputMB = settings.maxOutputMB;
        // The MB value is capped at 1e12 before it is turned into bytes, so the cast to size_t
        // cannot overflow; 64 MB gives 67108864 bytes.
        opts.maxOutputBytes = static_cast<std::size_t>(std::min(settings.maxOutputMB, 1e12) * 1048576.0);
    }
    opts.findSolver = settings.findSolver;
    opts.odeSolver = settings.odeSolver;
    if (settings.maxSeconds > 0) {
        opts.maxSeconds = settings.maxSeconds;
        // The deadline is an absolute time on the steady clock, in seconds, the same clock Runtime
        // reads, so the two can be compared directly; 0 leaves the run without a time limit.
        opts.deadline =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() +
            settings.maxSeconds;
    }
    Runtime rt(prog, out, opts);
    try {
        rt.run();
        // A run that ends without an exception is NotConverged when any Find, outer or inner,
        // failed to converge.
        outcome.status = rt.allConverged() ? RunOutcome::Status::Normal : RunOutcome::Status::NotConverged;
    } catch (const RunError &e) {
        outcome.errors.push_back(settings.programPath + "(" + std::to_string(e.line) + "): " + e.message);
        out.blank();
        out.line(outcome.errors.back());
        outcome.status = RunOutcome::Status::RunError;
    } catch (const std::bad_alloc &) {
        // rt.line() is the line of the last statement the Runtime started, so the memory error is
        // charged to the statement running when it struck.
        outcome.errors.push_back(settings.programPath + "(" + std::to_string(rt.line()) + "): " + memoryMessage(settings));
        out.blank();
        out.line(outcome.errors.back());
        outcome.status = RunOutcome::Status::RunError;
    }
    // Plots, step count and values are collected after an error too, so a stopped run still
    // returns what it had reached.
    outcome.plots = rt.plots();
    outcome.lastSteps = rt.lastSteps();
    // Only plain values are returned; a symbol with no value comes back as NaN from
    // Runtime::value.
    for (const auto &sym : prog.symbols)
        if (!sym.isArray)
            outcome.values[sym.spelling] = rt.value(sym.spelling);
    out.blank();
    out.line(kRule);
    switch (outcome.status) {
    case RunOutcome::Status::Normal:
        out.line(" Normal end of " + outcome.problemName + ".");
        break;
    case RunOutcome::Status::NotConverged:
        out.line(" End of " + outcome.problemName + "; a Find did not converge (see above).");
        break;
    // Both RunError paths end here; CompileErrors and BadSettings returned earlier and never reach
    // this switch.
    default:
        out.line(" Run of " + outcome.problemName + " stopped by the error above.");
        break;
    }
    outcome.text = out.text();
    return outcome;
}

} // namespace korvane
