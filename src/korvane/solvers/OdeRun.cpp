/*
 * Holds the bookkeeping every Initiate solver shares: it checks a request, counts right-hand-side
 * calls, Jacobian calls and steps, watches accepted step lengths, and turns a stop reason into an
 * OdeResult. A solver builds one OdeRun per integration and calls checkRequest first. It then
 * calls rhs or rhsOrStop, takeStep and noteStepLength while stepping, and observe at each output
 * time. It ends with completed, stoppedByProgram or failed. The counters live in result_, so
 * finish returns them with the final state, and stopMessage_ carries a reason from the failing
 * check to where the result is built.
 */
#include "korvane/solvers/OdeRun.h"
#include "korvane/solvers/FindRun.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace korvane::solvers {

namespace {
// The number of accepted steps per progress check in noteStepLength.
const int kStallWindow = 1000;
}

// Six significant digits keep messages short, such as t = 0.1; 40 bytes holds any %.6g output of a
// double.
std::string timeText(double t)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", t);
    return buf;
}

OdeRun::OdeRun(const OdeProblem &problem, const OdeOptions &options, const OdeObserver &observer)
    : problem_(problem), options_(options), observer_(observer)
{
    const double span = std::abs(options.t1 - options.t0);
    const double h = std::abs(options.step);
    // Otherwise outputs_ stays 0: checkRequest rejects a bad Step, and t0 == t1 leaves
    // integrateByOutputs with only the starting observation.
    if (std::isfinite(span) && std::isfinite(h) && h > 0 && span > 0) {
        // A last interval shorter than a millionth of a step is rounding, not a step.
        const double count = span / h;
        // Example: t0 = 0, t1 = 1, Step 0.3 gives count 3.33, whole 3 and total 4, with the fourth
        // output clamped to t1 by outputTime. Step 0.1 gives a count just under 10, which the 1e-6
        // lifts to whole 10, so no sliver step is added.
        const double whole = std::floor(count + 1e-6);
        double total = count - whole > 1e-6 ? whole + 1 : whole;
        // The clamp keeps the conversion within int; checkRequest refuses ratios above 2e9 anyway.
        outputs_ = int(std::min(total, 2e9));
        if (outputs_ < 1)
            outputs_ = 1;
    }
}

std::string OdeRun::checkRequest(const Vector &y0) const
{
    if (problem_.n <= 0 || y0.size() != problem_.n)
        return "the number of states does not match the equations";
    if (!problem_.rhs)
        return "the equations are missing";
    if (!std::isfinite(options_.t0) || !std::isfinite(options_.t1))
        return "the start or end of the integration is not a number";
    // Written as !(x > 0) so that a NaN Step fails too.
    if (!(std::abs(options_.step) > 0) || !std::isfinite(options_.step))
        return "the Step must be a positive number";
    if (std::abs(options_.t1 - options_.t0) / std::abs(options_.step) > 2e9)
        return "the Step is too small for the interval";
    if (!y0.allFinite())
        return "a state has no value at the start";
    return {};
}

double OdeRun::outputTime(int k) const
{
    // The last output is t1 itself, because t0 + outputs_ * step would overshoot when the interval
    // is not a whole number of Steps.
    if (k >= outputs_)
        return options_.t1;
    return options_.t0 + k * step();
}

bool OdeRun::rhs(double t, const Vector &y, Vector &dydt)
{
    ++result_.rhsCalls;
    dydt.resize(problem_.n);
    // overflowed_ records why this call fails, for evaluationFailure. A non-finite state counts as
    // overflow without calling the model.
    overflowed_ = !y.allFinite();
    if (overflowed_)
        return false;
    // A model that fails or returns the wrong size leaves overflowed_ false, so the failure is
    // blamed on the model.
    if (!problem_.rhs(t, y, dydt) || dydt.size() != problem_.n)
        return false;
    if (dydt.allFinite())
        return true;
    // Infinite but no undefined values: the derivatives overflowed.
    overflowed_ = !dydt.hasNaN();
    return false;
}

std::string OdeRun::evaluationFailure(double t) const
{
    if (overflowed_)
        return "the solution grew beyond the range of numbers near t = " + timeText(t);
    return "the equations could not be evaluated at t = " + timeText(t)
           + " (a division by zero or an undefined value)";
}

void OdeRun::rhsOrStop(double t, const Vector &y, Vector &dydt)
{
    // The message is kept before throwing, so whoever catches OdeStop can also read stopMessage().
    if (!rhs(t, y, dydt)) {
        stopMessage_ = evaluationFailure(t);
        throw OdeStop(stopMessage_);
    }
}

bool OdeRun::jacobian(double t, const Vector &y, Matrix &jac)
{
    ++result_.jacobianCalls;
    jac.resize(problem_.n, problem_.n);
    if (problem_.jacobian)
        return problem_.jacobian(t, y, jac) && jac.rows() == problem_.n
               && jac.cols() == problem_.n && jac.allFinite();
    // Without exact derivatives: forward differences of the right-hand side.
    Vector f0;
    // f0 serves all n columns, so one difference Jacobian costs n + 1 counted rhs calls.
    if (!rhs(t, y, f0))
        return false;
    for (int j = 0; j < problem_.n; ++j) {
        Vector yh = y;
        // The increment scales with |y[j]| so it stays above rounding for large states. Dividing
        // by yh[j] - y[j] rather than h uses the increment actually stored.
        const double h = 1.5e-8 * std::max(1.0, std::abs(y[j]));
        yh[j] += h;
        Vector fh;
        if (!rhs(t, yh, fh))
            return false;
        jac.col(j) = (fh - f0) / (yh[j] - y[j]);
    }
    return true;
}

bool OdeRun::observe(double t, const Vector &y)
{
    // The state is recorded before the observer is asked, so a stop leaves result_ at this point.
    result_.tReached = t;
    result_.y = y;
    return !observer_ || observer_(t, y);
}

bool OdeRun::takeStep(double t)
{
    // The step is counted before the checks, so a stop at the cap reports maxSteps + 1 steps.
    ++result_.steps;
    if (result_.steps > options_.maxSteps) {
        stopMessage_ = "step limit of " + std::to_string(options_.maxSteps) + " reached at t = "
                       + timeText(t);
        return false;
    }
    if (options_.deadline > 0 && steadyNow() >= options_.deadline) {
        stopMessage_ = "time limit reached at t = " + timeText(t);
        return false;
    }
    return true;
}

bool OdeRun::noteStepLength(double t, double tNext)
{
    const double h = std::abs(tNext - t);
    // A step within 64 epsilons of |t| barely moves t. Any longer step resets the run of ten.
    if (h > 64 * std::numeric_limits<double>::epsilon() * std::abs(t)) {
        vanishingSteps_ = 0;
    } else if (++vanishingSteps_ >= 10) {
        stopMessage_ = "the step size fell to nothing at t = " + timeText(tNext)
                       + ": the solution may have a singularity there";
        return false;
    }
    // A collapse short of nothing: a thousand steps that together cover less than a
    // billionth of the interval.
    if (windowSteps_ == 0)
        windowStart_ = t;
    // Example: on [0, 10], if 1000 accepted steps cover less than 1e-8 the run stops. The window
    // restarts either way.
    if (++windowSteps_ < kStallWindow)
        return true;
    const double covered = std::abs(tNext - windowStart_);
    windowSteps_ = 0;
    if (covered >= 1e-9 * std::abs(options_.t1 - options_.t0))
        return true;
    stopMessage_ = "the step size collapsed near t = " + timeText(tNext) + ": "
                   + std::to_string(kStallWindow) + " steps made no progress"
                   + " (the solution may have a singularity there)";
    return false;
}

bool OdeRun::checkFinite(double t, const Vector &y)
{
    if (y.allFinite())
        return true;
    stopMessage_ = "the solution grew beyond the range of numbers near t = " + timeText(t);
    return false;
}

OdeResult OdeRun::finish(bool completed, std::string message, double t, const Vector &y)
{
    result_.completed = completed;
    result_.message = std::move(message);
    result_.tReached = t;
    result_.y = y;
    // The result is returned by value, so the caller gets the counters and state as they stand
    // now.
    return result_;
}

OdeResult OdeRun::completed(const Vector &y)
{
    return finish(true, "reached t = " + timeText(options_.t1), options_.t1, y);
}

OdeResult OdeRun::stoppedByProgram(double t, const Vector &y)
{
    // Counts as completed: a stop asked for by the program is not an error; only failed passes
    // false.
    return finish(true, "stopped by the program at t = " + timeText(t), t, y);
}

OdeResult OdeRun::failed(std::string message, double t, const Vector &y)
{
    return finish(false, std::move(message), t, y);
}


} // namespace korvane::solvers
