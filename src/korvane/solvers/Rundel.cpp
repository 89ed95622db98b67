// Rundel: the leapfrog (Stormer-Verlet, kick-drift-kick) method with the program's Step
// as its fixed step. For mechanics written as positions x' = g(v) and velocities
// v' = a(t, x) it is symplectic: the energy of frictionless motion oscillates within
// O(Step^2) of its start for any length of run instead of drifting. A force that depends
// on the velocities (friction, v' = -k x - c v) makes the first half kick implicit; it is
// solved for, so the method stays second order.
//
// Hand-written: Boost.Odeint's velocity_verlet needs x' = v term by term in separate
// position and velocity containers, while a model's position equations are expressions
// of their own (x' = p/m is fine here).
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/OdeRun.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::solvers {
namespace {

const int kKickIterations = 100;

class Rundel final : public OdeSolver {
public:
    std::string name() const override { return "Rundel"; }

    OdeResult integrate(const OdeProblem &problem, const Vector &y0, const OdeOptions &options,
                        const OdeObserver &observer) override
    {
        OdeRun run(problem, options, observer);
        if (auto why = run.checkRequest(y0); !why.empty())
            return run.failed(why, options.t0, y0);
        const auto &position = problem.position;
        const auto positions = std::count(position.begin(), position.end(), true);
        if (int(position.size()) != problem.n || positions == 0 || positions == problem.n)
            return run.failed("Rundel needs the equations as positions and velocities "
                              "(x' = v, v' = ...); use Tavrun or Stepwick for these",
                              options.t0, y0);
        Vector isPosition(problem.n);
        for (int i = 0; i < problem.n; ++i)
            isPosition[i] = position[size_t(i)] ? 1.0 : 0.0;
        const Vector isVelocity = Vector::Ones(problem.n) - isPosition;

        // The accelerations at the start of a step are those at the end of the last.
        Vector f;
        bool haveF = false;
        auto advance = [&](double &t, Vector &y, double tEnd) {
            const double h = tEnd - t;
            if (!run.takeStep(t))
                return false;
            if (!haveF && !run.rhs(t, y, f)) {
                run.stop(run.evaluationFailure(t));
                return false;
            }
            // Half kick. When the force depends on the velocities it is implicit,
            // v' = v + h/2 a(t, x, v'), and solved by fixed-point iteration; explicit
            // kicks would leave the method first order. With forces of positions alone
            // the first evaluation already agrees and it costs nothing more.
            Vector yh = y + 0.5 * h * isVelocity.cwiseProduct(f);
            Vector g;
            for (int k = 0;; ++k) {
                if (!run.rhs(t, yh, g)) {
                    run.stop(run.evaluationFailure(t));
                    return false;
                }
                const Vector next = y + 0.5 * h * isVelocity.cwiseProduct(g);
                const double change = (next - yh).cwiseAbs().maxCoeff();
                const double size = std::max(1.0, next.cwiseAbs().maxCoeff());
                yh = next;
                if (change <= 4 * std::numeric_limits<double>::epsilon() * size)
                    break;
                if (k == kKickIterations || !std::isfinite(change)) {
                    run.stop("the force depends on the velocity too strongly for a Step of " + timeText(std::abs(h))
                             + " at t = " + timeText(t) + " (the half kick does not settle): use a smaller Step, or Velloc");
                    return false;
                }
            }
            yh += h * isPosition.cwiseProduct(g); // drift
            if (!run.rhs(tEnd, yh, f)) {
                haveF = false;
                run.stop(run.evaluationFailure(tEnd));
                return false;
            }
            yh += 0.5 * h * isVelocity.cwiseProduct(f); // kick
            haveF = true;
            if (!run.checkFinite(tEnd, yh))
                return false;
            y = yh;
            t = tEnd;
            return true;
        };
        return integrateByOutputs(run, y0, advance);
    }
};

} // namespace

std::unique_ptr<OdeSolver> makeRundel() { return std::make_unique<Rundel>(); }

} // namespace korvane::solvers
