#pragma once
// What every Initiate solver shares: checking the request, counting calls, the output
// times t0, t0 + Step, ..., t1, the caps, and the words of the result.

#include "korvane/solvers/Solvers.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::solvers {

// Thrown out of a library stepper when the equations cannot be evaluated or a cap is
// reached; the solver turns it into its result.
struct OdeStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OdeRun {
public:
    OdeRun(const OdeProblem &problem, const OdeOptions &options, const OdeObserver &observer);

    // Empty when the request can be integrated, else why not.
    std::string checkRequest(const Vector &y0) const;

    int n() const { return problem_.n; }
    const OdeProblem &problem() const { return problem_; }
    const OdeOptions &options() const { return options_; }
    // +1 forward, -1 backward in t.
    double direction() const { return options_.t1 >= options_.t0 ? 1.0 : -1.0; }
    // The signed Step.
    double step() const { return direction() * std::abs(options_.step); }
    // Output points: k = 0..outputs(), t(0) = t0, t(outputs()) = t1.
    int outputs() const { return outputs_; }
    double outputTime(int k) const;

    // The right-hand side, counted; false when it cannot be evaluated or is not finite.
    bool rhs(double t, const Vector &y, Vector &dydt);
    // The same for library steppers: throws OdeStop with the message kept.
    void rhsOrStop(double t, const Vector &y, Vector &dydt);
    bool jacobian(double t, const Vector &y, Matrix &jac);
    // Why the last call of the equations failed at t: numbers that overflowed, or the
    // model itself.
    std::string evaluationFailure(double t) const;

    // Hands the state at an output time to the program; false when it asks to stop.
    bool observe(double t, const Vector &y);
    // Counts one step; false (with the reason kept) at the step cap or the deadline.
    bool takeStep(double t);

    OdeResult &result() { return result_; }
    OdeResult finish(bool completed, std::string message, double t, const Vector &y);
    OdeResult completed(const Vector &y);           // reached t1
    OdeResult stoppedByProgram(double t, const Vector &y);
    OdeResult failed(std::string message, double t, const Vector &y);
    const std::string &stopMessage() const { return stopMessage_; }
    void stop(std::string message) { stopMessage_ = std::move(message); }
    // Counts an accepted step of the adaptive solvers from t to tNext: false (with the
    // reason kept) once ten steps running have been too short to change t, or when the
    // steps have collapsed so that many of them together make no progress, as near a
    // singularity. Any number of steps of honest size between output points is fine.
    bool noteStepLength(double t, double tNext);
    // Stops with a message when a state has overflowed; true when all are finite.
    bool checkFinite(double t, const Vector &y);

private:
    const OdeProblem &problem_;
    const OdeOptions &options_;
    const OdeObserver &observer_;
    OdeResult result_;
    int outputs_ = 0;
    std::string stopMessage_;
    bool overflowed_ = false;
    int vanishingSteps_ = 0;
    int windowSteps_ = 0;          // accepted steps since windowStart_
    double windowStart_ = 0;
};

std::string timeText(double t);

// Drives a one-step method from output point to output point: `advance(t, y, tEnd)`
// moves (t, y) to tEnd and returns false with run's message kept when it must stop.
template <typename Advance>
OdeResult integrateByOutputs(OdeRun &run, const Vector &y0, Advance advance)
{
    double t = run.options().t0;
    Vector y = y0;
    if (!run.observe(t, y))
        return run.stoppedByProgram(t, y);
    for (int k = 1; k <= run.outputs(); ++k) {
        const double tk = run.outputTime(k);
        if (!advance(t, y, tk))
            return run.failed(run.stopMessage(), t, y);
        t = tk;
        if (!run.observe(t, y))
            return run.stoppedByProgram(t, y);
    }
    return run.completed(y);
}

} // namespace korvane::solvers
