// Hestrel: sequential quadratic programming (NLopt LD_SLSQP): each step solves a
// quadratic model with the constraints linearised, so active inequalities are met
// exactly at the answer.
//
// SLSQP starts its curvature estimate from the identity, so its first step is the
// negative gradient. When the unknowns differ in scale by orders of magnitude (an angle
// beside a turn rate, a miss distance in squared metres) that step is useless and the
// line search gives up at once. The unknowns are therefore scaled first, each by the
// curvature of the objective along it at the first guess, so that the identity is a
// fair first estimate.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/NloptFind.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::solvers {
namespace {

// x = scale .* z: unknowns with the curvature of the objective near 1 along each. The
// curvature is a forward difference of exact gradients; the gradient at the first guess
// comes last, so that the model's values there are at hand when the method starts.
// The calls it makes are added to calls.
Vector curvatureScale(const FindProblem &problem, const Vector &x0, const Limits &limits, int &calls)
{
    const int n = problem.n;
    Vector scale = Vector::Ones(n);
    FindProblem quiet = problem;
    quiet.evaluate = [&](const Vector &x, Vector &f, Matrix *jac) {
        ++calls;
        return problem.evaluate(x, f, jac);
    };
    quiet.progress = nullptr;
    quiet.constraints = nullptr;
    quiet.equalities = quiet.inequalities = 0;
    FindRun run(quiet, limits, x0);
    const double root = std::sqrt(std::numeric_limits<double>::epsilon());
    Vector step(n), along(n);
    for (int i = 0; i < n; ++i) {
        Vector xh = x0;
        xh[i] += root * std::max(1.0, std::abs(x0[i]));
        step[i] = xh[i] - x0[i];
        double phi;
        Vector g;
        if (!run.merit(xh, phi, &g))
            return scale;
        along[i] = g[i];
    }
    double phi;
    Vector g;
    if (!run.merit(x0, phi, &g))
        return scale;
    for (int i = 0; i < n; ++i) {
        // A power of two, so that scaling and unscaling are exact and the model sees
        // the first guess itself.
        const double c = std::abs((along[i] - g[i]) / step[i]);
        if (std::isfinite(c) && c > 0) {
            const double s = std::exp2(std::round(-0.5 * std::log2(c)));
            if (std::isfinite(s) && s > 0)
                scale[i] = s;
        }
    }
    return scale;
}

class Hestrel final : public FindSolver {
public:
    std::string name() const override { return "Hestrel"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        const NloptMethod method{NLOPT_LD_SLSQP, true, NLOPT_NUM_ALGORITHMS, true};
        if (problem.n <= 0 || x0.size() != problem.n || !problem.evaluate)
            return solveWithNlopt(name(), method, problem, x0, limits);

        int scalingCalls = 0;
        const Vector scale = curvatureScale(problem, x0, limits, scalingCalls);
        FindProblem scaled = problem;
        scaled.evaluate = [&](const Vector &z, Vector &f, Matrix *jac) {
            if (!problem.evaluate(scale.cwiseProduct(z), f, jac))
                return false;
            if (jac)
                *jac = (*jac) * scale.asDiagonal();
            return true;
        };
        if (problem.constraints)
            scaled.constraints = [&](const Vector &z, Vector &c, Matrix *jac) {
                if (!problem.constraints(scale.cwiseProduct(z), c, jac))
                    return false;
                if (jac)
                    *jac = (*jac) * scale.asDiagonal();
                return true;
            };
        if (problem.progress)
            scaled.progress = [&](int k, const Vector &z, double value) {
                problem.progress(k, scale.cwiseProduct(z), value);
            };
        FindResult r = solveWithNlopt(name(), method, scaled, x0.cwiseQuotient(scale), limits);
        r.x = scale.cwiseProduct(r.x);
        r.functionCalls += scalingCalls;
        r.jacobianCalls += scalingCalls;
        return r;
    }
};

} // namespace

std::unique_ptr<FindSolver> makeHestrel() { return std::make_unique<Hestrel>(); }

} // namespace korvane::solvers
