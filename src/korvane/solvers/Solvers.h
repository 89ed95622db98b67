#pragma once
// The numerical solvers behind Find and Initiate. They see plain real-valued problems:
// the run-time turns a model into these callbacks (exact Jacobians come from its
// forward-mode derivatives) and never reaches into a solver.

#include <Eigen/Dense>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::solvers {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

// Caps every solver keeps so that no run loops forever.
struct Limits {
    int maxIterations = 500;
    int maxFunctionCalls = 200000;
    double tolerance = 1e-10;
    // Seconds since the epoch of std::chrono::steady_clock after which a solver stops
    // and reports where it was; 0 means no deadline.
    double deadline = 0;
};

// Find: n unknowns x.
//  Match: drive the m residuals f(x) to zero (m may differ from n: least squares).
//  Minimize / Maximize: f has one entry, the objective.
// "Such That" constraints: c(x) with the first `equalities` entries meant == 0 and the
// remaining `inequalities` entries meant >= 0.
struct FindProblem {
    enum class Goal { Match, Minimize, Maximize };
    Goal goal = Goal::Match;
    int n = 0;
    int m = 0;
    // Values and, when jac is not null, the m x n Jacobian. False: the model could not
    // be evaluated there (division by zero, NaN); a solver then backs off or stops.
    std::function<bool(const Vector &x, Vector &f, Matrix *jac)> evaluate;
    int equalities = 0;
    int inequalities = 0;
    std::function<bool(const Vector &x, Vector &c, Matrix *jac)> constraints;
    // Optional: told after every iteration (iteration 0 is the first guess) with the
    // point and the value the run's output lists: the residual norm for Match, the
    // objective for Minimize and Maximize.
    std::function<void(int iteration, const Vector &x, double value)> progress;
};

struct FindResult {
    Vector x;                 // where the solver stopped (the best point it found)
    bool converged = false;
    std::string message;      // why it stopped, in words for the run's output
    int iterations = 0;
    int functionCalls = 0;
    int jacobianCalls = 0;
    double objective = 0;     // the objective, or half the sum of squared residuals
};

class FindSolver {
public:
    virtual ~FindSolver() = default;
    virtual std::string name() const = 0;
    virtual FindResult solve(const FindProblem &problem, const Vector &x0,
                             const Limits &limits) = 0;
};

// The solver a program names after By ("Ambrel", "corvend", ...); case-insensitive.
// Null for a name no solver has.
std::unique_ptr<FindSolver> makeFindSolver(std::string_view name);

// Initiate: y' = rhs(t, y).
struct OdeProblem {
    int n = 0;
    std::function<bool(double t, const Vector &y, Vector &dydt)> rhs;
    // d rhs / d y, n x n; used by the implicit solvers.
    std::function<bool(double t, const Vector &y, Matrix &jac)> jacobian;
    // For the symplectic solver: position[i] is true for a state whose derivative is a
    // velocity (x' = v). Empty when the equations are not in that form.
    std::vector<bool> position;
};

// The most steps one Initiate takes: checked before it starts against the stored steps
// (t1 - t0)/Step, and while it runs against the steps an adaptive solver really takes.
constexpr int kMaxOdeSteps = 10000000;

struct OdeOptions {
    double t0 = 0;
    double t1 = 1;
    double step = 0.01;        // the program's Step: the fixed step, or the output spacing
    double relTol = 1e-9;
    double absTol = 1e-12;
    int maxSteps = kMaxOdeSteps;
    double deadline = 0;       // as in Limits
};

struct OdeResult {
    bool completed = false;
    std::string message;
    double tReached = 0;
    Vector y;
    int steps = 0;
    int rhsCalls = 0;
    int jacobianCalls = 0;
};

// Called at t0, after every Step up to t1 (t1 itself included), with the state there.
// Returning false stops the integration (not an error).
using OdeObserver = std::function<bool(double t, const Vector &y)>;

class OdeSolver {
public:
    virtual ~OdeSolver() = default;
    virtual std::string name() const = 0;
    virtual OdeResult integrate(const OdeProblem &problem, const Vector &y0,
                                const OdeOptions &options, const OdeObserver &observer) = 0;
};

std::unique_ptr<OdeSolver> makeOdeSolver(std::string_view name);

} // namespace korvane::solvers
