#pragma once
// Small tests the derivative-based minimisers share.

#include "korvane/solvers/Solvers.h"

#include <algorithm>
#include <cmath>

namespace korvane::solvers {

// A gradient small against the size of the objective and of x: a stationary point
// to working accuracy, whatever the units of the model.
inline bool isStationary(const Vector &g, const Vector &x, double phi, double tolerance)
{
    const double scale = std::max(1.0, x.lpNorm<Eigen::Infinity>());
    return g.lpNorm<Eigen::Infinity>() * scale <= tolerance * std::max(1.0, std::abs(phi));
}

// The Newton decrement g' H^-1 g (twice what a Newton step would still gain) against
// the size of the objective: converged however the unknowns are scaled. Only where H
// is positive definite.
inline bool newtonDecrementSmall(const Vector &g, const Matrix &H, double phi, double tolerance)
{
    Eigen::LLT<Matrix> llt(H);
    if (llt.info() != Eigen::Success)
        return false;
    const double decrement = g.dot(llt.solve(g));
    return decrement >= 0 && decrement <= tolerance * tolerance * std::max(1.0, std::abs(phi));
}

// Every component of the step below the tolerance relative to its unknown (absolute for
// unknowns near zero).
inline bool stepNegligible(const Vector &dx, const Vector &x, double tolerance)
{
    for (Eigen::Index i = 0; i < dx.size(); ++i)
        if (std::abs(dx[i]) > tolerance * std::max(std::abs(x[i]), 1e-3))
            return false;
    return true;
}

} // namespace korvane::solvers
