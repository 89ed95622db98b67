// Nostrel: continuation from an easy problem to the program's. It follows the path of
//   H(x, lambda) = lambda r(x) + (1 - lambda) (x - x0) = 0
// from lambda = 0, where x = x0 solves it, to lambda = 1, where H = r. Each step
// predicts along the path's tangent and corrects with Newton iterations that keep the
// arc length (pseudo-arclength), so the path is followed through turning points where
// plain Newton iterations from x0 would cycle or stall. Near lambda = 1 the answer is
// polished by Newton steps on r itself.
//
// Hand-written on Eigen: no Debian library offers path-following continuation for a
// general nonlinear system.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"

#include <cmath>

namespace korvane::solvers {
namespace {

class Nostrel final : public FindSolver {
public:
    std::string name() const override { return "Nostrel"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (problem.goal != FindProblem::Goal::Match)
            return run.fail(needsMatchMessage(name()));
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));
        if (problem.m != problem.n)
            return run.fail("Nostrel needs one residual per unknown");
        const int n = problem.n;

        Vector r;
        Matrix J;
        if (!run.values(x0, r, &J))
            return run.fail(unevaluableStartMessage());
        run.iteration(0, x0, 0.5 * r.squaredNorm());
        if (r.lpNorm<Eigen::Infinity>() <= limits.tolerance)
            return run.finishAt(x0, 0.5 * r.squaredNorm(), true, "the first guess solves the equations");

        // z = (x, lambda); H and its (n) x (n + 1) Jacobian at z.
        auto homotopy = [&](const Vector &z, Vector &H, Matrix &A, Vector &rz) {
            const Vector x = z.head(n);
            const double lambda = z[n];
            Matrix Jz;
            if (!run.values(x, rz, &Jz))
                return false;
            H = lambda * rz + (1 - lambda) * (x - x0);
            A.resize(n, n + 1);
            A.leftCols(n) = lambda * Jz + (1 - lambda) * Matrix::Identity(n, n);
            A.col(n) = rz - (x - x0);
            return true;
        };
        // The unit tangent: the direction A leaves unchanged, turned to go on as before.
        auto tangent = [&](const Matrix &A, const Vector &previous) {
            Eigen::HouseholderQR<Matrix> qr(A.transpose());
            Vector t = qr.householderQ() * Vector::Unit(n + 1, n);
            if (t.dot(previous) < 0)
                t = -t;
            return Vector(t.normalized());
        };

        Vector z(n + 1);
        z << x0, 0.0;
        Vector H, rz;
        Matrix A;
        homotopy(z, H, A, rz);
        Vector t = tangent(A, Vector::Unit(n + 1, n));
        double s = 0.1 * (1.0 + x0.norm());
        const double pathTolerance = 1e-9 * (1.0 + x0.norm());

        for (int k = 1;; ++k) {
            if (run.iterationCapReached(k - 1))
                return run.finish(false, run.iterationCapMessage());
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());

            // Predictor and corrector with the arc-length condition t.(z - zp) = 0.
            const Vector zp = z + s * t;
            Vector zc = zp;
            bool corrected = false;
            int corrections = 0;
            for (; corrections < 8; ++corrections) {
                if (!homotopy(zc, H, A, rz))
                    break;
                if (H.norm() <= pathTolerance && corrections > 0) {
                    corrected = true;
                    break;
                }
                Matrix M(n + 1, n + 1);
                M.topRows(n) = A;
                M.row(n) = t.transpose();
                Vector rhs(n + 1);
                rhs << -H, -t.dot(zc - zp);
                const Vector dz = M.colPivHouseholderQr().solve(rhs);
                if (!dz.allFinite())
                    break;
                zc += dz;
                if (dz.norm() <= pathTolerance) {
                    corrected = homotopy(zc, H, A, rz);
                    break;
                }
            }
            if (!corrected) {
                s *= 0.5;
                if (s < 1e-12 * (1.0 + z.norm()))
                    return run.finish(false, "the continuation path could not be followed beyond lambda = "
                                                 + formatNumber(z[n]));
                continue;
            }
            const Vector zPrevious = z;
            z = zc;
            t = tangent(A, t);
            run.iteration(k, z.head(n), 0.5 * rz.squaredNorm());
            if (z.head(n).norm() > 1e8 * (1.0 + x0.norm()))
                return run.finish(false, "no root found: the continuation path runs off to infinity");
            if (z[n] < -0.5)
                return run.finish(false, "no root found: the continuation path turns away from your problem");
            // Longer steps as the path runs further out, so that a path that never
            // comes back is recognised quickly.
            const double sMax = 10 * (1.0 + z.norm());
            s = std::min(sMax, corrections <= 2 ? 1.5 * s : corrections >= 5 ? 0.5 * s : s);

            if (z[n] >= 1.0) {
                // Past lambda = 1: start Newton on r from where the path crosses it.
                const double w = (1.0 - zPrevious[n]) / (z[n] - zPrevious[n]);
                Vector x = zPrevious.head(n) + w * (z.head(n) - zPrevious.head(n));
                return finishWithNewton(run, x, k, limits);
            }
        }
    }

private:
    static FindResult finishWithNewton(FindRun &run, Vector x, int k, const Limits &limits)
    {
        Vector r;
        Matrix J;
        if (!run.values(x, r, &J))
            return run.finish(false, "the model could not be evaluated where the path reached your problem");
        for (int i = 0; i < 50; ++i) {
            const double phi = 0.5 * r.squaredNorm();
            const Vector dx = J.colPivHouseholderQr().solve(-r);
            Vector rt;
            Matrix Jt;
            const bool better = dx.allFinite() && run.values(x + dx, rt, &Jt) && rt.squaredNorm() < r.squaredNorm();
            if (!better) {
                if (r.lpNorm<Eigen::Infinity>() <= std::sqrt(limits.tolerance))
                    return run.finishAt(x, phi, true, "the residuals are at the rounding level");
                return run.finish(false, "the path reached your problem, but Newton steps there do not converge");
            }
            x += dx;
            r = rt;
            J = Jt;
            run.iteration(++k, x, 0.5 * r.squaredNorm());
            if (r.lpNorm<Eigen::Infinity>() <= limits.tolerance && dx.lpNorm<Eigen::Infinity>()
                                                                       <= 1e-8 * (1.0 + x.lpNorm<Eigen::Infinity>()))
                return run.finishAt(x, 0.5 * r.squaredNorm(), true, "the residuals are below the tolerance");
            if (r.squaredNorm() == 0)
                return run.finishAt(x, 0, true, "the residuals are zero");
        }
        return run.finish(false, "Newton steps at the end of the path did not converge");
    }
};

} // namespace

std::unique_ptr<FindSolver> makeNostrel() { return std::make_unique<Nostrel>(); }

} // namespace korvane::solvers
