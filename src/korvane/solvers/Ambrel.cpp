// Ambrel: damped Newton iteration. Each step solves J dx = -r with the exact Jacobian
// (in the least-squares sense when the system is not square) and halves it until the
// residuals shrink, so a step that overshoots or lands where the model is undefined is
// cut back instead of thrown away.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"

#include <cmath>

namespace korvane::solvers {
namespace {

class Ambrel final : public FindSolver {
public:
    std::string name() const override { return "Ambrel"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (problem.goal != FindProblem::Goal::Match)
            return run.fail(needsMatchMessage(name()));
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));

        Vector x = x0, r;
        Matrix jac;
        if (!run.values(x, r, &jac))
            return run.fail(unevaluableStartMessage());
        double phi = 0.5 * r.squaredNorm();
        run.iteration(0, x, phi);

        // Once the residuals are within the tolerance one more full step costs a call and
        // takes a quadratically convergent iteration to working accuracy.
        bool polish = false;
        for (int k = 1;; ++k) {
            if (r.lpNorm<Eigen::Infinity>() <= limits.tolerance
                && (!polish || run.iterationCapReached(k - 1) || run.outOfBudget()))
                return run.finishAt(x, phi, true, "the residuals are below the tolerance");
            if (run.iterationCapReached(k - 1))
                return run.finish(false, run.iterationCapMessage());
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());

            Eigen::ColPivHouseholderQR<Matrix> qr(jac);
            Vector dx = qr.solve(-r);
            if (!dx.allFinite() || dx.size() != x.size())
                return run.finish(false, "the Jacobian could not be solved (it has undefined entries)");
            // A step that solves the linear model and is below the tolerance leaves
            // nothing to gain: x is a root to working accuracy.
            const bool solvesModel = (r + jac * dx).norm() <= 1e-3 * r.norm();
            const bool tiny = dx.lpNorm<Eigen::Infinity>()
                              <= limits.tolerance * (1.0 + x.lpNorm<Eigen::Infinity>());

            double lambda = 1.0;
            Vector xt, rt;
            Matrix jt;
            bool accepted = false;
            while (lambda >= 1e-10) {
                xt = x + lambda * dx;
                if (run.values(xt, rt, &jt)) {
                    const double phiT = 0.5 * rt.squaredNorm();
                    if (phiT <= (1.0 - 1e-4 * lambda) * phi || (tiny && solvesModel && phiT <= phi)) {
                        accepted = true;
                        break;
                    }
                }
                if (run.outOfBudget())
                    return run.finish(false, run.budgetMessage());
                lambda *= 0.5;
            }
            if (!accepted) {
                if (polish || (tiny && solvesModel))
                    return run.finishAt(x, phi, true, "the residuals are at the rounding level");
                if (qr.rank() < std::min(jac.rows(), jac.cols()))
                    return run.finish(false, "no root found: the Jacobian is singular where the "
                                             "residuals stopped decreasing");
                return run.finish(false, "no root found: the residuals cannot be reduced "
                                         "further (largest residual "
                                             + formatNumber(r.lpNorm<Eigen::Infinity>())
                                             + ")");
            }
            polish = r.lpNorm<Eigen::Infinity>() > limits.tolerance
                     && rt.lpNorm<Eigen::Infinity>() <= limits.tolerance && rt.squaredNorm() > 0;
            x = xt;
            r = rt;
            jac = jt;
            phi = 0.5 * r.squaredNorm();
            run.iteration(k, x, phi);
            if (tiny && solvesModel && lambda == 1.0)
                return run.finishAt(x, phi, true, "the Newton step is below the tolerance");
        }
    }
};

} // namespace

std::unique_ptr<FindSolver> makeAmbrel() { return std::make_unique<Ambrel>(); }

} // namespace korvane::solvers
