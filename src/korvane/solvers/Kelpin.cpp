// Kelpin: nonlinear conjugate gradients (Polak-Ribiere with the "+" safeguard and
// Powell's restarts) on the exact gradient, with a line search that keeps the strong
// Wolfe conditions (Nocedal and Wright, Numerical Optimization, algorithms 3.5 and 3.6).
// It stores a handful of vectors, never a matrix: for many unknowns.
//
// Hand-written on Eigen: NLopt has no conjugate-gradient method, and the Debian library
// that has one (GSL) is under a licence this program does not take on.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/FindRun.h"
#include "korvane/solvers/Newton.h"

#include <cmath>
#include <limits>

namespace korvane::solvers {
namespace {

constexpr double c1 = 1e-4; // sufficient decrease
constexpr double c2 = 0.1;  // curvature: a fairly exact search suits conjugate directions

struct Point {
    double alpha = 0;
    double phi = 0;
    double slope = 0; // derivative along the search direction
    Vector x, g;
    bool ok = false;
};

class LineSearch {
public:
    LineSearch(FindRun &run, const Vector &x, const Vector &d, double phi0, double slope0)
        : run_(run), x_(x), d_(d), phi0_(phi0), slope0_(slope0)
    {
    }

    Point at(double alpha)
    {
        Point p;
        p.alpha = alpha;
        p.x = x_ + alpha * d_;
        p.ok = run_.merit(p.x, p.phi, &p.g);
        if (p.ok)
            p.slope = p.g.dot(d_);
        return p;
    }

    // A point meeting the strong Wolfe conditions, or one that merely lowers phi when
    // the budget of trials runs out; !ok when not even that was found.
    Point search(double alpha)
    {
        Point previous;
        previous.phi = phi0_;
        previous.slope = slope0_;
        previous.ok = true;
        for (int i = 0; i < 30; ++i) {
            Point p = at(alpha);
            if (!p.ok) { // undefined there: come back towards x
                alpha = 0.5 * (previous.alpha + alpha);
                continue;
            }
            if (p.phi > phi0_ + c1 * alpha * slope0_ || (i > 0 && p.phi >= previous.phi))
                return zoom(previous, p);
            if (std::abs(p.slope) <= -c2 * slope0_)
                return p;
            if (p.slope >= 0)
                return zoom(p, previous);
            previous = p;
            alpha *= 2;
            if (!std::isfinite(alpha) || alpha > 1e100)
                return previous;
        }
        return previous.alpha > 0 ? previous : Point{};
    }

private:
    Point zoom(Point lo, Point hi)
    {
        for (int i = 0; i < 40; ++i) {
            // Cubic interpolation when the two ends allow it, else bisection.
            double alpha = 0.5 * (lo.alpha + hi.alpha);
            if (hi.ok) {
                const double d1 = lo.slope + hi.slope - 3 * (lo.phi - hi.phi) / (lo.alpha - hi.alpha);
                const double root = d1 * d1 - lo.slope * hi.slope;
                if (root >= 0) {
                    const double d2 = std::copysign(std::sqrt(root), hi.alpha - lo.alpha);
                    const double cubic = hi.alpha - (hi.alpha - lo.alpha) * (hi.slope + d2 - d1)
                                                        / (hi.slope - lo.slope + 2 * d2);
                    const double a = std::min(lo.alpha, hi.alpha), b = std::max(lo.alpha, hi.alpha);
                    if (std::isfinite(cubic) && cubic > a + 0.1 * (b - a) && cubic < b - 0.1 * (b - a))
                        alpha = cubic;
                }
            }
            Point p = at(alpha);
            if (!p.ok || p.phi > phi0_ + c1 * alpha * slope0_ || p.phi >= lo.phi) {
                hi = p;
                if (!p.ok)
                    hi.phi = std::numeric_limits<double>::infinity();
            } else {
                if (std::abs(p.slope) <= -c2 * slope0_)
                    return p;
                if (p.slope * (hi.alpha - lo.alpha) >= 0)
                    hi = lo;
                lo = p;
            }
            if (std::abs(hi.alpha - lo.alpha) <= 1e-16 * std::max(1.0, std::abs(lo.alpha)))
                break;
        }
        return lo.alpha > 0 ? lo : Point{};
    }

    FindRun &run_;
    const Vector &x_;
    const Vector &d_;
    double phi0_, slope0_;
};

class Kelpin final : public FindSolver {
public:
    std::string name() const override { return "Kelpin"; }

    FindResult solve(const FindProblem &problem, const Vector &x0, const Limits &limits) override
    {
        FindRun run(problem, limits, x0);
        if (run.hasConstraints())
            return run.fail(noConstraintsMessage(name()));
        Vector x = x0, g;
        double phi;
        if (!run.merit(x, phi, &g))
            return run.fail(unevaluableStartMessage());
        run.iteration(0, x, phi);
        Vector d = -g;
        double alpha = 1.0 / std::max(1.0, g.lpNorm<Eigen::Infinity>());
        int sinceRestart = 0;
        for (int k = 1;; ++k) {
            if (isStationary(g, x, phi, limits.tolerance))
                return run.finishAt(x, phi, true, "the gradient is below the tolerance");
            if (run.iterationCapReached(k - 1))
                return run.finish(false, run.iterationCapMessage());
            if (run.outOfBudget())
                return run.finish(false, run.budgetMessage());
            if (std::abs(phi) > 1e300 || x.lpNorm<Eigen::Infinity>() > 1e100)
                return run.finish(false, "no finite optimum: the objective keeps improving as the unknowns grow");

            double slope = g.dot(d);
            if (slope >= 0) { // not downhill: start again along the gradient
                d = -g;
                slope = g.dot(d);
                sinceRestart = 0;
            }
            LineSearch search(run, x, d, phi, slope);
            Point p = search.search(alpha);
            if (!p.ok || p.phi >= phi) {
                if (sinceRestart > 0) { // the conjugate direction failed; the gradient may not
                    d = -g;
                    sinceRestart = 0;
                    alpha = 1.0 / std::max(1.0, g.lpNorm<Eigen::Infinity>());
                    --k;
                    continue;
                }
                if (isStationary(g, x, phi, std::sqrt(limits.tolerance)))
                    return run.finishAt(x, phi, true, "the objective is at the rounding level");
                if (run.outOfBudget())
                    return run.finish(false, run.budgetMessage());
                return run.finish(false, "no step along the gradient lowers the objective any further");
            }
            const double phiChange = phi - p.phi;
            // Polak-Ribiere+, restarted every n steps or when successive gradients are far
            // from orthogonal.
            const double gg = g.squaredNorm();
            double beta = std::max(0.0, p.g.dot(p.g - g) / gg);
            if (++sinceRestart >= std::max(problem.n, 1) || std::abs(p.g.dot(g)) >= 0.2 * p.g.squaredNorm()) {
                beta = 0;
                sinceRestart = 0;
            }
            // The next trial step expects the same change of phi as this one.
            alpha = p.alpha * slope / (p.g.dot(-p.g + beta * d));
            d = -p.g + beta * d;
            if (!std::isfinite(alpha) || alpha <= 0)
                alpha = 1.0 / std::max(1.0, p.g.lpNorm<Eigen::Infinity>());
            x = p.x;
            g = p.g;
            phi = p.phi;
            run.iteration(k, x, phi);
            if (phiChange <= 1e-16 * std::max(1.0, std::abs(phi)) && isStationary(g, x, phi, std::sqrt(limits.tolerance)))
                return run.finishAt(x, phi, true, "the objective no longer changes");
        }
    }
};

} // namespace

std::unique_ptr<FindSolver> makeKelpin() { return std::make_unique<Kelpin>(); }

} // namespace korvane::solvers
