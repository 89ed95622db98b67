// Nostrel: continuation from an easy problem to the program's. It follows the path of
//   H(x, lambda) = lambda r(x) + (1 - lambda) (x - x0) = 0
// from lambda = 0, where x = x0 solves it, to lambda = 1, where H = r. Each step
// predicts along the path's tangent and corrects with Newton iterations that keep the
// arc length (pseudo-arclength), so the path is followed through turning points where
// plain Newton iterations from x0 would cycle or stall. Near lambda = 1 the answer is
// polished by Newton steps on r itself.
//
// That path need not come back: where r grows faster than x - x0 (a quadratic, say)
// it can turn before lambda = 1 and run off to infinity as lambda falls back towards
// 0. Then the path of the Newton homotopy
//   H(x, lambda) = r(x) - (1 - lambda) r(x0) = 0
// is followed from the same first guess. Along it |r| shrinks steadily towards zero,
// so it stays where |r(x)| <= |r(x0)|, a bounded region when r grows in every
// direction; its tangent at x0 is the Newton direction.
//
// Hand-written on Eigen: no Debian library offers path-following continuation for a
// general nonlinear system.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"

#include <cmath>
#include <optional>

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

        Vector r0;
        Matrix J;
        if (!run.values(x0, r0, &J))
            return run.fail(unevaluableStartMessage());
        run.iteration(0, x0, 0.5 * r0.squaredNorm());
        if (r0.lpNorm<Eigen::Infinity>() <= limits.tolerance)
            return run.finishAt(x0, 0.5 * r0.squaredNorm(), true, "the first guess solves the equations");

        int k = 0;
        // The first path may use half the iterations, so that the second has room.
        Path first = follow(run, Homotopy::FixedPoint, x0, r0, k, run.limits().maxIterations / 2);
        if (first.result)
            return *first.result;
        Path second = follow(run, Homotopy::Newton, x0, r0, k, run.limits().maxIterations);
        if (second.result)
            return *second.result;
        const bool none = first.noRoot && second.noRoot;
        return run.finish(false, std::string(none ? "no root found: " : "") + "the continuation path " + first.why
                                     + (first.why == second.why ? ", and so does the Newton path"
                                                                : ", and the Newton path " + second.why));
    }

private:
    enum class Homotopy { FixedPoint, Newton };

    // A path ends with a result (converged, or stopped by a cap), or with why it
    // could not reach lambda = 1.
    struct Path {
        std::optional<FindResult> result;
        std::string why;
        bool noRoot = false;
    };

    static Path follow(FindRun &run, Homotopy kind, const Vector &x0, const Vector &r0, int &k, int lastK)
    {
        const int n = run.n();
        const Limits &limits = run.limits();
        // z = (x, lambda); H and its (n) x (n + 1) Jacobian at z.
        auto homotopy = [&](const Vector &z, Vector &H, Matrix &A, Vector &rz) {
            const Vector x = z.head(n);
            const double lambda = z[n];
            Matrix Jz;
            if (!run.values(x, rz, &Jz))
                return false;
            A.resize(n, n + 1);
            if (kind == Homotopy::FixedPoint) {
                H = lambda * rz + (1 - lambda) * (x - x0);
                A.leftCols(n) = lambda * Jz + (1 - lambda) * Matrix::Identity(n, n);
                A.col(n) = rz - (x - x0);
            } else {
                H = rz - (1 - lambda) * r0;
                A.leftCols(n) = Jz;
                A.col(n) = r0;
            }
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
        Path path;
        auto stopped = [&](std::string why, bool noRoot) {
            path.why = std::move(why);
            path.noRoot = noRoot;
            return path;
        };

        Vector z(n + 1);
        z << x0, 0.0;
        Vector H, rz;
        Matrix A;
        if (!homotopy(z, H, A, rz))
            return stopped("could not start (the model could not be evaluated at the first guess)", false);
        Vector t = tangent(A, Vector::Unit(n + 1, n));
        double s = 0.1 * (1.0 + x0.norm());
        const double pathTolerance = 1e-9 * (1.0 + x0.norm());

        // How far the path had gone from x0 when lambda was largest.
        double lambdaMax = 0, reachAtMax = 0;
        for (;;) {
            if (run.iterationCapReached(k)) {
                path.result = run.finish(false, run.iterationCapMessage());
                return path;
            }
            if (k >= lastK)
                return stopped("did not reach your problem in " + std::to_string(lastK) + " steps", false);
            if (run.outOfBudget()) {
                path.result = run.finish(false, run.budgetMessage());
                return path;
            }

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
                    return stopped("could not be followed beyond lambda = " + formatNumber(z[n]), false);
                continue;
            }
            const Vector zPrevious = z;
            z = zc;
            t = tangent(A, t);
            run.iteration(++k, z.head(n), 0.5 * rz.squaredNorm());
            if (z.head(n).norm() > 1e8 * (1.0 + x0.norm()))
                return stopped("runs off to infinity", true);
            if (z[n] < -0.5)
                return stopped("turns away from your problem", true);
            // Turned back, lost half of its lambda and still heading out: a path that
            // goes to infinity as lambda falls towards 0 never comes back.
            const double reach = (z.head(n) - x0).norm();
            if (z[n] > lambdaMax) {
                lambdaMax = z[n];
                reachAtMax = reach;
            } else if (z[n] < 0.5 * lambdaMax && reach > 100 * (1.0 + x0.norm() + reachAtMax)) {
                return stopped("runs off to infinity", true);
            }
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

    static Path finishWithNewton(FindRun &run, Vector x, int &k, const Limits &limits)
    {
        Path path;
        auto done = [&](FindResult r) {
            path.result = std::move(r);
            return path;
        };
        auto stopped = [&](std::string why) {
            path.why = std::move(why);
            return path;
        };
        Vector r;
        Matrix J;
        if (!run.values(x, r, &J))
            return stopped("reached your problem where the model could not be evaluated");
        for (int i = 0; i < 50; ++i) {
            const double phi = 0.5 * r.squaredNorm();
            const Vector dx = J.colPivHouseholderQr().solve(-r);
            Vector rt;
            Matrix Jt;
            const bool better = dx.allFinite() && run.values(x + dx, rt, &Jt) && rt.squaredNorm() < r.squaredNorm();
            if (!better) {
                if (r.lpNorm<Eigen::Infinity>() <= std::sqrt(limits.tolerance))
                    return done(run.finishAt(x, phi, true, "the residuals are at the rounding level"));
                return stopped("reached your problem, but Newton steps there do not converge");
            }
            x += dx;
            r = rt;
            J = Jt;
            run.iteration(++k, x, 0.5 * r.squaredNorm());
            if (r.lpNorm<Eigen::Infinity>() <= limits.tolerance && dx.lpNorm<Eigen::Infinity>()
                                                                       <= 1e-8 * (1.0 + x.lpNorm<Eigen::Infinity>()))
                return done(run.finishAt(x, 0.5 * r.squaredNorm(), true, "the residuals are below the tolerance"));
            if (r.squaredNorm() == 0)
                return done(run.finishAt(x, 0, true, "the residuals are zero"));
            if (run.iterationCapReached(k))
                return done(run.finish(false, run.iterationCapMessage()));
        }
        return stopped("reached your problem, but Newton steps there did not converge");
    }
};

} // namespace

std::unique_ptr<FindSolver> makeNostrel() { return std::make_unique<Nostrel>(); }

} // namespace korvane::solvers
