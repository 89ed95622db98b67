// Quillon: the secant method, in several unknowns Broyden's: the slopes come from
// differences of residuals, not from derivatives. The first slopes are differences over
// a small step; each iteration then corrects them with the secant through the last two
// points, so an iteration costs one call of the model. Steps are halved until the
// residuals shrink; when even that fails the slopes are taken afresh.
//
// Hand-written: no Debian library offers Broyden's method on its own (MINPACK's hybrid
// solvers use it inside a trust region, which is Mirrak's method here).
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"

#include <cmath>

namespace korvane::solvers {
namespace {

class Quillon final : public FindSolver {
public:
    std::string name() const override { return "Quillon"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (problem.goal != FindProblem::Goal::Match)
            return run.fail(needsMatchMessage(name()));
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));
        if (problem.m != problem.n)
            return run.fail("Quillon needs one residual per unknown");

        Vector x = x0, r;
        if (!run.values(x, r, nullptr))
            return run.fail(unevaluableStartMessage());
        double phi = 0.5 * r.squaredNorm();
        run.iteration(0, x, phi);

        Matrix B;
        auto differenceSlopes = [&]() {
            const int n = int(x.size());
            B.resize(n, n);
            for (int j = 0; j < n; ++j) {
                Vector xh = x, rh;
                const double h = 1.5e-8 * std::max(std::abs(x[j]), 1.0);
                xh[j] += h;
                if (!run.values(xh, rh, nullptr)) {
                    xh[j] = x[j] - h;
                    if (!run.values(xh, rh, nullptr))
                        return false;
                }
                B.col(j) = (rh - r) / (xh[j] - x[j]);
            }
            return true;
        };
        if (!differenceSlopes())
            return run.fail("the model could not be evaluated next to the first guess");
        bool fresh = true;
        bool polish = false;

        for (int k = 1;;) {
            if (r.lpNorm<Eigen::Infinity>() <= limits.tolerance
                && (!polish || run.iterationCapReached(k - 1) || run.outOfBudget()))
                return run.finishAt(x, phi, true, "the residuals are below the tolerance");
            if (run.iterationCapReached(k - 1))
                return run.finish(false, run.iterationCapMessage());
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());

            Eigen::ColPivHouseholderQR<Matrix> qr(B);
            Vector dx = qr.solve(-r);
            const bool usable = qr.isInvertible() && dx.allFinite();
            double lambda = 1.0;
            Vector xt, rt;
            bool accepted = false;
            while (usable && lambda >= 1.0 / 1024) {
                xt = x + lambda * dx;
                if (run.values(xt, rt, nullptr) && 0.5 * rt.squaredNorm() <= (1.0 - 1e-4 * lambda) * phi) {
                    accepted = true;
                    break;
                }
                if (run.outOfBudget())
                    return run.finish(false, run.budgetMessage());
                lambda *= 0.5;
            }
            if (!accepted) {
                if (polish)
                    return run.finishAt(x, phi, true, "the residuals are at the rounding level");
                if (usable && dx.lpNorm<Eigen::Infinity>() <= limits.tolerance * (1.0 + x.lpNorm<Eigen::Infinity>()))
                    return run.finishAt(x, phi, true, "the secant step is below the tolerance");
                if (fresh)
                    return run.finish(false, usable ? "no root found: the residuals cannot be reduced further"
                                                    : "no root found: the secant slopes are zero");
                if (!differenceSlopes())
                    return run.finish(false, "the model could not be evaluated next to x");
                fresh = true;
                continue;
            }
            // Broyden's update: the new slopes reproduce the last step exactly.
            const Vector s = xt - x, y = rt - r;
            B += (y - B * s) * s.transpose() / s.squaredNorm();
            fresh = false;
            polish = r.lpNorm<Eigen::Infinity>() > limits.tolerance
                     && rt.lpNorm<Eigen::Infinity>() <= limits.tolerance && rt.squaredNorm() > 0;
            x = xt;
            r = rt;
            phi = 0.5 * r.squaredNorm();
            run.iteration(k++, x, phi);
        }
    }
};

} // namespace

std::unique_ptr<FindSolver> makeQuillon() { return std::make_unique<Quillon>(); }

} // namespace korvane::solvers
