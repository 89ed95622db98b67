// Wendrik: the fifth-order Adams-Bashforth-Moulton predictor-corrector with the
// program's Step as its fixed step (Boost.Odeint adams_bashforth_moulton, started by
// fourth-order Runge-Kutta steps). Two calls of the equations per step, whatever the
// order: cheap for long smooth runs.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/OdeintState.h"

#include <boost/numeric/odeint/stepper/adams_bashforth_moulton.hpp>

#include <cmath>

namespace korvane::solvers {
namespace {

class Wendrik final : public OdeSolver {
public:
    std::string name() const override { return "Wendrik"; }

    OdeResult integrate(const OdeProblem &problem, const Vector &y0, const OdeOptions &options,
                        const OdeObserver &observer) override
    {
        OdeRun run(problem, options, observer);
        if (auto why = run.checkRequest(y0); !why.empty())
            return run.failed(why, options.t0, y0);
        boost::numeric::odeint::adams_bashforth_moulton<5, OdeintState> stepper;
        OdeintSystem system{run};
        double lastDt = 0;
        auto advance = [&](double &t, Vector &y, double tEnd) {
            OdeintState s = toState(y);
            const double dt = tEnd - t;
            try {
                if (!run.takeStep(t))
                    return false;
                // The history holds equal steps; a shorter last step starts afresh.
                if (std::abs(dt - lastDt) > 1e-12 * std::abs(dt))
                    stepper.reset();
                lastDt = dt;
                stepper.do_step(system, s, t, dt);
            } catch (const OdeStop &) {
                return false;
            }
            y = toVector(s);
            if (!run.checkFinite(tEnd, y))
                return false;
            t = tEnd;
            return true;
        };
        return integrateByOutputs(run, y0, advance);
    }
};

} // namespace

std::unique_ptr<OdeSolver> makeWendrik() { return std::make_unique<Wendrik>(); }

} // namespace korvane::solvers
