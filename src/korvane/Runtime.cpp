/*
 * Carries out a checked program: run executes the Problem block one statement at a time, and each
 * statement is charged against the statement, time and output limits. Values are Dual numbers
 * whose gradient has m_dirs directions, so Find and Partial get derivatives by seeding the
 * unknowns and running the Model once. Find hands the solver callbacks that go through FindEval,
 * which runs the Model and caches the result for the last point. A Model that cannot be
 * differentiated throws NeedNumeric, and the callers fall back to central differences. A limit
 * that is met sets m_stopping and m_limit, so the stop still gets through even when a solver
 * swallows the exception; m_findDepth and m_dirs keep Models run by solvers from printing.
 */
#include "Runtime.h"

#include <Eigen/Dense>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace korvane {

using solvers::Matrix;
using solvers::Vector;

namespace {

double nowSeconds()
{
    // Seconds on the steady clock; Run.cpp computes the deadline on the same clock, so the two
    // values are comparable.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string padRight(const std::string &s, std::size_t w)
{
    // Strings as long as w or longer are returned unchanged, never cut.
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

// NaN marks "no value": returned by value() for unset or unknown names and stored in trace cells a
// snapshot could not fill.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// One Find's problem as the solvers see it, with the last model run kept so that
// values and constraints at one point cost one run.
struct Runtime::FindEval {
    // The Find statement being solved and the Model unit that evaluates it.
    const Stmt *stmt = nullptr;
    const Unit *model = nullptr;
    // n unknowns, m goal values, and the counts of equality and inequality constraints, which
    // decide the sizes of f, c, jf and jc.
    int n = 0, m = 0, eq = 0, ineq = 0;
    // Every Model run made for this Find, including the extra runs for difference Jacobians;
    // reported as "calls of".
    long calls = 0;
    // haveValues and haveJac describe the cache for x; numeric becomes true once a Dual run hits
    // NeedNumeric, and from then on Jacobians are always found by differences.
    bool haveValues = false, haveJac = false, numeric = false;
    Vector x, f, c;
    Matrix jf, jc;
    // Set when the Model run at x threw a RunError; lastError keeps that error for the report and
    // for rethrowing at the top level.
    bool failed = false;
    RunError lastError;
};

Runtime::Runtime(const CheckedProgram &program, Output &out, RunOptions options)
    : m_prog(program), m_out(out), m_opt(std::move(options)), m_vars(program.symbols.size())
{
}

Runtime::~Runtime() = default;

// Always throws, so callers such as eval may use it as the last statement of a value-returning
// path.
void Runtime::fail(int line, const std::string &message) const { throw RunError{line, message}; }

std::string Runtime::where(const RunError &e) const
{
    return m_opt.fileName + "(" + std::to_string(e.line) + "): " + e.message;
}

void Runtime::stopAtLimit(int line, const std::string &message)
{
    // The limit error is kept in m_limit and m_stopping is raised, so tick, evalFind and
    // rethrowLimit can throw it again later even if a solver caught the first throw.
    m_limit = RunError{line, message, false, true};
    m_stopping = true;
    throw m_limit;
}

void Runtime::checkDeadline(int line)
{
    // A deadline of 0 means no time limit.
    if (m_opt.deadline > 0 && nowSeconds() > m_opt.deadline)
        stopAtLimit(line, "the run took longer than " + formatG(m_opt.maxSeconds, 0, 6) +
                              " seconds (--max-seconds) and was stopped");
}

// After a solver returns: a limit met inside it ends the run here.
void Runtime::rethrowLimit() const
{
    if (m_stopping)
        throw m_limit;
}

void Runtime::print(const std::string &text)
{
    m_out.line(text);
    // The size is checked after the line is written, so the output can go past the limit by at
    // most one line before the run stops.
    if (m_opt.maxOutputBytes > 0 && m_out.text().size() > m_opt.maxOutputBytes)
        stopAtLimit(m_line, "the output reached its limit of " + formatG(m_opt.maxOutputMB, 0, 6) +
                                " MB (--max-output) and was stopped");
}

void Runtime::tick(int line)
{
    m_line = line;
    // A limit already met ends the run at the next statement, whatever code is on the stack.
    if (m_stopping)
        throw m_limit;
    if (++m_statements > m_opt.maxStatements)
        stopAtLimit(line, "the run reached its limit of " + std::to_string(m_opt.maxStatements) +
                              " statements and was stopped");
    // The clock is read only when the count reaches a multiple of 256 (256, 512, ...); the
    // deadline check inside doFind covers time spent in a solver.
    if ((m_statements & 255) == 0)
        checkDeadline(line);
}

double Runtime::value(const std::string &name) const
{
    // Linear search by spelling; a name that matches no symbol and a symbol with no value both
    // give NaN.
    for (std::size_t i = 0; i < m_prog.symbols.size(); ++i)
        if (m_prog.symbols[i].spelling == name)
            return m_vars[i].set ? m_vars[i].s.v : kNaN;
    return kNaN;
}

void Runtime::run()
{
    if (!m_prog.problem)
        fail(1, "the program has no Problem block");
    try {
        execBlock(m_prog.problem->body);
    } catch (const NeedNumeric &) {
        fail(m_prog.problem->line, "derivatives were needed through a Find that minimises");
    }
}

// ---------------------------------------------------------------- expressions

long Runtime::index(const Expr &e, const Var &v, const std::string &name, int line)
{
    // The index is evaluated before the allocation check, so an error inside the index expression
    // is reported first.
    const double d = evalValue(e);
    if (!v.allocated)
        fail(line, "the array " + name + " has no size yet (Array " + name + "(n) comes first)");
    const double r = std::round(d);
    // A value within 1e-9 relative of a whole number is accepted: 2.9999999999 becomes index 3,
    // while 2.5 is rejected.
    if (!std::isfinite(d) || std::fabs(d - r) > 1e-9 * std::max(1.0, std::fabs(d)))
        fail(line, "the index of " + name + " is not a whole number: " + formatG(d, 0, 10));
    if (r < 1 || r > static_cast<double>(v.a.size()))
        fail(line, "index " + formatG(r, 0, 10) + " is outside " + name + "(1.." + std::to_string(v.a.size()) + ")");
    // The language counts from 1; the result is the zero-based position in v.a.
    return static_cast<long>(r) - 1;
}

// The returned reference points either into m_vars or into held, so the caller must keep held
// alive and leave m_vars unchanged while it uses the result.
const Dual &Runtime::evalRef(const Expr &e, Dual &held)
{
    // A value is read where it is kept, without copying its gradient.
    if (e.kind == Expr::Kind::Name) {
        const Var &v = m_vars[e.slot];
        if (!v.set)
            fail(e.line, "'" + m_prog.symbols[e.slot].spelling + "' has no value yet");
        return v.s;
    }
    held = eval(e);
    return held;
}

Dual Runtime::eval(const Expr &e)
{
    switch (e.kind) {
    case Expr::Kind::Number:
        return Dual(e.number);
    case Expr::Kind::Name: {
        const Var &v = m_vars[e.slot];
        if (!v.set)
            fail(e.line, "'" + m_prog.symbols[e.slot].spelling + "' has no value yet");
        return v.s;
    }
    case Expr::Kind::Call: {
        // A call with a symbol slot reads an array element: x(i) with x declared by Array, and
        // only its first argument is used.
        if (e.slot >= 0) {
            const Var &v = m_vars[e.slot];
            const long i = index(*e.args[0], v, m_prog.symbols[e.slot].spelling, e.line);
            return v.a[i];
        }
        const auto function = static_cast<Function>(e.function);
        // One-argument functions use evalRef so that a plain variable's gradient is not copied; a
        // function that matches none of these cases drops through to the general path below.
        if (e.args.size() == 1) {
            Dual held;
            const Dual &a = evalRef(*e.args[0], held);
            const double x = a.v;
            // Domain errors are checked on the value before the call; e.g. log(-2) fails with
            // "logarithm of -2 in log(...)".
            auto domain = [&](bool ok, const char *what) {
                if (!ok)
                    fail(e.line, std::string(what) + " of " + formatG(x, 0, 6) + " in " + e.spelling + "(...)");
            };
            switch (function) {
            case Function::Sin: return sin(a);
            case Function::Cos: return cos(a);
            case Function::Tan: return tan(a);
            case Function::Exp: return exp(a);
            case Function::Log: domain(x > 0, "logarithm"); return log(a);
            case Function::Log10: domain(x > 0, "logarithm"); return log10(a);
            case Function::Sqrt: domain(x >= 0, "square root"); return sqrt(a);
            case Function::Abs: return abs(a);
            case Function::Asin: domain(x >= -1 && x <= 1, "arc sine"); return asin(a);
            case Function::Acos: domain(x >= -1 && x <= 1, "arc cosine"); return acos(a);
            case Function::Atan: return atan(a);
            case Function::Sinh: return sinh(a);
            case Function::Cosh: return cosh(a);
            case Function::Tanh: return tanh(a);
            default: break;
            }
        }
        // Every argument is evaluated in order before the function is chosen, so errors in the
        // arguments are reported first.
        std::vector<Dual> a;
        a.reserve(e.args.size());
        for (const auto &arg : e.args)
            a.push_back(eval(*arg));
        switch (function) {
        case Function::Atan2:
            if (a[0].v == 0 && a[1].v == 0)
                fail(e.line, "atan2(0, 0) has no value");
            return atan2(a[0], a[1]);
        // Min and Max return the whole Dual of the chosen argument, so its gradient follows that
        // argument; on a tie the first one wins.
        case Function::Min: {
            std::size_t best = 0;
            for (std::size_t i = 1; i < a.size(); ++i)
                if (a[i].v < a[best].v)
                    best = i;
            return a[best];
        }
        case Function::Max: {
            std::size_t best = 0;
            for (std::size_t i = 1; i < a.size(); ++i)
                if (a[i].v > a[best].v)
                    best = i;
            return a[best];
        }
        default:
            break;
        }
        fail(e.line, "unknown function " + e.spelling);
    }
    case Expr::Kind::Unary: {
        Dual held;
        // Negation keeps the gradient, negated along with the value.
        return -evalRef(*e.args[0], held);
    }
    case Expr::Kind::Binary: {
        Dual heldL, heldR;
        const Dual &l = evalRef(*e.args[0], heldL);
        const Dual &r = evalRef(*e.args[1], heldR);
        switch (e.op) {
        case '+': return l + r;
        case '-': return l - r;
        case '*': return l * r;
        case '/':
            if (r.v == 0)
                fail(e.line, "division by zero");
            return l / r;
        case '^': {
            // 0^-1 is rejected, and so is (-8)^(1/3): a negative base is allowed only with a whole
            // exponent, e.g. (-2)^3.
            if (l.v == 0 && r.v < 0)
                fail(e.line, "zero to a negative power");
            if (l.v < 0 && r.v != std::round(r.v))
                fail(e.line, "a negative number (" + formatG(l.v, 0, 6) + ") to a fractional power");
            return pow(l, r);
        }
        }
        // An operator that matches no case leaves the switch and reaches the final fail below.
        break;
    }
    case Expr::Kind::Compare: {
        // Comparisons use plain values only, so the 0 or 1 they give carries no gradient; 'l', 'g'
        // and 'n' stand for <=, >= and <>.
        const double l = evalValue(*e.args[0]);
        const double r = evalValue(*e.args[1]);
        bool t = false;
        switch (e.op) {
        case '<': t = l < r; break;
        case '>': t = l > r; break;
        case 'l': t = l <= r; break;
        case 'g': t = l >= r; break;
        case '=': t = l == r; break;
        case 'n': t = l != r; break;
        }
        return Dual(t ? 1.0 : 0.0);
    }
    case Expr::Kind::And:
        // && and || skip the right operand once the left one decides the result, so an error the
        // right side would raise is not reached.
        return Dual(evalValue(*e.args[0]) != 0 && evalValue(*e.args[1]) != 0 ? 1.0 : 0.0);
    case Expr::Kind::Or:
        return Dual(evalValue(*e.args[0]) != 0 || evalValue(*e.args[1]) != 0 ? 1.0 : 0.0);
    case Expr::Kind::Not:
        return Dual(evalValue(*e.args[0]) == 0 ? 1.0 : 0.0);
    }
    fail(e.line, "cannot work out this expression");
}

void Runtime::assign(const Stmt &s, Dual value)
{
    const Target &t = s.target;
    const std::string &name = m_prog.symbols[t.slot].spelling;
    // NaN and infinity are rejected before anything is stored, so no variable ever holds a value
    // that is not finite.
    if (!std::isfinite(value.v))
        fail(s.line, "the value of " + name + (t.prime ? "'" : "") + (t.index ? "(...)" : "") + " is " +
                         (std::isnan(value.v) ? "not a number (NaN)" : "infinite"));
    if (t.prime) {
        // With no Initiate in progress, a derivative assignment is ignored without error.
        if (!m_ode)
            return;   // a Model run by Call: its derivatives have no use
        // offset maps a symbol slot to its first position in the state vector; -1 means the symbol
        // is not a state of the current Initiate.
        const int off = m_ode->offset[t.slot];
        if (off < 0)
            fail(s.line, name + "' is given, but " + name + " is not a state of this Initiate");
        Var &v = m_vars[t.slot];
        int k = off;
        if (t.index) {
            k += static_cast<int>(index(*t.index, v, name, s.line));
        } else if (v.allocated) {
            // For an array state, each element must be given with an index; the whole array cannot
            // be set at once.
            fail(s.line, name + " is an array state: give each element, " + name + "'(i) = ...");
        }
        m_ode->deriv[k] = std::move(value);
        // Marks the derivative as given, element by element.
        m_ode->assigned[k] = 1;
        return;
    }
    Var &v = m_vars[t.slot];
    if (t.index) {
        const long i = index(*t.index, v, name, s.line);
        v.a[i] = std::move(value);
    } else {
        v.s = std::move(value);
        v.set = true;
    }
}

// ---------------------------------------------------------------- statements

void Runtime::execBlock(const Block &b)
{
    for (const auto &s : b)
        exec(*s);
}

void Runtime::runModel(const std::string &name, int line)
{
    auto it = m_prog.models.find(name);
    if (it == m_prog.models.end())
        fail(line, "no Model named " + name);
    execBlock(it->second->body);
}

void Runtime::exec(const Stmt &s)
{
    tick(s.line);
    switch (s.kind) {
    case Stmt::Kind::Assign:
    case Stmt::Kind::Parameter:
        assign(s, eval(*s.value));
        break;
    case Stmt::Kind::Array:
        for (const auto &a : s.arrays) {
            const double n = evalValue(*a.index);
            // !(n >= 1) also rejects NaN; sizes must be whole numbers from 1 to 1e7.
            if (!(n >= 1) || n != std::round(n) || n > 1e7)
                fail(s.line, "the size of " + a.spelling + " must be a whole number from 1 up, not " +
                                 formatG(n, 0, 6));
            Var &v = m_vars[a.slot];
            // Running the same Array statement again at the same size keeps the contents; a new
            // size reallocates and fills with zeros.
            if (!v.allocated || v.a.size() != static_cast<std::size_t>(n)) {
                v.a.assign(static_cast<std::size_t>(n), Dual(0.0));
                v.allocated = true;
            }
        }
        break;
    case Stmt::Kind::Data: {
        Var &v = m_vars[s.target.slot];
        const std::string &name = m_prog.symbols[s.target.slot].spelling;
        if (!v.allocated)
            fail(s.line, "Data for " + name + " before Array " + name + "(n)");
        // The number of Data values must equal the array size exactly; each value is taken from a
        // number literal.
        if (v.a.size() != s.values.size())
            fail(s.line, "Data gives " + std::to_string(s.values.size()) + " values for " + name + "(" +
                             std::to_string(v.a.size()) + ")");
        for (std::size_t i = 0; i < s.values.size(); ++i)
            v.a[i] = Dual(s.values[i]->number);
        break;
    }
    case Stmt::Kind::Do: {
        const double from = evalValue(*s.value);
        const double to = evalValue(*s.values[0]);
        const double step = s.values.size() > 1 ? evalValue(*s.values[1]) : 1.0;
        if (step == 0 || !std::isfinite(step) || !std::isfinite(from) || !std::isfinite(to))
            fail(s.line, "the Do loop's step is zero or its bounds are not numbers");
        // The 1e-9 makes up for rounding: from 1 to 2 by 0.5 gives floor(2 + 1e-9) + 1 = 3 passes
        // (1, 1.5, 2); from 5 to 1 by 1 gives -3, and the body never runs.
        const double count = std::floor((to - from) / step + 1e-9) + 1;
        if (count > 1e9)
            fail(s.line, "the Do loop would run " + formatG(count, 0, 6) + " times");
        Var &v = m_vars[s.target.slot];
        for (long k = 0; k < static_cast<long>(count); ++k) {
            // Each value is computed from k, not by adding steps, so rounding errors do not build
            // up; after the loop the variable keeps its last value.
            v.s = Dual(from + k * step);
            v.set = true;
            execBlock(s.body);
        }
        break;
    }
    case Stmt::Kind::If:
        for (const auto &[cond, block] : s.branches) {
            // A branch without a condition is the Else branch; only the first branch that holds
            // runs.
            if (!cond || evalValue(*cond) != 0) {
                execBlock(block);
                break;
            }
        }
        break;
    case Stmt::Kind::Equations:
        execBlock(s.body);
        break;
    case Stmt::Kind::Call:
        runModel(s.model, s.line);
        break;
    case Stmt::Kind::Partial:
        doPartial(s);
        break;
    case Stmt::Kind::Print:
        doPrint(s);
        break;
    case Stmt::Kind::PrintTable:
    case Stmt::Kind::Plot:
        doTableOrPlot(s);
        break;
    case Stmt::Kind::Find:
        doFind(s);
        break;
    case Stmt::Kind::Initiate:
        doInitiate(s);
        break;
    // Global matters only to the checker; at run time it does nothing.
    case Stmt::Kind::Global:
        break;
    }
}

void Runtime::doPrint(const Stmt &s)
{
    // Runs inside a Find or while derivatives are taken happen many times per answer, so their
    // output is dropped.
    if (m_findDepth > 0 || m_dirs > 0)
        return;   // a Model run by a solver prints nothing
    if (s.items.empty()) {
        print("");
        return;
    }
    // Numbers take 13 places; every text is set off by one blank before it.
    std::string line;
    for (const auto &it : s.items)
        line += it.isText ? " " + it.text : formatG(evalValue(*it.expr), 13, 6);
    print(line);
}

void Runtime::doTableOrPlot(const Stmt &s)
{
    if (m_findDepth > 0 || m_dirs > 0)
        return;
    const bool plot = s.kind == Stmt::Kind::Plot;
    PlotData data;
    data.title = s.title;
    data.colours = s.colours;
    for (const auto &it : s.items)
        data.columns.push_back(it.source);

    const Expr &first = *s.items.front().expr;
    // The first item decides the mode: an array name shows one row per element, anything else
    // shows one row per stored Initiate step.
    const bool arrays = first.kind == Expr::Kind::Name && first.slot >= 0 && m_prog.symbols[first.slot].isArray;
    if (arrays) {
        const Var &xv = m_vars[first.slot];
        if (!xv.allocated)
            fail(s.line, "the array " + m_prog.symbols[first.slot].spelling + " has no size yet");
        const std::size_t n = xv.a.size();
        long every = 1;
        if (s.every) {
            const double e = evalValue(*s.every);
            if (!(e >= 1))
                fail(s.line, "Every must be 1 or more for a table of arrays");
            // Every is rounded, so 1.6 takes every 2nd element; the check above has already
            // rejected values below 1.
            every = static_cast<long>(std::round(e));
        }
        for (std::size_t i = 0; i < n; i += every) {
            std::vector<double> row;
            for (const auto &it : s.items) {
                const Expr &e = *it.expr;
                if (e.kind == Expr::Kind::Name && m_prog.symbols[e.slot].isArray) {
                    const Var &v = m_vars[e.slot];
                    if (!v.allocated || v.a.size() != n)
                        fail(s.line, "the arrays " + m_prog.symbols[first.slot].spelling + " and " +
                                         m_prog.symbols[e.slot].spelling + " differ in size");
                    row.push_back(v.a[i].v);
                } else {
                    // Non-array items are evaluated again for each row; their values do not change
                    // from row to row.
                    row.push_back(evalValue(e));
                }
            }
            data.rows.push_back(std::move(row));
        }
    } else {
        // m_haveTrace says that an Initiate has left stored steps to show.
        if (!m_haveTrace)
            fail(s.line, std::string(plot ? "Plot" : "Print Table") +
                             " of single values needs an Initiate before it (or arrays to show)");
        for (const auto &it : s.items) {
            const Expr &e = *it.expr;
            if (e.kind == Expr::Kind::Name && m_prog.symbols[e.slot].isArray)
                fail(s.line, "'" + m_prog.symbols[e.slot].spelling +
                                 "' is an array; give an element, as in " + m_prog.symbols[e.slot].spelling + "(1)");
        }
        double every = 0;
        if (s.every) {
            every = evalValue(*s.every);
            if (!(every > 0))
                fail(s.line, "Every must be greater than zero");
        }
        // loadRow overwrites the variables with each stored step, so the current values are saved
        // and restored afterwards, also when an item throws.
        const std::vector<Var> saved = m_vars;
        const int tOff = m_trace.offset[m_trace.tSlot];
        const double t0 = m_trace.rows[tOff];
        const double tLast = m_trace.rows[(m_trace.count - 1) * m_trace.rowWidth + tOff];
        // The tolerance is 1e-7 of the whole time span; 1e-300 keeps it above zero when the span
        // is zero.
        const double tol = 1e-7 * std::max(std::fabs(tLast - t0), 1e-300);
        double target = t0;
        try {
            for (int r = 0; r < m_trace.count; ++r) {
                const double t = m_trace.rows[r * m_trace.rowWidth + tOff];
                if (every > 0) {
                    const bool forward = tLast >= t0;
                    // Rows are taken each time t reaches the next target: with t = 0, 0.3, 0.6,
                    // 0.9, 1.2 and Every 0.5, the rows at 0, 0.6 and 1.2 are shown. A run
                    // backwards in time uses the same rule in mirror.
                    if (forward ? t < target - tol : t > target + tol)
                        continue;
                    // After a row is taken, the target moves past t, so several Every steps that
                    // fall within one time step produce a single row.
                    while (forward ? target <= t + tol : target >= t - tol)
                        target += forward ? every : -every;
                }
                loadRow(r);
                std::vector<double> row;
                for (const auto &it : s.items)
                    row.push_back(evalValue(*it.expr));
                data.rows.push_back(std::move(row));
            }
        } catch (...) {
            m_vars = saved;
            throw;
        }
        m_vars = saved;
    }

    // A Plot prints a one-line summary and keeps the data for the caller; the table below is
    // printed only for Print Table.
    if (plot) {
        std::string text = " Plot ";
        for (std::size_t i = 0; i < data.columns.size(); ++i)
            text += (i ? ", " : "") + data.columns[i];
        text += "  (" + std::to_string(data.rows.size()) + " points)";
        if (!data.title.empty())
            text += "  " + data.title;
        print(text);
        m_plots.push_back(std::move(data));
        return;
    }
    std::string head = " ";
    for (const auto &c : data.columns) {
        char buf[256];
        // Headings are right-aligned to 14 places to match formatG's width of 14 for the numbers
        // below; longer headings are cut at 255 characters.
        std::snprintf(buf, sizeof buf, "%14s", c.c_str());
        head += buf;
    }
    print(head);
    for (const auto &row : data.rows) {
        std::string line = " ";
        for (double v : row)
            line += formatG(v, 14, 6);
        print(line);
    }
    // The closing blank line goes straight to Output, not through print, so the output limit is
    // checked again only at the next print.
    m_out.blank();
}

void Runtime::doPartial(const Stmt &s)
{
    // The derivative of the value `of` with respect to `by`, taken by running the Model with one
    // seeded direction.
    const int of = s.names[0].slot, by = s.names[1].slot;
    Var &v = m_vars[by];
    const std::string &byName = m_prog.symbols[by].spelling;
    if (!v.set)
        fail(s.line, "'" + byName + "' has no value for Partial");
    // The Model runs on the saved state, and everything it changes is undone at the end; only the
    // derivative itself is assigned.
    const std::vector<Var> saved = m_vars;
    const int outerDirs = m_dirs;
    // Under an outer derivative, the partial itself is taken as a constant.
    stripGradients();
    m_dirs = 1;
    v.s = Dual::seed(v.s.v, 0, 1);
    double d = 0;
    try {
        // The depth count also makes a Find inside the Model count as inner, so it does not print
        // a report of its own.
        ++m_findDepth;   // the Model prints nothing while it is differentiated
        runModel(s.model, s.line);
        --m_findDepth;
        if (!m_vars[of].set)
            fail(s.line, "Model " + s.modelSpelling + " gives no value to " + m_prog.symbols[of].spelling);
        // d(0) is the gradient along the single direction seeded on `by`.
        d = m_vars[of].s.d(0);
    } catch (const NeedNumeric &) {
        // Through an inner Find that minimises: a central difference instead.
        m_vars = saved;
        stripGradients();
        m_dirs = 0;
        // The step is relative for large values: x = 200 gives h = 2e-4, and any |x| up to 1 gives
        // h = 1e-6.
        const double x = v.s.v, h = 1e-6 * std::max(1.0, std::fabs(x));
        double f[2];
        try {
            for (int k = 0; k < 2; ++k) {
                m_vars[by].s = Dual(k == 0 ? x + h : x - h);
                runModel(s.model, s.line);
                f[k] = m_vars[of].s.v;
            }
        } catch (...) {
            // On failure the depth count, the variables and the outer direction count are restored
            // before the error goes on.
            m_findDepth = std::max(0, m_findDepth - 1);
            m_vars = saved;
            m_dirs = outerDirs;
            throw;
        }
        --m_findDepth;
        // The central difference (f(x+h) - f(x-h)) / 2h, whose error shrinks with h squared.
        d = (f[0] - f[1]) / (2 * h);
    } catch (...) {
        m_findDepth = std::max(0, m_findDepth - 1);
        m_vars = saved;
        m_dirs = outerDirs;
        throw;
    }
    m_vars = saved;
    m_dirs = outerDirs;
    // The result is a constant, with no gradient, in keeping with the comment above
    // stripGradients.
    assign(s, Dual(d));
}

void Runtime::stripGradients()
{
    // Clears every gradient, of plain values and of array elements, so all values become
    // constants.
    for (Var &v : m_vars) {
        v.s.g.clear();
        for (Dual &e : v.a)
            e.g.clear();
    }
}

// ---------------------------------------------------------------- the stored steps

void Runtime::snapshot()
{
    Trace &t = m_trace;
    const std::size_t base = t.rows.size();
    // A new row of rowWidth cells, all NaN at first; a plain value with no value yet stays NaN,
    // and loadRow turns that back into "no value".
    t.rows.resize(base + t.rowWidth, kNaN);
    for (std::size_t s = 0; s < m_vars.size(); ++s) {
        if (t.offset[s] < 0)
            continue;
        const Var &v = m_vars[s];
        if (t.width[s] == 1 && !m_prog.symbols[s].isArray) {
            if (v.set)
                t.rows[base + t.offset[s]] = v.s.v;
        } else {
            // An array fills at most the width set aside for it; if it is shorter, the remaining
            // cells stay NaN.
            const std::size_t n = std::min<std::size_t>(v.a.size(), t.width[s]);
            for (std::size_t i = 0; i < n; ++i)
                t.rows[base + t.offset[s] + i] = v.a[i].v;
        }
    }
    ++t.count;
}

void Runtime::loadRow(int row)
{
    const Trace &t = m_trace;
    const double *r = &t.rows[static_cast<std::size_t>(row) * t.rowWidth];
    for (std::size_t s = 0; s < m_vars.size(); ++s) {
        if (t.offset[s] < 0)
            continue;
        Var &v = m_vars[s];
        if (!m_prog.symbols[s].isArray) {
            const double x = r[t.offset[s]];
            // A NaN cell restores the variable to having no value, so reading it in a table raises
            // "has no value yet".
            v.set = !std::isnan(x);
            v.s = Dual(v.set ? x : 0.0);
        } else {
            // Arrays keep their current size; only the first min(size, width) elements are
            // replaced.
            const std::size_t n = std::min<std::size_t>(v.a.size(), t.width[s]);
            for (std::size_t i = 0; i < n; ++i)
                v.a[i] = Dual(r[t.offset[s] + i]);
        }
    }
}

// ---------------------------------------------------------------- Find

bool Runtime::evalFind(FindEval &fe, const Vector &x, bool wantJac)
{
    // Once a limit is met, every evaluation reports failure so the solver gives up quickly;
    // rethrowLimit then raises the limit.
    if (m_stopping)
        return false;
    // Values and constraints at the same point share one Model run; a cached failure is returned
    // again without running the Model.
    if (fe.haveValues && x.size() == fe.x.size() && x == fe.x && (!wantJac || fe.haveJac))
        return !fe.failed;
    const Stmt &s = *fe.stmt;
    fe.x = x;
    fe.haveValues = true;
    fe.haveJac = false;
    fe.failed = false;
    auto setUnknowns = [&](const Vector &p, int dirs) {
        for (int k = 0; k < fe.n; ++k) {
            Var &v = m_vars[s.names[k].slot];
            // With dirs > 0, unknown k is seeded as direction k of dirs, so the gradients of the
            // goals form the Jacobian columns.
            v.s = dirs ? Dual::seed(p[k], k, dirs) : Dual(p[k]);
            v.set = true;
        }
    };
    auto readValues = [&](Vector &f, Vector &c, Matrix *jf, Matrix *jc) {
        f.resize(fe.m);
        if (jf)
            jf->setZero(fe.m, fe.n);
        for (int i = 0; i < fe.m; ++i) {
            const Var &v = m_vars[s.goals[i].slot];
            if (!v.set)
                fail(s.line, "Model " + s.modelSpelling + " gives no value to " + s.goals[i].spelling);
            f[i] = v.s.v;
            if (!std::isfinite(f[i]))
                fail(s.line, s.goals[i].spelling + " is not a number");
            if (jf)
                for (int k = 0; k < fe.n; ++k)
                    (*jf)(i, k) = v.s.d(k);
        }
        const int nc = fe.eq + fe.ineq;
        c.resize(nc);
        if (jc)
            jc->setZero(nc, fe.n);
        int row = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &con : s.constraints) {
                // Pass 0 takes the equalities, pass 1 the inequalities, so c holds all equality
                // rows first.
                if ((con.op == '=') != (pass == 0))
                    continue;
                Dual l = eval(*con.lhs), r = eval(*con.rhs);
                // For '<' the row is rhs minus lhs, otherwise lhs minus rhs; for x < 3 at x = 1
                // the row is 2.
                Dual d = con.op == '<' ? r - l : l - r;
                c[row] = d.v;
                if (jc)
                    for (int k = 0; k < fe.n; ++k)
                        (*jc)(row, k) = d.d(k);
                ++row;
            }
        }
    };
    const int savedDirs = m_dirs;
    try {
        ++fe.calls;
        // The exact Jacobian is tried first with Duals; a Model that throws NeedNumeric switches
        // this Find to differences for good.
        if (wantJac && !fe.numeric) {
            try {
                m_dirs = fe.n;
                setUnknowns(x, fe.n);
                execBlock(fe.model->body);
                readValues(fe.f, fe.c, &fe.jf, &fe.jc);
                fe.haveJac = true;
            } catch (const NeedNumeric &) {
                fe.numeric = true;
            }
            // Gradients are cleared on both paths, so the seeded unknowns do not carry directions
            // into later runs.
            stripGradients();
            m_dirs = savedDirs;
        }
        if (!fe.haveJac) {
            setUnknowns(x, 0);
            execBlock(fe.model->body);
            readValues(fe.f, fe.c, nullptr, nullptr);
            if (wantJac) {
                // Central differences, for a Model whose inner Find minimises.
                fe.jf.setZero(fe.m, fe.n);
                fe.jc.setZero(fe.eq + fe.ineq, fe.n);
                Vector f1, c1, f2, c2;
                for (int k = 0; k < fe.n; ++k) {
                    // Each column costs two more Model runs, so a difference Jacobian takes 2n
                    // extra calls beyond the plain run.
                    const double h = 1e-6 * std::max(1.0, std::fabs(x[k]));
                    Vector xp = x, xm = x;
                    xp[k] += h;
                    xm[k] -= h;
                    setUnknowns(xp, 0);
                    ++fe.calls;
                    execBlock(fe.model->body);
                    readValues(f1, c1, nullptr, nullptr);
                    setUnknowns(xm, 0);
                    ++fe.calls;
                    execBlock(fe.model->body);
                    readValues(f2, c2, nullptr, nullptr);
                    fe.jf.col(k) = (f1 - f2) / (2 * h);
                    if (c1.size())
                        fe.jc.col(k) = (c1 - c2) / (2 * h);
                }
                fe.haveJac = true;
            }
        }
    } catch (const RunError &e) {
        stripGradients();
        m_dirs = savedDirs;
        fe.failed = true;
        fe.lastError = e;
        return false;
    }
    return true;
}

void Runtime::implicitDerivatives(const Stmt &s, const std::vector<Var> &outer, int outerDirs)
{
    // At the inner answer r(x, p) = 0, so dx/dp = -(dr/dx)^-1 dr/dp; the outer
    // directions come first, the inner unknowns after them.
    const Unit *model = m_prog.models.at(s.model);
    // m goal residuals and nIn inner unknowns give rx as m by nIn and rp as m by outerDirs.
    const int nIn = static_cast<int>(s.names.size());
    const int m = static_cast<int>(s.goals.size());
    Vector xs(nIn);
    for (int k = 0; k < nIn; ++k)
        xs[k] = m_vars[s.names[k].slot].s.v;
    // The run starts from the outer state, which still carries the outer gradients, with the inner
    // unknowns placed after them; with outerDirs 1 and nIn 2 there are 3 directions, and x1 and x2
    // take directions 1 and 2.
    m_vars = outer;
    m_dirs = outerDirs + nIn;
    for (int k = 0; k < nIn; ++k) {
        Var &v = m_vars[s.names[k].slot];
        v.s = Dual::seed(xs[k], outerDirs + k, outerDirs + nIn);
        v.set = true;
    }
    execBlock(model->body);
    Matrix rp(m, outerDirs), rx(m, nIn);
    for (int i = 0; i < m; ++i) {
        const Dual &r = m_vars[s.goals[i].slot].s;
        for (int j = 0; j < outerDirs; ++j)
            rp(i, j) = r.d(j);
        for (int k = 0; k < nIn; ++k)
            rx(i, k) = r.d(outerDirs + k);
    }
    // The complete orthogonal decomposition still gives a least-squares answer when rx is singular
    // or not square.
    const Matrix dxdp = -rx.completeOrthogonalDecomposition().solve(rp);
    m_vars = outer;
    m_dirs = outerDirs;
    for (int k = 0; k < nIn; ++k) {
        Var &v = m_vars[s.names[k].slot];
        Gradient g(static_cast<std::size_t>(outerDirs));
        for (int j = 0; j < outerDirs; ++j)
            g[j] = dxdp(k, j);
        v.s = Dual(xs[k], std::move(g));
        v.set = true;
    }
    // A final run with the derived gradients on the unknowns, so that every value the Model
    // computes carries the outer derivatives.
    execBlock(model->body);
}

void Runtime::printIterations(const std::map<int, double> &history, int last)
{
    // Every iteration up to 24, then every 25th, and always the last; a long list keeps
    // its first four and last two lines with "..." between them.
    const int every = last < 25 ? 1 : 25;
    std::vector<int> shown;
    for (int k = 0; k <= last; k += every)
        shown.push_back(k);
    if (shown.back() != last)
        shown.push_back(last);
    const bool cut = shown.size() > 6;
    if (cut)
        shown.erase(shown.begin() + 4, shown.end() - 2);
    auto valueAt = [&](int k) {
        // A solver may leave out an iteration; the value then is the one it reached last.
        auto it = history.upper_bound(k);
        // upper_bound followed by prev gives the largest key at or below k; history always holds 0
        // and the last iteration, because doFind sets both.
        return it == history.begin() ? history.begin()->second : std::prev(it)->second;
    };
    char buf[64];
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (cut && i == 4)
            print("    ...");
        std::snprintf(buf, sizeof buf, "%7d     %.6E", shown[i], valueAt(shown[i]));
        print(buf);
    }
}

void Runtime::doFind(const Stmt &s)
{
    // The solver comes from the factory in the options; a missing factory and a null result are
    // reported the same way.
    auto solver = m_opt.findSolver ? m_opt.findSolver(s.solver) : nullptr;
    if (!solver)
        fail(s.line, "the optimisation solver " + s.solver + " is not available");
    const std::string solverName = solverSpelling(s.solver);

    FindEval fe;
    fe.stmt = &s;
    fe.model = m_prog.models.at(s.model);
    fe.n = static_cast<int>(s.names.size());
    fe.m = static_cast<int>(s.goals.size());
    for (const auto &c : s.constraints)
        (c.op == '=' ? fe.eq : fe.ineq) += 1;
    Vector x0(fe.n);
    for (int k = 0; k < fe.n; ++k) {
        const Var &v = m_vars[s.names[k].slot];
        // The unknowns' current values are the starting point, so each must be set before the
        // Find.
        if (!v.set)
            fail(s.line, "the unknown " + s.names[k].spelling + " needs a first guess before the Find");
        x0[k] = v.s.v;
    }

    // Inside a Model that is being differentiated: solve on plain values, then carry
    // the outer derivatives through the answer.
    const int outerDirs = m_dirs;
    std::vector<Var> outerVars;
    if (outerDirs > 0) {
        // Only a Match Find can carry outer derivatives, through implicitDerivatives; any other
        // goal throws NeedNumeric, and the caller falls back to differences.
        if (s.goal != 'm')
            throw NeedNumeric{};
        outerVars = m_vars;
        stripGradients();
        m_dirs = 0;
    }

    solvers::FindProblem problem;
    problem.goal = s.goal == 'm' ? solvers::FindProblem::Goal::Match
                   : s.goal == '<' ? solvers::FindProblem::Goal::Minimize
                                   : solvers::FindProblem::Goal::Maximize;
    problem.n = fe.n;
    problem.m = fe.m;
    problem.equalities = fe.eq;
    problem.inequalities = fe.ineq;
    // Both callbacks go through the same FindEval cache, so a solver asking for values and
    // constraints at one point runs the Model once.
    problem.evaluate = [&](const Vector &x, Vector &f, Matrix *jac) {
        if (!evalFind(fe, x, jac != nullptr))
            return false;
        f = fe.f;
        if (jac)
            *jac = fe.jf;
        return true;
    };
    if (fe.eq + fe.ineq > 0)
        problem.constraints = [&](const Vector &x, Vector &c, Matrix *jac) {
            if (!evalFind(fe, x, jac != nullptr))
                return false;
            c = fe.c;
            if (jac)
                *jac = fe.jc;
            return true;
        };

    solvers::Limits limits;
    limits.maxIterations = m_opt.maxIterations;
    limits.deadline = m_opt.deadline;

    // Only the outermost Find, run outside any differentiation, prints a report and collects
    // progress; it also clears the inner-Find statistics left by earlier reports.
    const bool top = m_findDepth == 0 && outerDirs == 0;
    // The value at each iteration the solver reports, for the outermost Find's report.
    std::map<int, double> history;
    if (top) {
        m_inner.clear();
        m_innerOrder.clear();
        problem.progress = [&history](int iteration, const Vector &, double value) { history[iteration] = value; };
    }
    ++m_findDepth;
    double start = 0;
    bool startOk = false;
    solvers::FindResult res;
    try {
        // The start value is kept for the first line of the iteration report; for Match it is the
        // residual norm, otherwise the goal value.
        startOk = evalFind(fe, x0, false);
        if (startOk)
            start = s.goal == 'm' ? fe.f.norm() : fe.f[0];
        // A failing start stops an outermost Find at once; an inner Find passes it to the solver,
        // which may still find a point that works.
        if (!startOk && top) {
            // The depth is lowered before the throw; the max(0, ...) in the handler keeps the
            // second lowering from taking it below zero.
            --m_findDepth;
            throw fe.lastError;
        }
        res = solver->solve(problem, x0, limits);
        // A limit met inside the solver is raised here, even when the solver returned normally.
        rethrowLimit();
        checkDeadline(s.line);
    } catch (const RunError &) {
        m_findDepth = std::max(0, m_findDepth - 1);
        throw;
    }
    --m_findDepth;
    // A result of the wrong size falls back to the starting point.
    if (res.x.size() != fe.n)
        res.x = x0;

    // The Model once more at the answer, so that every value it computes belongs there.
    fe.haveValues = false;
    ++m_findDepth;
    const bool wasFinal = m_finalRun;
    // m_finalRun is raised for the outermost Find's final run and kept if already set; the
    // previous value is restored afterwards.
    m_finalRun = m_finalRun || top;
    const bool finalOk = evalFind(fe, res.x, false);
    m_finalRun = wasFinal;
    --m_findDepth;
    rethrowLimit();
    // Only an outermost Find stops the run when the Model fails at the answer; an inner Find's
    // failure shows in its statistics.
    if (!finalOk && top)
        throw fe.lastError;
    const long calls = fe.calls;

    if (outerDirs > 0) {
        implicitDerivatives(s, outerVars, outerDirs);
    }
    if (!top) {
        // Statistics are kept per Find statement, in the order each was first seen, and are
        // printed under the next outermost Find's report.
        InnerStats &st = m_inner[&s];
        if (st.runs == 0) {
            st.solver = solverName;
            st.model = s.modelSpelling;
            m_innerOrder.push_back(&s);
        }
        ++st.runs;
        st.iterations += res.iterations;
        if (!res.converged) {
            ++st.failures;
            // The last failure is the failed Model run if there was one, otherwise the solver's
            // own message.
            st.lastFailure = fe.failed ? where(fe.lastError) : res.message;
        }
        return;
    }

    // The report of an outermost Find.
    print(" " + s.source);
    if (!s.suchThatSource.empty())
        print("   " + s.suchThatSource);
    print(s.goal == 'm' ? "   iter   residual norm" : "   iter   " + s.goals[0].spelling);
    const double final = s.goal == 'm' ? fe.f.norm() : fe.f[0];
    // The start and final values replace whatever the solver reported for iterations 0 and last,
    // so the list begins and ends with values computed here.
    history[0] = start;
    history[res.iterations] = final;
    printIterations(history, res.iterations);
    const std::string callText = std::to_string(calls) + (calls == 1 ? " call of " : " calls of ") + s.modelSpelling;
    const std::string iterText = std::to_string(res.iterations) + (res.iterations == 1 ? " iteration" : " iterations");
    if (res.converged) {
        print(" " + solverName + " converged in " + iterText + ", " + callText);
    } else {
        m_allConverged = false;
        print(" " + solverName + " did not converge: stopped after " + iterText + ", " + callText);
        if (!res.message.empty())
            print("   " + res.message);
        if (fe.failed)
            print("   last failed run: " + where(fe.lastError));
        print("   where it stopped:");
    }
    for (const Stmt *inner : m_innerOrder) {
        const InnerStats &st = m_inner[inner];
        std::string text = "   inner Find By " + st.solver + " (in " + st.model + "): " + std::to_string(st.runs) +
                           (st.runs == 1 ? " run, " : " runs, ") + std::to_string(st.iterations) +
                           " iterations in all";
        if (st.failures)
            text += ", " + std::to_string(st.failures) + " not converged";
        print(text);
        if (st.failures) {
            // An inner Find that failed also marks the run as not converged, even when the outer
            // Find converged.
            m_allConverged = false;
            if (!st.lastFailure.empty())
                print("     last: " + st.lastFailure);
        }
    }
    for (int k = 0; k < fe.n; ++k)
        print("   " + padRight(s.names[k].spelling, 10) + " = " + formatG(res.x[k], 14, 7));
    if (s.goal == 'm') {
        print("   |residual| = " + formatE(final, 14, 6));
    } else {
        // The goal value is printed only when it is not one of the unknowns already listed above.
        bool isUnknown = false;
        for (const auto &u : s.names)
            isUnknown = isUnknown || u.spelling == s.goals[0].spelling;
        if (!isUnknown)
            print("   " + padRight(s.goals[0].spelling, 10) + " = " + formatE(final, 14, 6));
    }
    m_out.blank();
}

} // namespace korvane
