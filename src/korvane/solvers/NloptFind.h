#pragma once
// Runs a Find through an NLopt algorithm: the objective, its exact gradient, the Such
// That constraints, the caps, and NLopt's reasons for stopping in the program's words.

#include "korvane/solvers/FindRun.h"

#include <nlopt.h>

namespace korvane::solvers {

struct NloptMethod {
    nlopt_algorithm algorithm;
    bool usesGradient;
    // For the augmented Lagrangian: the algorithm of its unconstrained subproblems.
    nlopt_algorithm local = NLOPT_NUM_ALGORITHMS;
    bool takesConstraints = false;
};

FindResult solveWithNlopt(const std::string &solver, const NloptMethod &method,
                          const FindProblem &problem, const Vector &x0, const Limits &limits);

} // namespace korvane::solvers
