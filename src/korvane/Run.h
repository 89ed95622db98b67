#pragma once
// One whole run of a program text: parse, check, run, and the report around it.

#include "Output.h"
#include "Parameters.h"
#include "solvers/Solvers.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct RunSettings {
    std::string programPath;      // shown in the header and in error messages
    bool storedAnswer = false;    // header of the stored demo answers
    double maxSeconds = 600;      // 0: no limit
    double maxOutputMB = 64;      // the printed output in MB (2^20 bytes); 0: no limit
    double maxMemoryMB = 2048;    // named when memory runs out (kvrun sets the limit); 0: none
    int maxIterations = 1000;
    ParameterValues parameterValues;   // --set: these Parameters take these values
    std::function<std::unique_ptr<solvers::FindSolver>(std::string_view)> findSolver;
    std::function<std::unique_ptr<solvers::OdeSolver>(std::string_view)> odeSolver;
};

struct RunOutcome {
    // BadSettings: a set value names no Parameter of the program; nothing was run.
    enum class Status { Normal, NotConverged, CompileErrors, RunError, BadSettings };
    Status status = Status::Normal;
    std::string text;             // the printed output, CR LF lines, 8-bit as the source
    std::vector<PlotData> plots;
    std::vector<std::string> errors;   // "<file>(<line>): <message>"
    std::string problemName;
    // After the run: every plain value, and the steps of the last Initiate.
    std::map<std::string, double> values;
    int lastSteps = 0;
};

RunOutcome runProgram(const std::string &source, const RunSettings &settings);

// What the check before a run finds, without running: each error as
// "<file>(<line>): <message>" in line order; `cut` when the list stops early.
struct CheckReport {
    std::vector<std::string> errors;
    bool cut = false;
};

CheckReport checkProgram(const std::string &source, const std::string &programPath);

struct CheckedProgram;
struct Diagnostic;

// The same check, for tools that look at the program (the language server): each
// finding with its line and the message as a run prints it, in line order; `checked`
// keeps the parsed program (also when the parse found errors).
std::vector<Diagnostic> checkSource(const std::string &source, CheckedProgram &checked, bool *cut = nullptr);

} // namespace korvane
