#pragma once
// What every Find solver shares: counting calls, watching the caps, remembering the
// best point, and the scalar a minimiser works on for each goal.

#include "korvane/solvers/Solvers.h"

#include <string>

namespace korvane::solvers {

// Seconds on the steady clock, the scale Limits::deadline is given in.
double steadyNow();

class FindRun {
public:
    FindRun(const FindProblem &problem, const Limits &limits, const Vector &x0);

    const FindProblem &problem() const { return problem_; }
    const Limits &limits() const { return limits_; }
    int n() const { return problem_.n; }
    bool hasConstraints() const { return problem_.equalities + problem_.inequalities > 0; }

    // The model's values as given (residuals or the one objective), counted. False
    // when the model could not be evaluated there or gave a value that is not finite.
    bool values(const Vector &x, Vector &f, Matrix *jac);
    // The scalar every minimiser lowers: the objective for Minimize, its negative for
    // Maximize, half the sum of squared residuals for Match; with its exact gradient.
    bool merit(const Vector &x, double &phi, Vector *gradient);
    // The Hessian of the merit by forward differences of exact gradients.
    bool meritHessian(const Vector &x, const Vector &gradient, Matrix &hessian);
    bool constraints(const Vector &x, Vector &c, Matrix *jac);

    // True when the call cap or the deadline is reached; the reason is kept.
    bool outOfBudget();
    bool iterationCapReached(int iteration) const { return iteration >= limits_.maxIterations; }
    std::string iterationCapMessage() const;
    const std::string &budgetMessage() const { return budgetMessage_; }

    // The value the run's output lists for a merit: residual norm, or the objective.
    double shown(double phi) const;
    // Reports an iteration to the program and keeps the best point.
    void iteration(int k, const Vector &x, double phi);
    void consider(const Vector &x, double phi);
    bool haveBest() const { return haveBest_; }
    const Vector &best() const { return best_; }
    double bestMerit() const { return bestPhi_; }

    // The result at the best point seen (or at x when given).
    FindResult finish(bool converged, std::string message);
    FindResult finishAt(const Vector &x, double phi, bool converged, std::string message);
    FindResult fail(std::string message);

    int iterations = 0;

private:
    const FindProblem &problem_;
    const Limits &limits_;
    Vector x0_;
    Vector best_;
    double bestPhi_ = 0;
    bool haveBest_ = false;
    int calls_ = 0;
    int jacobianCalls_ = 0;
    std::string budgetMessage_;
};

// Messages shared by several solvers.
std::string unevaluableStartMessage();
std::string needsMatchMessage(const std::string &solver);
std::string noConstraintsMessage(const std::string &solver);
std::string formatNumber(double v);

} // namespace korvane::solvers
