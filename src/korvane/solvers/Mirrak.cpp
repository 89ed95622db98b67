// Mirrak: trust-region Gauss-Newton with Powell's dogleg. Each step stays inside a
// region, measured in unknowns scaled by their curvature, where the quadratic model has
// proved trustworthy: the Gauss-Newton step when it fits, else the dogleg path from the
// steepest-descent (Cauchy) point towards it. Parameters that trade off against each
// other make the Gauss-Newton step huge and wrong; the region keeps it in check.
// With residuals (To Match) the model is J'J from the exact Jacobian; with one objective
// (a sum of squares written out, To Minimize) it is the Hessian from differences of
// exact gradients.
//
// Hand-written on Eigen: MINPACK's dogleg (Eigen's HybridNonLinearSolver) takes square
// systems only, and no Debian library offers the dogleg for a single objective.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"
#include "korvane/solvers/Newton.h"

#include <cmath>

namespace korvane::solvers {
namespace {

struct Model {
    double phi = 0;
    Vector g;     // gradient of phi
    Matrix B;     // curvature: J'J or the Hessian
    Vector newton; // the Gauss-Newton or Newton step, empty when there is none
};

class Mirrak final : public FindSolver {
public:
    std::string name() const override { return "Mirrak"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));
        const bool residuals = problem.goal == FindProblem::Goal::Match;

        auto curvature = [&](const Vector &x, Model &m) {
            if (!run.meritHessian(x, m.g, m.B))
                return false;
            Eigen::LLT<Matrix> llt(m.B);
            m.newton = llt.info() == Eigen::Success ? Vector(llt.solve(-m.g)) : Vector();
            return true;
        };
        // The model at x; false when the model cannot be evaluated there. With one
        // objective the curvature costs n more calls, so a trial point gets it only
        // once it is accepted (complete = false leaves it out).
        auto build = [&](const Vector &x, Model &m, bool complete = true) {
            if (residuals) {
                Vector r;
                Matrix J;
                if (!run.values(x, r, &J))
                    return false;
                m.phi = 0.5 * r.squaredNorm();
                run.consider(x, m.phi);
                m.g = J.transpose() * r;
                m.B = J.transpose() * J;
                Eigen::ColPivHouseholderQR<Matrix> qr(J);
                m.newton = qr.rank() == J.cols() ? Vector(qr.solve(-r)) : Vector();
                return true;
            }
            if (!run.merit(x, m.phi, &m.g))
                return false;
            return !complete || curvature(x, m);
        };

        Vector x = x0;
        Model m;
        if (!build(x, m))
            return run.fail(unevaluableStartMessage());
        run.iteration(0, x, m.phi);
        // Scale each unknown by the square root of its curvature (kept from growing smaller).
        Vector D = m.B.diagonal().cwiseAbs().cwiseSqrt().cwiseMax(1e-12);
        double radius = std::max(1.0, (D.cwiseProduct(x)).norm());

        for (int k = 1;;) {
            if ((residuals && m.phi <= 0.5 * limits.tolerance * limits.tolerance)
                || isStationary(m.g, x, m.phi, limits.tolerance)
                || (m.newton.size() && newtonDecrementSmall(m.g, m.B, m.phi, limits.tolerance)))
                return run.finishAt(x, m.phi, true, residuals ? "the residuals are below the tolerance"
                                                              : "the gradient is below the tolerance");
            if (run.iterationCapReached(k - 1))
                return run.finish(false, run.iterationCapMessage());
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());

            const Vector p = dogleg(m, D, radius);
            const double predicted = -(m.g.dot(p) + 0.5 * p.dot(m.B * p));
            Model trial;
            const Vector xt = x + p;
            double rho = -1;
            if (predicted > 0 && build(xt, trial, residuals))
                rho = (m.phi - trial.phi) / predicted;
            if (rho > 1e-4 && !residuals && !curvature(xt, trial))
                rho = -1;
            const double stepLength = D.cwiseProduct(p).norm();
            if (rho < 0.25)
                radius = 0.25 * stepLength;
            else if (rho > 0.75 && stepLength >= 0.99 * radius)
                radius = 2 * radius;
            if (rho > 1e-4) {
                x = xt;
                m = std::move(trial);
                D = D.cwiseMax(m.B.diagonal().cwiseAbs().cwiseSqrt());
                run.iteration(k++, x, m.phi);
            } else if (radius <= 1e-15 * std::max(1.0, D.cwiseProduct(x).norm())) {
                if (isStationary(m.g, x, m.phi, std::sqrt(limits.tolerance))
                    || newtonDecrementSmall(m.g, m.B, m.phi, std::sqrt(limits.tolerance)))
                    return run.finishAt(x, m.phi, true, "the objective is at the rounding level");
                return run.finish(false, "the trust region shrank to nothing without lowering the objective");
            }
        }
    }

private:
    // Powell's dogleg in the scaled unknowns D p, within the radius.
    static Vector dogleg(const Model &m, const Vector &D, double radius)
    {
        auto scaledNorm = [&](const Vector &p) { return D.cwiseProduct(p).norm(); };
        if (m.newton.size() && scaledNorm(m.newton) <= radius)
            return m.newton;
        // Steepest descent in scaled unknowns: direction -D^-2 g.
        const Vector sd = -m.g.cwiseQuotient(D.cwiseProduct(D));
        const double curvature = sd.dot(m.B * sd);
        const double sdLength = scaledNorm(sd);
        if (sdLength == 0)
            return Vector::Zero(m.g.size());
        if (curvature <= 0) // the model falls without end this way: go to the boundary
            return sd * (radius / sdLength);
        const Vector cauchy = sd * (m.g.dot(m.g.cwiseQuotient(D.cwiseProduct(D))) / curvature);
        if (scaledNorm(cauchy) >= radius || !m.newton.size())
            return cauchy * std::min(1.0, radius / scaledNorm(cauchy));
        // From the Cauchy point towards the Newton point, up to the boundary.
        const Vector a = D.cwiseProduct(cauchy), b = D.cwiseProduct(m.newton - cauchy);
        const double bb = b.squaredNorm(), ab = a.dot(b), aa = a.squaredNorm();
        const double tau = (-ab + std::sqrt(ab * ab + bb * (radius * radius - aa))) / bb;
        return cauchy + tau * (m.newton - cauchy);
    }
};

} // namespace

std::unique_ptr<FindSolver> makeMirrak() { return std::make_unique<Mirrak>(); }

} // namespace korvane::solvers
