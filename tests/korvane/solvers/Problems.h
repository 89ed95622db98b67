#pragma once
// Test problems with known answers, shared by the solver tests.

#include "korvane/solvers/Solvers.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace korvane::solvers::testing {

using Goal = FindProblem::Goal;

inline double secondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Rosenbrock's valley, minimum 0 at (1, 1): H. H. Rosenbrock, "An automatic method for
// finding the greatest or least value of a function", Computer Journal 3 (1960), 175-184.
// As equations: r1 = 10 (y - x^2), r2 = 1 - x.
inline FindProblem rosenbrock(Goal goal)
{
    FindProblem p;
    p.goal = goal;
    p.n = 2;
    if (goal == Goal::Match) {
        p.m = 2;
        p.evaluate = [](const Vector &x, Vector &f, Matrix *J) {
            f << 10 * (x[1] - x[0] * x[0]), 1 - x[0];
            if (J)
                *J << -20 * x[0], 10, -1, 0;
            return true;
        };
        return p;
    }
    const double sign = goal == Goal::Maximize ? -1 : 1;
    p.m = 1;
    p.evaluate = [sign](const Vector &x, Vector &f, Matrix *J) {
        const double a = x[1] - x[0] * x[0], b = 1 - x[0];
        f[0] = sign * (100 * a * a + b * b);
        if (J)
            *J << sign * (-400 * x[0] * a - 2 * b), sign * 200 * a;
        return true;
    };
    return p;
}

// One equation in one unknown, with its derivative.
template <typename F, typename D>
FindProblem equation(F f, D d)
{
    FindProblem p;
    p.goal = Goal::Match;
    p.n = 1;
    p.m = 1;
    p.evaluate = [f, d](const Vector &x, Vector &r, Matrix *J) {
        r[0] = f(x[0]);
        if (J)
            (*J)(0, 0) = d(x[0]);
        return std::isfinite(r[0]);
    };
    return p;
}

// NIST StRD nonlinear regression, data set Misra1a (lower difficulty):
// y = b1 (1 - exp(-b2 x)); certified b1 = 2.3894212918E+02, b2 = 5.5015643181E-04,
// residual sum of squares 1.2455138894E-01.
inline const std::vector<double> &misraX()
{
    static const std::vector<double> x = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                                          378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
    return x;
}
inline const std::vector<double> &misraY()
{
    static const std::vector<double> y = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                                          44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
    return y;
}
constexpr double misraB1 = 2.3894212918E+02;
constexpr double misraB2 = 5.5015643181E-04;
constexpr double misraSS = 1.2455138894E-01;

// Match: the 14 residuals; Minimize: their sum of squares as one objective.
inline FindProblem misra1a(Goal goal)
{
    FindProblem p;
    p.goal = goal;
    p.n = 2;
    const auto &xs = misraX();
    const auto &ys = misraY();
    const int m = int(xs.size());
    p.m = goal == Goal::Match ? m : 1;
    p.evaluate = [goal, m, &xs, &ys](const Vector &b, Vector &f, Matrix *J) {
        Vector r(m);
        Matrix Jr(m, 2);
        for (int i = 0; i < m; ++i) {
            const double e = std::exp(-b[1] * xs[i]);
            r[i] = ys[i] - b[0] * (1 - e);
            Jr(i, 0) = -(1 - e);
            Jr(i, 1) = -b[0] * xs[i] * e;
        }
        if (goal == Goal::Match) {
            f = r;
            if (J)
                *J = Jr;
        } else {
            f[0] = r.squaredNorm();
            if (J)
                *J = 2 * r.transpose() * Jr;
        }
        return true;
    };
    return p;
}

// dy/dt = -y, y(0) = 1: y = exp(-t).
inline OdeProblem decay()
{
    OdeProblem p;
    p.n = 1;
    p.rhs = [](double, const Vector &y, Vector &d) {
        d[0] = -y[0];
        return true;
    };
    p.jacobian = [](double, const Vector &, Matrix &J) {
        J(0, 0) = -1;
        return true;
    };
    return p;
}

// x'' = -x as x' = v, v' = -x; energy (x^2 + v^2)/2, period 2 pi.
inline OdeProblem oscillator()
{
    OdeProblem p;
    p.n = 2;
    p.rhs = [](double, const Vector &y, Vector &d) {
        d << y[1], -y[0];
        return true;
    };
    p.jacobian = [](double, const Vector &, Matrix &J) {
        J << 0, 1, -1, 0;
        return true;
    };
    p.position = {true, false};
    return p;
}

// Robertson's stiff chemical kinetics: H. H. Robertson, "The solution of a set of
// reaction rate equations", in Numerical Analysis (J. Walsh, ed., 1966); reference
// values at t = 40 from E. Hairer and G. Wanner, Solving Ordinary Differential
// Equations II, section IV.1: y1 = 0.7158271, y2 = 9.185535e-6, y3 = 0.2841637.
inline OdeProblem robertson()
{
    OdeProblem p;
    p.n = 3;
    p.rhs = [](double, const Vector &y, Vector &d) {
        d << -0.04 * y[0] + 1e4 * y[1] * y[2], 0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] * y[1],
            3e7 * y[1] * y[1];
        return true;
    };
    p.jacobian = [](double, const Vector &y, Matrix &J) {
        J << -0.04, 1e4 * y[2], 1e4 * y[1], 0.04, -1e4 * y[2] - 6e7 * y[1], -1e4 * y[1], 0,
            6e7 * y[1], 0;
        return true;
    };
    return p;
}

} // namespace korvane::solvers::testing
