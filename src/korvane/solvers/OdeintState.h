#pragma once
// Boost.Odeint steppers run on std::vector<double>; the problem speaks Eigen.

#include "korvane/solvers/OdeRun.h"

#include <vector>

namespace korvane::solvers {

using OdeintState = std::vector<double>;

inline OdeintState toState(const Vector &v) { return OdeintState(v.data(), v.data() + v.size()); }
inline Vector toVector(const OdeintState &s) { return Eigen::Map<const Vector>(s.data(), Eigen::Index(s.size())); }

// The system functor Odeint calls; a failing right-hand side throws OdeStop. With
// sign -1 it runs in s = -t, so that a backward integration is a forward one for the
// library's step-size control.
struct OdeintSystem {
    OdeRun &run;
    double sign = 1;
    void operator()(const OdeintState &y, OdeintState &dydt, double s) const
    {
        Vector f;
        run.rhsOrStop(sign * s, toVector(y), f);
        dydt.resize(f.size());
        for (Eigen::Index i = 0; i < f.size(); ++i)
            dydt[i] = sign * f[i];
    }
};

} // namespace korvane::solvers
