#pragma once
// Forward-mode automatic differentiation: a value with its gradient over the active
// directions (Find unknowns, Partial variables, integration sensitivities). An empty
// gradient is an exact zero, so plain runs pay nothing; gradients of different lengths
// combine as if the shorter one were padded with zeros.

// GCC 12 warns falsely about copies out of the inline buffer (a reading length it
// cannot bound); the library's copies are right.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#include <boost/container/small_vector.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korvane {

// Most programs differentiate along a few directions (the unknowns of one or two Finds),
// so a gradient that short lives inside the value and costs no allocation.
using Gradient = boost::container::small_vector<double, 4>;

struct Dual {
    double v = 0;
    Gradient g;

    Dual() = default;
    Dual(double value) : v(value) {}
    Dual(double value, Gradient grad) : v(value), g(std::move(grad)) {}

    static Dual seed(double value, std::size_t direction, std::size_t count)
    {
        Dual d(value);
        d.g.assign(count, 0.0);
        d.g[direction] = 1.0;
        return d;
    }
    double d(std::size_t i) const { return i < g.size() ? g[i] : 0.0; }
    bool constant() const { return g.empty(); }
};

namespace detail {
// r.g = a * x.g + b * y.g
inline Gradient combine(double a, const Gradient &x, double b, const Gradient &y)
{
    Gradient r(std::max(x.size(), y.size()), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        r[i] += a * x[i];
    for (std::size_t i = 0; i < y.size(); ++i)
        r[i] += b * y[i];
    return r;
}
inline Gradient scale(double a, const Gradient &x)
{
    Gradient r(x);
    for (double &e : r)
        e *= a;
    return r;
}
} // namespace detail

// A function of one argument with value f and derivative df at x.v.
inline Dual chain(const Dual &x, double f, double df)
{
    return x.g.empty() ? Dual(f) : Dual(f, detail::scale(df, x.g));
}

inline Dual operator+(const Dual &a, const Dual &b)
{
    if (a.g.empty() && b.g.empty())
        return Dual(a.v + b.v);
    return Dual(a.v + b.v, detail::combine(1, a.g, 1, b.g));
}
inline Dual operator-(const Dual &a, const Dual &b)
{
    if (a.g.empty() && b.g.empty())
        return Dual(a.v - b.v);
    return Dual(a.v - b.v, detail::combine(1, a.g, -1, b.g));
}
inline Dual operator-(const Dual &a) { return chain(a, -a.v, -1); }
inline Dual operator*(const Dual &a, const Dual &b)
{
    if (a.g.empty() && b.g.empty())
        return Dual(a.v * b.v);
    return Dual(a.v * b.v, detail::combine(b.v, a.g, a.v, b.g));
}
// The caller checks for a zero divisor.
inline Dual operator/(const Dual &a, const Dual &b)
{
    const double q = a.v / b.v;
    if (a.g.empty() && b.g.empty())
        return Dual(q);
    return Dual(q, detail::combine(1 / b.v, a.g, -q / b.v, b.g));
}

inline Dual pow(const Dual &a, const Dual &b)
{
    if (b.g.empty() && b.v == 2)
        return chain(a, a.v * a.v, 2 * a.v);
    const double f = std::pow(a.v, b.v);
    if (a.g.empty() && b.g.empty())
        return Dual(f);
    if (b.g.empty()) {
        // d(a^n) = n a^(n-1) da, also for a <= 0 with a whole n
        const double df = b.v == 0 ? 0.0 : b.v * std::pow(a.v, b.v - 1);
        return chain(a, f, df);
    }
    const double da = b.v == 0 ? 0.0 : b.v * std::pow(a.v, b.v - 1);
    const double db = a.v > 0 ? f * std::log(a.v) : 0.0;
    return Dual(f, detail::combine(da, a.g, db, b.g));
}

inline Dual sin(const Dual &x) { return chain(x, std::sin(x.v), std::cos(x.v)); }
inline Dual cos(const Dual &x) { return chain(x, std::cos(x.v), -std::sin(x.v)); }
inline Dual tan(const Dual &x)
{
    const double t = std::tan(x.v);
    return chain(x, t, 1 + t * t);
}
inline Dual exp(const Dual &x)
{
    const double e = std::exp(x.v);
    return chain(x, e, e);
}
inline Dual log(const Dual &x) { return chain(x, std::log(x.v), 1 / x.v); }
inline Dual log10(const Dual &x) { return chain(x, std::log10(x.v), 1 / (x.v * std::log(10.0))); }
inline Dual sqrt(const Dual &x)
{
    const double s = std::sqrt(x.v);
    return chain(x, s, s > 0 ? 0.5 / s : 0.0);
}
// abs, min and max take the derivative of the branch that holds at the point.
inline Dual abs(const Dual &x) { return chain(x, std::fabs(x.v), x.v < 0 ? -1.0 : 1.0); }
inline Dual asin(const Dual &x) { return chain(x, std::asin(x.v), 1 / std::sqrt(1 - x.v * x.v)); }
inline Dual acos(const Dual &x) { return chain(x, std::acos(x.v), -1 / std::sqrt(1 - x.v * x.v)); }
inline Dual atan(const Dual &x) { return chain(x, std::atan(x.v), 1 / (1 + x.v * x.v)); }
inline Dual atan2(const Dual &y, const Dual &x)
{
    const double r2 = x.v * x.v + y.v * y.v;
    const double f = std::atan2(y.v, x.v);
    if (y.g.empty() && x.g.empty())
        return Dual(f);
    return Dual(f, detail::combine(x.v / r2, y.g, -y.v / r2, x.g));
}
inline Dual sinh(const Dual &x) { return chain(x, std::sinh(x.v), std::cosh(x.v)); }
inline Dual cosh(const Dual &x) { return chain(x, std::cosh(x.v), std::sinh(x.v)); }
inline Dual tanh(const Dual &x)
{
    const double t = std::tanh(x.v);
    return chain(x, t, 1 - t * t);
}

} // namespace korvane
