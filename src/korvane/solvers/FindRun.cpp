/*
 * Gives each Find solver one bookkeeping object per run. It counts model calls, checks that the
 * model's outputs are finite and sized right, and turns those outputs into one merit value for
 * each goal. It also keeps the best point seen and builds the final result. Solvers evaluate
 * through values or merit and report through iteration. They end with finish, finishAt or fail.
 * The best point, the call counts and the budget message are shared state that every call updates.
 */
#include "korvane/solvers/FindRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace korvane::solvers {

double steadyNow()
{
    using namespace std::chrono;
    // The steady clock's epoch is unspecified, so this value only means something when compared
    // with another reading, such as Limits::deadline.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string formatNumber(double v)
{
    char buf[32];
    // Six significant digits: 0.000123456789 prints as 0.000123457, and 32 bytes holds any double
    // printed this way.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string unevaluableStartMessage()
{
    return "the model could not be evaluated at the first guess (a division by zero or an "
           "undefined value)";
}

std::string needsMatchMessage(const std::string &solver)
{
    return solver + " solves equations: use To Match, or a minimiser for To Minimize and "
                    "To Maximize";
}

std::string noConstraintsMessage(const std::string &solver)
{
    return solver + " takes no Such That constraints: use Hestrel or Lomvar";
}

FindRun::FindRun(const FindProblem &problem, const Limits &limits, const Vector &x0)
    : problem_(problem), limits_(limits), x0_(x0)
{
}

bool FindRun::values(const Vector &x, Vector &f, Matrix *jac)
{
    // The call is counted before the finiteness check, so rejected points also use up the call
    // budget.
    ++calls_;
    if (jac)
        ++jacobianCalls_;
    if (!x.allFinite())
        return false;
    f.resize(problem_.m);
    if (jac)
        jac->resize(problem_.m, problem_.n);
    // A problem with no evaluate callback fails every call in the same way a model error would.
    if (!problem_.evaluate || !problem_.evaluate(x, f, jac))
        return false;
    if (f.size() != problem_.m || !f.allFinite())
        return false;
    if (jac && (jac->rows() != problem_.m || jac->cols() != problem_.n || !jac->allFinite()))
        return false;
    return true;
}

bool FindRun::merit(const Vector &x, double &phi, Vector *gradient)
{
    Vector f;
    Matrix jac;
    if (!values(x, f, gradient ? &jac : nullptr))
        return false;
    switch (problem_.goal) {
    case FindProblem::Goal::Match:
        phi = 0.5 * f.squaredNorm();
        if (gradient)
            *gradient = jac.transpose() * f;
        break;
    case FindProblem::Goal::Minimize:
        // Minimize and Maximize use only the first value. An empty output gives a merit of 0 and a
        // zero gradient.
        phi = f.size() ? f[0] : 0.0;
        if (gradient)
            *gradient = jac.rows() ? Vector(jac.row(0).transpose()) : Vector::Zero(x.size());
        break;
    case FindProblem::Goal::Maximize:
        phi = f.size() ? -f[0] : 0.0;
        if (gradient)
            *gradient = jac.rows() ? Vector(-jac.row(0).transpose()) : Vector::Zero(x.size());
        break;
    }
    if (!std::isfinite(phi))
        return false;
    // Every successful merit call may become the best point, including line-search trials and
    // Hessian probes.
    consider(x, phi);
    return true;
}

bool FindRun::meritHessian(const Vector &x, const Vector &gradient, Matrix &hessian)
{
    const int n = int(x.size());
    hessian.resize(n, n);
    const double root = std::sqrt(std::numeric_limits<double>::epsilon());
    for (int j = 0; j < n; ++j) {
        Vector xh = x;
        // The step is sqrt(eps) scaled by the size of the unknown: x = 1e4 gives h of about
        // 1.49e-4.
        double h = root * std::max(1.0, std::abs(x[j]));
        xh[j] += h;
        // Taking the difference after rounding makes the divisor the step that x really moved.
        h = xh[j] - x[j]; // the step actually taken
        double phi;
        Vector g;
        // Each column costs one or two counted gradient calls, so a Hessian costs between n and 2n
        // calls.
        if (!merit(xh, phi, &g)) {
            // Try the other side before giving up: the model may end just past x.
            xh[j] = x[j] - h;
            if (!merit(xh, phi, &g))
                return false;
            // Flipping h keeps the quotient (g(x-h) - g(x)) / (-h) a forward-style estimate of the
            // same derivative.
            h = -h;
        }
        hessian.col(j) = (g - gradient) / h;
    }
    // Averaging with the transpose makes the matrix symmetric, and eval stops the sum from reading
    // entries it is overwriting.
    hessian = 0.5 * (hessian + hessian.transpose()).eval();
    return hessian.allFinite();
}

bool FindRun::constraints(const Vector &x, Vector &c, Matrix *jac)
{
    const int k = problem_.equalities + problem_.inequalities;
    c.resize(k);
    if (jac)
        jac->resize(k, problem_.n);
    if (!x.allFinite() || !problem_.constraints || !problem_.constraints(x, c, jac))
        return false;
    // Constraint evaluations are not added to calls_, so they never trip the call limit.
    return c.size() == k && c.allFinite() && (!jac || jac->allFinite());
}

bool FindRun::outOfBudget()
{
    // Once a reason is recorded, every later call returns true without checking again.
    if (!budgetMessage_.empty())
        return true;
    // Nothing stops calls_ from passing the cap between checks, which is why this uses >=. A
    // deadline of zero or less turns the time limit off.
    if (calls_ >= limits_.maxFunctionCalls)
        budgetMessage_ = "call limit of " + std::to_string(limits_.maxFunctionCalls) + " reached";
    else if (limits_.deadline > 0 && steadyNow() >= limits_.deadline)
        budgetMessage_ = "time limit reached";
    return !budgetMessage_.empty();
}

std::string FindRun::iterationCapMessage() const
{
    return "iteration limit of " + std::to_string(limits_.maxIterations) + " reached";
}

double FindRun::shown(double phi) const
{
    switch (problem_.goal) {
    case FindProblem::Goal::Match:
        // For Match, phi is half the squared residual norm, so phi = 12.5 shows as 5.
        return std::sqrt(2.0 * std::max(0.0, phi));
    case FindProblem::Goal::Minimize:
        return phi;
    case FindProblem::Goal::Maximize:
        return -phi;
    }
    return phi;
}

void FindRun::iteration(int k, const Vector &x, double phi)
{
    iterations = k;
    consider(x, phi);
    if (problem_.progress)
        problem_.progress(k, x, shown(phi));
}

void FindRun::consider(const Vector &x, double phi)
{
    // The comparison is strict, so a tie keeps the earlier point, and a NaN never replaces an
    // existing best.
    if (!haveBest_ || phi < bestPhi_) {
        best_ = x;
        bestPhi_ = phi;
        haveBest_ = true;
    }
}

FindResult FindRun::finishAt(const Vector &x, double phi, bool converged, std::string message)
{
    FindResult r;
    r.x = x;
    r.converged = converged;
    r.message = std::move(message);
    r.iterations = iterations;
    r.functionCalls = calls_;
    r.jacobianCalls = jacobianCalls_;
    // This undoes the sign flip of merit so that Maximize reports the objective itself.
    r.objective = problem_.goal == FindProblem::Goal::Maximize ? -phi : phi;
    // To Match with no more residuals than unknowns asks for a root: a least-squares
    // minimum that leaves residuals is no solution, however settled the search is.
    // More residuals than unknowns is a fit, whose minimum is the answer.
    if (converged && problem_.goal == FindProblem::Goal::Match && problem_.m <= problem_.n) {
        const double norm = std::sqrt(2 * std::max(0.0, phi));
        // The negated test also treats a NaN norm as no solution. A tolerance of 1e-10 needs a
        // residual norm of at most 1e-5.
        if (!(norm <= std::sqrt(limits_.tolerance))) {
            r.converged = false;
            r.message = "no solution: the residuals do not go to zero (the smallest norm reached is "
                        + formatNumber(norm) + ")";
        }
    }
    return r;
}

FindResult FindRun::finish(bool converged, std::string message)
{
    // With no point ever evaluated, the result is the first guess with a NaN objective and is
    // never converged.
    if (!haveBest_)
        return finishAt(x0_, std::numeric_limits<double>::quiet_NaN(), false, std::move(message));
    return finishAt(best_, bestPhi_, converged, std::move(message));
}

FindResult FindRun::fail(std::string message)
{
    // It still returns the best point found so far, only marked as not converged.
    return finish(false, std::move(message));
}

} // namespace korvane::solvers
