#pragma once
// Runs a checked program: statements in order, Find and Initiate through the solvers,
// exact Jacobians and Partial by forward-mode derivatives, and the printed report.

#include "Checker.h"
#include "Dual.h"
#include "Output.h"
#include "solvers/Solvers.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct RunError {
    int line = 0;
    std::string message;
    bool placed = false;   // the message already says where an integration was
    bool limit = false;    // a limit of the whole run (time, output): no solver backs off from it
};

struct RunOptions {
    std::string fileName;          // in error messages: <file>(<line>): ...
    double deadline = 0;           // steady_clock seconds; 0: none
    double maxSeconds = 0;         // for the message when the deadline passes
    int maxIterations = 1000;      // per Find
    long long maxStatements = 2000000000LL;
    std::size_t maxOutputBytes = 0;   // the printed output; 0: no limit
    double maxOutputMB = 0;           // the same, as the message names it
    std::function<std::unique_ptr<solvers::FindSolver>(std::string_view)> findSolver;
    std::function<std::unique_ptr<solvers::OdeSolver>(std::string_view)> odeSolver;
};

class Runtime {
public:
    Runtime(const CheckedProgram &program, Output &out, RunOptions options);
    ~Runtime();

    // Runs the Problem block; throws RunError when the program cannot go on.
    void run();

    const std::vector<PlotData> &plots() const { return m_plots; }
    bool allConverged() const { return m_allConverged; }
    // Steps of the last Initiate (for checks): solver steps and right-hand side calls.
    int lastSteps() const { return m_lastSteps; }
    int lastRhsCalls() const { return m_lastRhsCalls; }
    // The line of the statement running (or last run).
    int line() const { return m_line; }
    // The value of a scalar after the run (NaN when it has none); for tests.
    double value(const std::string &name) const;

private:
    struct Var {
        bool set = false;
        Dual s;
        bool allocated = false;
        std::vector<Dual> a;
    };
    // Where the derivatives of the running Initiate go: an offset per state slot into
    // deriv (arrays take one place per element), and which of them were set.
    struct OdeContext {
        std::vector<int> offset;
        std::vector<Dual> deriv;
        std::vector<char> assigned;
    };
    class Integration;   // one Initiate (Integration.cpp)
    friend class Integration;
    struct FindEval;
    struct InnerStats {
        std::string solver, model;
        long runs = 0, iterations = 0, failures = 0;
        std::string lastFailure;
    };
    struct Trace {
        std::vector<int> offset;   // per slot; -1: not kept
        std::vector<int> width;
        int rowWidth = 0;
        std::vector<double> rows;
        int count = 0;
        int tSlot = -1;
    };
    struct NeedNumeric {};

    const CheckedProgram &m_prog;
    Output &m_out;
    RunOptions m_opt;
    std::vector<Var> m_vars;
    int m_dirs = 0;                 // active derivative directions
    OdeContext *m_ode = nullptr;
    int m_findDepth = 0;
    std::map<const Stmt *, InnerStats> m_inner;
    std::vector<const Stmt *> m_innerOrder;
    Trace m_trace;
    bool m_haveTrace = false;
    bool m_finalRun = false;        // the Model's run at a Find's answer keeps its steps
    std::vector<PlotData> m_plots;
    bool m_allConverged = true;
    long long m_statements = 0;
    int m_line = 0;                 // of the statement running
    bool m_stopping = false;        // a limit was reached; m_limit says which
    RunError m_limit;
    int m_lastSteps = 0, m_lastRhsCalls = 0;

    [[noreturn]] void fail(int line, const std::string &message) const;
    // A limit of the run was reached: it ends the run at any depth of Finds, which
    // otherwise take a failed Model run as a point to back off from.
    [[noreturn]] void stopAtLimit(int line, const std::string &message);
    void checkDeadline(int line);
    void rethrowLimit() const;
    std::string where(const RunError &e) const;
    void tick(int line);
    // One line of the printed output, within its limit.
    void print(const std::string &text);

    Dual eval(const Expr &e);
    const Dual &evalRef(const Expr &e, Dual &held);
    double evalValue(const Expr &e) { return eval(e).v; }
    long index(const Expr &e, const Var &v, const std::string &name, int line);
    void assign(const Stmt &s, Dual value);

    void execBlock(const Block &b);
    void exec(const Stmt &s);
    void runModel(const std::string &name, int line);

    void doPrint(const Stmt &s);
    void doTableOrPlot(const Stmt &s);
    void doPartial(const Stmt &s);
    void doFind(const Stmt &s);
    void printIterations(const std::map<int, double> &history, int last);
    void doInitiate(const Stmt &s);

    bool evalFind(FindEval &fe, const solvers::Vector &x, bool wantJac);
    void implicitDerivatives(const Stmt &s, const std::vector<Var> &outer, int outerDirs);

    void stripGradients();
    void snapshot();
    void loadRow(int row);
};

} // namespace korvane
