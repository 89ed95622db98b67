/*
 * Adapts an NLopt algorithm to a Find problem and turns its outcome into a result. solveWithNlopt
 * checks and evaluates the first guess, then configures the optimizer: stopping tolerances, call
 * and time caps, a simplex step, an optional local subsolver and the constraint callbacks. The
 * callbacks reach the FindRun through an NloptRun on solveWithNlopt's stack, passed as NLopt's
 * data pointer. That NloptRun records the first reason for a forced stop and whether any point was
 * unevaluable. After the run, unconstrained gradient methods that fail are restarted from the best
 * point, and the return code is mapped to a converged flag and a message.
 */
#include "korvane/solvers/NloptFind.h"
#include "korvane/solvers/Newton.h"

#include <cmath>
#include <limits>
#include <memory>

namespace korvane::solvers {
namespace {

// Shared by every callback of one solve; it must stay alive until the last nlopt_optimize call
// returns.
struct NloptRun {
    explicit NloptRun(FindRun &run) : run(run) {}
    FindRun &run;
    nlopt_opt opt = nullptr;
    bool usesGradient = false;
    bool constrained = false;
    // Counts the reported evaluations, which serve as the iteration numbers and are checked
    // against the iteration cap.
    int evaluations = 0;
    std::string stopMessage;
    bool unevaluable = false;

    // Only the first reason is kept, so a later stop cannot hide the cause of the earliest one.
    // nlopt_force_stop makes NLopt return NLOPT_FORCED_STOP.
    void forceStop(std::string why)
    {
        if (stopMessage.empty())
            stopMessage = std::move(why);
        nlopt_force_stop(opt);
    }
};

// Constraint violation the answer may keep and still count as met.
constexpr double feasibilityTolerance = 1e-7;

double objective(unsigned n, const double *xp, double *grad, void *data)
{
    auto &s = *static_cast<NloptRun *>(data);
    const Eigen::Map<const Vector> x(xp, n);
    // Checked before evaluating, so a call made after the budget is spent does no model work.
    if (s.run.outOfBudget()) {
        s.forceStop(s.run.budgetMessage());
        return HUGE_VAL;
    }
    // With no best point yet, HUGE_VAL makes the first finite value count as an improvement.
    const double before = s.run.haveBest() ? s.run.bestMerit() : HUGE_VAL;
    double phi;
    Vector g;
    if (!s.run.merit(x, phi, grad ? &g : nullptr)) {
        // Too large a value makes the method step back from here.
        s.unevaluable = true;
        // The gradient buffer is filled anyway, so no values from an earlier call stay in it.
        if (grad)
            Eigen::Map<Vector>(grad, n).setZero();
        return HUGE_VAL;
    }
    if (grad)
        Eigen::Map<Vector>(grad, n) = g;
    // Unconstrained, an iteration is a new best point; constrained, every evaluation,
    // since the best of them need not be feasible.
    const bool report = s.constrained || phi < before;
    if (report) {
        ++s.evaluations;
        s.run.iteration(s.evaluations, x, phi);
        if (s.run.iterationCapReached(s.evaluations))
            s.forceStop(s.run.iterationCapMessage());
    }
    return phi;
}

// NLopt wants c(x) <= 0; the program's inequalities are c(x) >= 0.
void constraintValues(unsigned m, double *result, unsigned n, const double *xp, double *grad,
                      void *data, bool inequalities)
{
    auto &s = *static_cast<NloptRun *>(data);
    const FindProblem &p = s.run.problem();
    const Eigen::Map<const Vector> x(xp, n);
    Vector c;
    Matrix J;
    if (!s.run.constraints(x, c, grad ? &J : nullptr)) {
        s.unevaluable = true;
        s.forceStop("the Such That constraints could not be evaluated (a division by zero or "
                    "an undefined value)");
        for (unsigned i = 0; i < m; ++i)
            result[i] = HUGE_VAL;
        return;
    }
    // c holds the equalities first and the inequalities after them. With 2 equalities and 3
    // inequalities, the inequality callback gets m = 3 and reads c[2..4], negated.
    const int first = inequalities ? p.equalities : 0;
    const double sign = inequalities ? -1.0 : 1.0;
    for (unsigned i = 0; i < m; ++i) {
        result[i] = sign * c[first + int(i)];
        // NLopt's gradient is row-major, m by n: grad[i*n + j] is the derivative of result i with
        // respect to x_j.
        if (grad)
            for (unsigned j = 0; j < n; ++j)
                grad[i * n + j] = sign * J(first + int(i), int(j));
    }
}

void inequalityConstraints(unsigned m, double *r, unsigned n, const double *x, double *g, void *d)
{
    constraintValues(m, r, n, x, g, d, true);
}

void equalityConstraints(unsigned m, double *r, unsigned n, const double *x, double *g, void *d)
{
    constraintValues(m, r, n, x, g, d, false);
}

// Lets Opt destroy the optimizer on every return path.
struct OptDeleter {
    void operator()(nlopt_opt o) const { nlopt_destroy(o); }
};
using Opt = std::unique_ptr<std::remove_pointer_t<nlopt_opt>, OptDeleter>;

void setStopping(nlopt_opt o, const Limits &limits)
{
    nlopt_set_xtol_rel(o, limits.tolerance);
    // The objective tolerance is 1e-4 times tighter than the step tolerance (1e-6 gives 1e-10), so
    // the step test usually ends the search.
    nlopt_set_ftol_rel(o, limits.tolerance * 1e-4);
}

// Largest violation of the constraints at x, or infinity when they cannot be evaluated.
double violation(FindRun &run, const Vector &x)
{
    if (!run.hasConstraints())
        return 0;
    Vector c;
    if (!run.constraints(x, c, nullptr))
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    const int e = run.problem().equalities;
    for (int i = 0; i < c.size(); ++i)
        worst = std::max(worst, i < e ? std::abs(c[i]) : -c[i]);
    return worst;
}

} // namespace

FindResult solveWithNlopt(const std::string &solver, const NloptMethod &method,
                          const FindProblem &problem, const Vector &x0, const Limits &limits)
{
    FindRun run(problem, limits, x0);
    const int n = problem.n;
    // Also rejects a first guess whose size does not match the problem.
    if (n <= 0 || x0.size() != n)
        return run.fail("there are no unknowns to change");
    if (run.hasConstraints() && !method.takesConstraints)
        return run.fail(noConstraintsMessage(solver));

    Opt opt(nlopt_create(method.algorithm, unsigned(n)));
    if (!opt)
        return run.fail(solver + " is not available in this installation");
    NloptRun s(run);
    s.opt = opt.get();
    s.usesGradient = method.usesGradient;
    s.constrained = run.hasConstraints();

    // The first guess must be computable; the iteration count starts there.
    double phi0;
    // The first guess is evaluated here, outside NLopt, and counts as one function call.
    if (!run.merit(x0, phi0, nullptr))
        return run.fail(unevaluableStartMessage());
    run.iteration(0, x0, phi0);

    nlopt_set_min_objective(opt.get(), objective, &s);
    setStopping(opt.get(), limits);
    // One call is reserved for the evaluation of the first guess above: a limit of 500 leaves
    // NLopt 499. NLopt always gets at least 1.
    nlopt_set_maxeval(opt.get(), std::max(1, limits.maxFunctionCalls - 1));
    // Passes the time remaining, never less than a millisecond, so a nearly expired deadline still
    // gives NLopt a positive limit.
    if (limits.deadline > 0)
        nlopt_set_maxtime(opt.get(), std::max(1e-3, limits.deadline - steadyNow()));
    if (!method.usesGradient) {
        // The simplex starts a tenth of each unknown away from the first guess.
        Vector dx(n);
        // Unknowns at zero get an absolute step: x0 = (-20, 0) gives dx = (2, 0.1).
        for (int i = 0; i < n; ++i)
            dx[i] = x0[i] != 0 ? 0.1 * std::abs(x0[i]) : 0.1;
        nlopt_set_initial_step(opt.get(), dx.data());
    }
    Opt local;
    // NLOPT_NUM_ALGORITHMS marks a method with no subsolver.
    if (method.local != NLOPT_NUM_ALGORITHMS) {
        local.reset(nlopt_create(method.local, unsigned(n)));
        setStopping(local.get(), limits);
        nlopt_set_local_optimizer(opt.get(), local.get());
    }
    std::vector<double> tol;
    if (problem.inequalities > 0) {
        // NLopt aims at a hundredth of the violation that the final check at feasibilityTolerance
        // allows.
        tol.assign(size_t(problem.inequalities), feasibilityTolerance * 1e-2);
        nlopt_add_inequality_mconstraint(opt.get(), unsigned(problem.inequalities),
                                         inequalityConstraints, &s, tol.data());
    }
    if (problem.equalities > 0) {
        tol.assign(size_t(problem.equalities), feasibilityTolerance * 1e-2);
        nlopt_add_equality_mconstraint(opt.get(), unsigned(problem.equalities),
                                       equalityConstraints, &s, tol.data());
    }

    std::vector<double> x(x0.data(), x0.data() + n);
    double minf = phi0;
    // x goes in as the start and comes back as NLopt's end point.
    nlopt_result code = nlopt_optimize(opt.get(), x.data(), &minf);
    // A quasi-Newton line search that fails after real progress is started afresh from
    // the best point, with its curvature forgotten; only a failure without progress ends
    // the search.
    for (int restart = 0; code == NLOPT_FAILURE && method.usesGradient && !s.constrained
                          && restart < 20 && s.stopMessage.empty() && !run.outOfBudget();
         ++restart) {
        // Progress must beat rounding: from a best merit of 100, the restart must end below 100 -
        // 1e-10 to be tried again.
        const double before = run.bestMerit();
        x.assign(run.best().data(), run.best().data() + n);
        if (limits.deadline > 0)
            nlopt_set_maxtime(opt.get(), std::max(1e-3, limits.deadline - steadyNow()));
        code = nlopt_optimize(opt.get(), x.data(), &minf);
        if (code == NLOPT_FAILURE && !(run.bestMerit() < before - 1e-12 * std::abs(before)))
            break;
    }
    // The point NLopt returned, used as the answer only when there are constraints.
    Vector xEnd = Eigen::Map<const Vector>(x.data(), n);

    // Constrained, the answer is NLopt's point, which meets the constraints; otherwise
    // the best point evaluated (the same point unless the method ended on a worse one).
    auto answer = [&](bool converged, std::string message) {
        if (s.constrained) {
            double phi;
            // A non-finite minimum or an unevaluable end point is reported with the method's own
            // message.
            if (!std::isfinite(minf) || !run.merit(xEnd, phi, nullptr))
                return run.finish(false, std::move(message));
            // Run off beyond any size a model means: the constraints leave the objective
            // unbounded there, whatever the method said.
            if (xEnd.lpNorm<Eigen::Infinity>() > 1e100 || phi < -1e100)
                return run.finishAt(xEnd, phi, false,
                                    "no finite optimum: the objective keeps improving as the unknowns grow");
            const double v = violation(run, xEnd);
            // A point NLopt accepted that still breaks the constraints is reported as not
            // converged, with the violation put first in the message.
            if (v > feasibilityTolerance) {
                message = "the constraints could not be met (largest violation " + formatNumber(v)
                          + ")" + (converged ? "" : "; " + message);
                converged = false;
            }
            return run.finishAt(xEnd, phi, converged, std::move(message));
        }
        // Unconstrained, FindRun reports its own best point.
        return run.finish(converged, std::move(message));
    };
    // Far beyond where it started, and still falling when the method gave up.
    auto unbounded = [&]() {
        if (!run.haveBest())
            return false;
        const Vector &b = run.best();
        if (b.lpNorm<Eigen::Infinity>() > 1e100 || run.bestMerit() < -1e100)
            return true;
        // Only stops where the method gave up count as evidence of a fall without end. A converged
        // code, or a time limit, does not.
        if (code != NLOPT_FAILURE && code != NLOPT_MAXEVAL_REACHED && code != NLOPT_FORCED_STOP)
            return false;
        // With |x0| = 1, the best point must lie more than 2e5 from x0 and be lower than phi0.
        return (b - x0).norm() > 1e5 * (1.0 + x0.norm()) && run.bestMerit() < phi0;
    };
    // Tested before the stop messages, so a run capped while falling without end is reported as
    // unbounded.
    if (!s.constrained && unbounded())
        return answer(false, "no finite optimum: the objective keeps improving as the unknowns grow");
    if (!s.stopMessage.empty())
        return answer(false, s.stopMessage);
    // An exhausted budget overrides NLopt's code, even a successful one.
    if (!run.budgetMessage().empty())
        return answer(false, run.budgetMessage());

    switch (code) {
    case NLOPT_SUCCESS:
    case NLOPT_STOPVAL_REACHED:
    case NLOPT_FTOL_REACHED:
    case NLOPT_XTOL_REACHED:
        return answer(true, "the changes fell below the tolerance");
    case NLOPT_MAXEVAL_REACHED:
        return answer(false, "call limit of " + std::to_string(limits.maxFunctionCalls) + " reached");
    case NLOPT_MAXTIME_REACHED:
        return answer(false, "time limit reached");
    case NLOPT_FORCED_STOP:
        return answer(false, s.stopMessage.empty() ? "stopped" : s.stopMessage);
    // Derivative-free methods are trusted here. A gradient method is trusted unconstrained only if
    // the gradient is small at the square root of the tolerance (1e-8 gives 1e-4); constrained, it
    // only needs an evaluable end point.
    case NLOPT_ROUNDOFF_LIMITED: {
        // Usually at the optimum, where rounding hides any further progress.
        if (!method.usesGradient)
            return answer(true, "the objective is at the rounding level");
        Vector g;
        double phi;
        const Vector &at = s.constrained ? xEnd : run.best();
        if (run.merit(at, phi, &g) && (s.constrained || isStationary(g, at, phi, std::sqrt(limits.tolerance))))
            return answer(true, "the objective is at the rounding level");
        return answer(false, "rounding errors stopped the progress before the optimum was reached");
    }
    case NLOPT_INVALID_ARGS:
        return answer(false, solver + " refused the problem (invalid settings)");
    case NLOPT_OUT_OF_MEMORY:
        return answer(false, "not enough memory");
    default:
        // Reached by NLOPT_FAILURE and any other code; an unevaluable point seen during the run is
        // the likelier cause.
        if (s.unevaluable)
            return answer(false, "the model could not be evaluated where the method needed it "
                                 "(a division by zero or an undefined value)");
        return answer(false, solver + " failed to make progress from here");
    }
}

} // namespace korvane::solvers
