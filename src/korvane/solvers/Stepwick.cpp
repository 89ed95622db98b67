// Stepwick: the Dormand-Prince 5(4) embedded pair with error control and dense output
// (Boost.Odeint runge_kutta_dopri5). The program's Step is the largest step it takes,
// so fast changes between output points are not stepped over; the output points are
// interpolated from the dense output, not stepped to.
#include "korvane/solvers/Catalogue.h"
#include "korvane/solvers/OdeintState.h"

#include <boost/numeric/odeint/stepper/generation.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>

#include <cmath>

namespace korvane::solvers {
namespace {

namespace odeint = boost::numeric::odeint;

class Stepwick final : public OdeSolver {
public:
    std::string name() const override { return "Stepwick"; }

    OdeResult integrate(const OdeProblem &problem, const Vector &y0, const OdeOptions &options,
                        const OdeObserver &observer) override
    {
        OdeRun run(problem, options, observer);
        if (auto why = run.checkRequest(y0); !why.empty())
            return run.failed(why, options.t0, y0);
        const double hMax = std::abs(options.step);
        auto stepper = odeint::make_dense_output(options.absTol, options.relTol, hMax,
                                                 odeint::runge_kutta_dopri5<OdeintState>());
        const double dir = run.direction();
        OdeintSystem system{run, dir};
        bool started = false;
        auto advance = [&](double &t, Vector &y, double tEnd) {
            try {
                if (!started) {
                    stepper.initialize(toState(y), dir * t, hMax);
                    started = true;
                }
                while (stepper.current_time() < dir * tEnd) {
                    if (!run.takeStep(dir * stepper.current_time()))
                        return false;
                    const double before = stepper.current_time();
                    stepper.do_step(system);
                    if (!run.noteStepLength(dir * before, dir * stepper.current_time()))
                        return false;
                    if (!run.checkFinite(dir * stepper.current_time(), toVector(stepper.current_state())))
                        return false;
                }
                OdeintState s(y.size());
                stepper.calc_state(dir * tEnd, s);
                y = toVector(s);
            } catch (const OdeStop &) {
                return false;
            } catch (const std::exception &) {
                // The step-size control gave up, e.g. on a singularity.
                run.stop("the step size could not be controlled near t = "
                         + timeText(dir * stepper.current_time())
                         + ": the solution may have a singularity there");
                return false;
            }
            t = tEnd;
            return true;
        };
        return integrateByOutputs(run, y0, advance);
    }
};

} // namespace

std::unique_ptr<OdeSolver> makeStepwick() { return std::make_unique<Stepwick>(); }

} // namespace korvane::solvers
