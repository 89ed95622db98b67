// Hestrel: sequential quadratic programming (NLopt LD_SLSQP): each step solves a
// quadratic model with the constraints linearised, so active inequalities are met
// exactly at the answer.
//
// SLSQP starts its curvature estimate from the identity, so its first step is the
// negative gradient. When the unknowns differ in scale by orders of magnitude (an angle
// beside a turn rate, a miss distance in squared metres) that step is useless and the
// line search gives up at once. A search that fails is therefore started again from the
// first guess with the unknowns scaled, each by the curvature of the objective along it
// there, so that the identity is a fair first estimate.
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
        // Never wider than the unknown's own size: where the objective is straight along
        // an unknown (a weight that grows with an area) only the constraints bound the
        // step, and a step of many times the unknown would jump past them.
        const double typical = x0[i] != 0 ? std::abs(x0[i]) : 1.0;
        const double c = std::abs((along[i] - g[i]) / step[i]);
        double s = std::isfinite(c) && c > 0 ? std::min(typical, 1.0 / std::sqrt(c)) : typical;
        // A power of two, so that scaling and unscaling are exact and the model sees
        // the first guess itself.
        s = std::exp2(std::round(std::log2(s)));
        if (std::isfinite(s) && s > 0)
            scale[i] = s;
    }
    return scale;
}

class Hestrel final : public FindSolver {
public:
    std::string name() const override { return "Hestrel"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        const NloptMethod method{NLOPT_LD_SLSQP, true, NLOPT_NUM_ALGORITHMS, true};
        FindResult first = solveWithNlopt(name(), method, problem, x0, limits);
        if (first.converged || problem.n <= 0 || x0.size() != problem.n || !problem.evaluate
            || first.functionCalls >= limits.maxFunctionCalls || first.iterations >= limits.maxIterations
            || (limits.deadline > 0 && steadyNow() >= limits.deadline))
            return first;

        // The second search goes on counting where the first stopped.
        Limits rest = limits;
        rest.maxIterations = limits.maxIterations - first.iterations;
        rest.maxFunctionCalls = limits.maxFunctionCalls - first.functionCalls;
        int scalingCalls = 0;
        const Vector scale = curvatureScale(problem, x0, rest, scalingCalls);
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
        const int offset = first.iterations;
        scaled.progress = nullptr;
        if (problem.progress)
            scaled.progress = [&](int k, const Vector &z, double value) {
                if (k > 0)
                    problem.progress(offset + k, scale.cwiseProduct(z), value);
            };
        rest.maxFunctionCalls = std::max(1, rest.maxFunctionCalls - scalingCalls);
        FindResult second = solveWithNlopt(name(), method, scaled, x0.cwiseQuotient(scale), rest);
        second.x = scale.cwiseProduct(second.x);
        second.iterations += first.iterations;
        second.functionCalls += first.functionCalls + scalingCalls;
        second.jacobianCalls += first.jacobianCalls + scalingCalls;
        return second;
    }
};

} // namespace

std::unique_ptr<FindSolver> makeHestrel() { return std::make_unique<Hestrel>(); }

} // namespace korvane::solvers
