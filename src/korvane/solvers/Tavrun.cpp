// Tavrun: the classical fourth-order Runge-Kutta method (Boost.Odeint runge_kutta4) with
// the program's Step as the fixed step; the last step is shortened to land on t1.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/OdeintState.h"

#include <boost/numeric/odeint/stepper/runge_kutta4.hpp>

#include <cmath>

namespace korvane::solvers {
namespace {

class Tavrun final : public OdeSolver {
public:
    std::string name() const override { return "Tavrun"; }

    OdeResult integrate(const OdeProblem &problem, const Vector &y0, const OdeOptions &options,
                        const OdeObserver &observer) override
    {
        OdeRun run(problem, options, observer);
        if (auto why = run.checkRequest(y0); !why.empty())
            return run.failed(why, options.t0, y0);
        boost::numeric::odeint::runge_kutta4<OdeintState> stepper;
        OdeintSystem system{run};
        auto advance = [&](double &t, Vector &y, double tEnd) {
            OdeintState s = toState(y);
            try {
                // One output interval is one Step, or less for the last one.
                if (!run.takeStep(t))
                    return false;
                stepper.do_step(system, s, t, tEnd - t);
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

std::unique_ptr<OdeSolver> makeTavrun() { return std::make_unique<Tavrun>(); }

} // namespace korvane::solvers
