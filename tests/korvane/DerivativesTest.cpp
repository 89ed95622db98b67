// Exact derivatives: Partial against the derivative worked out by hand, through plain
// expressions, an integration (sensitivities carried along) and an inner Find (implicit
// derivative at its answer).

#include "PlainSolvers.h"
#include "korvane/Checker.h"
#include "korvane/Parser.h"
#include "korvane/Runtime.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Runs source and returns the value of d.
double runFor(const std::string &source, const std::string &name, bool realSolvers = false)
{
    // Parse and check share one Diagnostics; any message fails the test with the first one, and
    // NaN is returned so the caller's EXPECT_NEAR fails as well.
    korvane::Diagnostics diag;
    korvane::CheckedProgram prog;
    prog.program = korvane::parse(source, diag);
    korvane::check(prog, diag);
    EXPECT_TRUE(diag.empty()) << (diag.empty() ? "" : diag.items().front().message);
    if (!diag.empty())
        return NAN;
    korvane::Output out;
    korvane::RunOptions opts;
    opts.fileName = "d.kv";
    // Every call in this file uses the default false, so these runs use the plain test solvers and
    // not the shipped ones.
    if (realSolvers) {
        opts.findSolver = korvane::solvers::makeFindSolver;
        opts.odeSolver = korvane::solvers::makeOdeSolver;
    } else {
        opts.findSolver = korvane::testing::plainFind;
        opts.odeSolver = korvane::testing::plainOde;
    }
    korvane::Runtime rt(prog, out, opts);
    // A RunError becomes a test failure naming its line and message, and NaN is returned, so a run
    // that stops early never passes.
    try {
        rt.run();
    } catch (const korvane::RunError &e) {
        ADD_FAILURE() << e.line << ": " << e.message;
        return NAN;
    }
    // The value is read from the runtime after run() returns, by the name given, not always d.
    return rt.value(name);
}

// expr becomes the Model's f written in x; df is the derivative of f worked out by hand, evaluated
// at x.
struct Case {
    const char *name;
    const char *expr;
    double x;
    std::function<double(double)> df;
};

class PartialOfExpression : public ::testing::TestWithParam<Case> {};

TEST_P(PartialOfExpression, MatchesTheAnalyticDerivative)
{
    const Case &c = GetParam();
    // std::to_string prints six decimals, so 1.3 goes into the source as 1.300000; the one-decimal
    // points in the table pass through exactly.
    const std::string src = "Global all\nProblem P\n  x = " + std::to_string(c.x) +
                            "\n  d = Partial(f, x) In M\nEnd Problem\nModel M\n  f = " + c.expr + "\nEnd Model\n";
    const double want = c.df(c.x);
    // The tolerance is 1e-12 when |want| is 1 or less and relative above that; at the Polynomial
    // point, want = 12(2.197) - 5.2 + 1 = 22.164, giving about 2.2e-11.
    EXPECT_NEAR(runFor(src, "d"), want, 1e-12 * std::max(1.0, std::fabs(want))) << c.expr;
}

// AbsMinMax at 0.5: abs(x - 2) has slope -1, min(x, 1) is x with slope 1 times max(x^2, 3) = 3,
// and max's own slope is 0 there, so the total is 2. ThroughABranch at -1.5 wants 2x = -3.
INSTANTIATE_TEST_SUITE_P(
    Table, PartialOfExpression,
    ::testing::Values(
        Case{"Polynomial", "3*x**4 - 2*x**2 + x - 7", 1.3, [](double x) { return 12 * x * x * x - 4 * x + 1; }},
        Case{"Quotient", "(x + 1)/(x**2 + 1)", 0.7,
             [](double x) { return ((x * x + 1) - (x + 1) * 2 * x) / ((x * x + 1) * (x * x + 1)); }},
        Case{"Trigonometric", "sin(x)*cos(2*x) + tan(x)", 0.4,
             [](double x) { return std::cos(x) * std::cos(2 * x) - 2 * std::sin(x) * std::sin(2 * x) + 1 / (std::cos(x) * std::cos(x)); }},
        Case{"ExpAndLogs", "exp(-x**2)*log(x) + log10(x)", 1.7,
             [](double x) { return -2 * x * std::exp(-x * x) * std::log(x) + std::exp(-x * x) / x + 1 / (x * std::log(10.0)); }},
        Case{"SqrtAndPowerOfX", "sqrt(1 + x**2) + x**x", 1.2,
             [](double x) { return x / std::sqrt(1 + x * x) + std::pow(x, x) * (std::log(x) + 1); }},
        Case{"Hyperbolic", "sinh(x) + cosh(2*x)*tanh(x)", 0.3,
             [](double x) { return std::cosh(x) + 2 * std::sinh(2 * x) * std::tanh(x) + std::cosh(2 * x) * (1 - std::tanh(x) * std::tanh(x)); }},
        Case{"Inverse", "atan(x) + atan2(x, 2) + asin(x/2) + acos(x/3)", 0.5,
             [](double x) { return 1 / (1 + x * x) + 2 / (4 + x * x) + 0.5 / std::sqrt(1 - x * x / 4) - (1.0 / 3) / std::sqrt(1 - x * x / 9); }},
        Case{"AbsMinMax", "abs(x - 2) + min(x, 1)*max(x**2, 3)", 0.5,
             [](double) { return -1.0 + 3.0; }},
        Case{"ThroughABranch", "x**2", -1.5, [](double x) { return 2 * x; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Derivatives, FollowAssignmentsLoopsAndArrays)
{
    const char *src = "Global all\nProblem P\n  Array a(4)\n  k = 0.8\n  d = Partial(s, k) In M\nEnd Problem\n"
                      "Model M\n  s = 0\n  Do i = 1, 4\n    a(i) = k**i\n    If a(i) > 0.5 Then\n      s = s + a(i)\n"
                      "    Else\n      s = s - a(i)\n    End If\n  End Do\nEnd Model\n";
    // 0.8, 0.64 count up; 0.512 up; 0.4096 down: s = k + k^2 + k^3 - k^4
    const double k = 0.8;
    // Each branch taken sets the sign of its term: 1 + 1.6 + 1.92 - 2.048 = 2.472.
    EXPECT_NEAR(runFor(src, "d"), 1 + 2 * k + 3 * k * k - 4 * k * k * k, 1e-13);
}

// y' = -k y, y(0) = 1: y(1) = exp(-k), dy(1)/dk = -exp(-k). The sensitivity rides
// along the integration, so the derivative is as exact as the integration itself.
TEST(Derivatives, ThroughAnIntegration)
{
    const char *src = "Global all\nProblem P\n  k = 0.7\n  d = Partial(yEnd, k) In Run\nEnd Problem\n"
                      "Model Run\n  y = 1 ; t = 0\n  Initiate Tavrun For Decay Equations y Of t Step 0.001 To 1\n"
                      "  yEnd = y\nEnd Model\nModel Decay\n  Equations\n    y' = -k*y\n  End Equations\nEnd Model\n";
    // -exp(-0.7) is about -0.4966; with 1000 steps of 0.001 the tolerance of 1e-11 also bounds the
    // integration error of the sensitivity.
    EXPECT_NEAR(runFor(src, "d"), -std::exp(-0.7), 1e-11);
}

// x^3 = a solved by an inner Find: dx/da = 1/(3 x^2).
TEST(Derivatives, ThroughAnInnerFind)
{
    // Find starts from x = 1 and drives r = x^3 - a to zero, so at a = 2 the answer is the cube
    // root of 2.
    const char *src = "Global all\nProblem P\n  a = 2 ; x = 1\n  d = Partial(x, a) In Outer\nEnd Problem\n"
                      "Model Outer\n  Find x In Inner By Ambrel To Match r\nEnd Model\n"
                      "Model Inner\n  r = x**3 - a\nEnd Model\n";
    const double x = std::cbrt(2.0);
    // x^2 is about 1.5874, so dx/da is about 1/4.762, roughly 0.2100.
    EXPECT_NEAR(runFor(src, "d"), 1 / (3 * x * x), 1e-10);
}

} // namespace
