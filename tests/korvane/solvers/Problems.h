#pragma once
// Test problems with known answers, shared by the solver tests.

#include "korvane/solvers/Solvers.h"

#include <chrono>
#include <functional>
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

// NIST StRD nonlinear regression, data set BoxBOD (higher difficulty): the same model
// as Misra1a on six points; certified b1 = 2.1380940889E+02, b2 = 5.4723748542E-01.
inline FindProblem boxBod()
{
    FindProblem p;
    p.goal = Goal::Minimize;
    p.n = 2;
    p.m = 1;
    p.evaluate = [](const Vector &b, Vector &f, Matrix *J) {
        static const double xs[] = {1, 2, 3, 5, 7, 10};
        static const double ys[] = {109, 149, 149, 191, 213, 224};
        f[0] = 0;
        Vector g = Vector::Zero(2);
        for (int i = 0; i < 6; ++i) {
            const double e = std::exp(-b[1] * xs[i]);
            const double r = ys[i] - b[0] * (1 - e);
            f[0] += r * r;
            g[0] += -2 * r * (1 - e);
            g[1] += -2 * r * b[0] * xs[i] * e;
        }
        if (J)
            *J = g.transpose();
        return std::isfinite(f[0]);
    };
    return p;
}
constexpr double boxBodB1 = 2.1380940889E+02;
constexpr double boxBodB2 = 5.4723748542E-01;

// The extended Rosenbrock function in n unknowns, minimum 0 at (1, ..., 1): J. J. More,
// B. S. Garbow and K. E. Hillstrom, "Testing unconstrained optimization software",
// ACM Transactions on Mathematical Software 7 (1981), problem 21.
inline FindProblem extendedRosenbrock(int n)
{
    FindProblem p;
    p.goal = Goal::Minimize;
    p.n = n;
    p.m = 1;
    p.evaluate = [n](const Vector &x, Vector &f, Matrix *J) {
        f[0] = 0;
        Vector g = Vector::Zero(n);
        for (int i = 0; i + 1 < n; i += 2) {
            const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
            f[0] += 100 * a * a + b * b;
            g[i] += -400 * x[i] * a - 2 * b;
            g[i + 1] += 200 * a;
        }
        if (J)
            *J = g.transpose();
        return true;
    };
    return p;
}

// Minimise f subject to inequalities c(x) >= 0 and equalities e(x) = 0, all given
// with their gradients.
struct Constrained {
    std::function<double(const Vector &, Vector &)> f;
    std::vector<std::function<double(const Vector &, Vector &)>> equalities, inequalities;
};

inline FindProblem constrainedProblem(int n, const Constrained &c)
{
    FindProblem p;
    p.goal = Goal::Minimize;
    p.n = n;
    p.m = 1;
    p.evaluate = [c, n](const Vector &x, Vector &f, Matrix *J) {
        Vector g = Vector::Zero(n);
        f[0] = c.f(x, g);
        if (J)
            *J = g.transpose();
        return true;
    };
    p.equalities = int(c.equalities.size());
    p.inequalities = int(c.inequalities.size());
    p.constraints = [c, n](const Vector &x, Vector &v, Matrix *J) {
        int k = 0;
        for (const auto *list : {&c.equalities, &c.inequalities})
            for (const auto &e : *list) {
                Vector g = Vector::Zero(n);
                v[k] = e(x, g);
                if (J)
                    J->row(k) = g.transpose();
                ++k;
            }
        return true;
    };
    return p;
}

// The closest point of the unit disc to (2, 1) is (2, 1)/sqrt(5), on its edge.
inline FindProblem closestPointOfDisc()
{
    Constrained c;
    c.f = [](const Vector &x, Vector &g) {
        g << 2 * (x[0] - 2), 2 * (x[1] - 1);
        return (x[0] - 2) * (x[0] - 2) + (x[1] - 1) * (x[1] - 1);
    };
    c.inequalities.push_back([](const Vector &x, Vector &g) {
        g = -2 * x;
        return 1 - x.squaredNorm();
    });
    return constrainedProblem(2, c);
}

// x^2 + 2 y^2 + 3 z^2 on the plane x + y + z = 1: by Lagrange's multiplier rule
// 2x = 4y = 6z, so (x, y, z) = (6, 3, 2)/11.
inline FindProblem weightedSquaresOnAPlane()
{
    Constrained c;
    c.f = [](const Vector &x, Vector &g) {
        g << 2 * x[0], 4 * x[1], 6 * x[2];
        return x[0] * x[0] + 2 * x[1] * x[1] + 3 * x[2] * x[2];
    };
    c.equalities.push_back([](const Vector &x, Vector &g) {
        g.setOnes();
        return x.sum() - 1;
    });
    return constrainedProblem(3, c);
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
