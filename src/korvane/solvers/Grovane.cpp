// Grovane: golden-section search for one unknown. From the first guess it steps
// downhill, each step the golden ratio longer than the last, until the objective rises
// again; from then on it only narrows that bracket by the golden ratio and never
// leaves it. No derivatives; a point where the model is undefined counts as worse.
//
// Hand-written: Boost.Math's one-dimensional minimiser is Brent's method (parabolic
// steps mixed in), not pure golden sections, and it needs the bracket given.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"

#include <cmath>
#include <limits>

namespace korvane::solvers {
namespace {

constexpr double golden = 1.6180339887498949;
constexpr double shrink = 0.3819660112501051; // 2 - golden

class Grovane final : public FindSolver {
public:
    std::string name() const override { return "Grovane"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (problem.n != 1 || x0.size() != 1)
            return run.fail("Grovane searches one unknown; use Felmark or Dusquin for several");
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));

        auto value = [&](double x) {
            double phi;
            return run.merit(Vector::Constant(1, x), phi, nullptr) ? phi
                                                                   : std::numeric_limits<double>::infinity();
        };
        double a = x0[0];
        double fa = value(a);
        if (!std::isfinite(fa))
            return run.fail(unevaluableStartMessage());
        int k = 0;
        run.iteration(k, x0, fa);

        // Bracketing: a, b, c in the downhill direction with f(b) below both ends.
        double h = 0.1 * std::max(std::abs(a), 1.0);
        double b = a + h, fb = value(b);
        if (fb > fa) {
            std::swap(a, b);
            std::swap(fa, fb);
        }
        double c = b + golden * (b - a), fc = value(c);
        while (fc < fb) {
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());
            if (run.iterationCapReached(k))
                return run.finish(false, run.iterationCapMessage());
            if (std::abs(c) > 1e100 || !std::isfinite(fc))
                return run.finish(false, "no minimum found: the objective keeps improving as x grows");
            a = b;
            fa = fb;
            b = c;
            fb = fc;
            c = b + golden * (b - a);
            fc = value(c);
            run.iteration(++k, Vector::Constant(1, b), fb);
        }

        // Golden sections inside [lo, hi] around b.
        double lo = std::min(a, c), hi = std::max(a, c);
        for (;;) {
            const double width = 2 * (1.5e-8 * std::abs(b) + limits.tolerance);
            if (hi - lo <= width)
                return run.finishAt(Vector::Constant(1, b), fb, true, "the bracket is narrower than the tolerance");
            if (run.iterationCapReached(k))
                return run.finish(false, run.iterationCapMessage());
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());
            const bool right = hi - b > b - lo;
            const double x = right ? b + shrink * (hi - b) : b - shrink * (b - lo);
            const double fx = value(x);
            if (fx < fb) {
                (right ? lo : hi) = b;
                b = x;
                fb = fx;
            } else {
                (right ? hi : lo) = x;
            }
            run.iteration(++k, Vector::Constant(1, b), fb);
        }
    }
};

} // namespace

std::unique_ptr<FindSolver> makeGrovane() { return std::make_unique<Grovane>(); }

} // namespace korvane::solvers
