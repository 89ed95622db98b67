// Each Initiate solver on problems it is made for, and on problems it must report as failed.
#include "Problems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace korvane::solvers::testing {
namespace {

struct Trace {
    OdeResult result;
    std::vector<double> times;
    std::vector<Vector> states;
};

Trace integrate(const char *solver, const OdeProblem &p, const Vector &y0, OdeOptions o)
{
    Trace run;
    auto s = makeOdeSolver(solver);
    EXPECT_TRUE(s) << solver;
    if (!s)
        return run;
    run.result = s->integrate(p, y0, o, [&](double t, const Vector &y) {
        run.times.push_back(t);
        run.states.push_back(y);
        return true;
    });
    return run;
}

OdeOptions span(double t0, double t1, double step)
{
    OdeOptions o;
    o.t0 = t0;
    o.t1 = t1;
    o.step = step;
    return o;
}

Vector vec1(double a) { return Vector::Constant(1, a); }
Vector vec2(double a, double b) { return (Vector(2) << a, b).finished(); }

TEST(OdeSolvers, NamesAreCaseInsensitiveAndUnknownNamesHaveNoSolver)
{
    EXPECT_EQ(makeOdeSolver("tavrun")->name(), "Tavrun");
    EXPECT_EQ(makeOdeSolver("STEPWICK")->name(), "Stepwick");
    for (const char *name : {"Velloc", "Wendrik", "Rundel"})
        EXPECT_EQ(makeOdeSolver(name)->name(), name);
    EXPECT_FALSE(makeOdeSolver("Euler"));
}

// Every solver, on a smooth problem it suits, reports t0, every Step, and t1 itself
// when the Step does not divide the interval, and agrees with the exact solution.
struct Smooth {
    const char *name;
    const char *solver;
    double tolerance;
};

void PrintTo(const Smooth &c, std::ostream *os) { *os << c.name; }

class OdeOutputs : public ::testing::TestWithParam<Smooth> {};

TEST_P(OdeOutputs, ObservesT0EveryStepAndT1)
{
    const Smooth &c = GetParam();
    OdeOptions o = span(0, 1, 0.3);
    const Trace run = integrate(c.solver, oscillator(), vec2(1, 0), o);
    ASSERT_TRUE(run.result.completed) << run.result.message;
    const std::vector<double> expected = {0, 0.3, 0.6, 0.9, 1.0};
    ASSERT_EQ(run.times.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(run.times[k], expected[k], 1e-15);
        EXPECT_NEAR(run.states[k][0], std::cos(expected[k]), c.tolerance) << "t = " << expected[k];
        EXPECT_NEAR(run.states[k][1], -std::sin(expected[k]), c.tolerance) << "t = " << expected[k];
    }
    EXPECT_EQ(run.result.tReached, 1.0);
    EXPECT_NEAR(run.result.y[0], std::cos(1.0), c.tolerance);
    EXPECT_GT(run.result.steps, 0);
    EXPECT_GT(run.result.rhsCalls, 0);
}

TEST_P(OdeOutputs, RunsBackwardWhenT1IsBeforeT0)
{
    const Smooth &c = GetParam();
    const Trace run = integrate(c.solver, oscillator(), vec2(std::cos(1.0), -std::sin(1.0)), span(1, 0, 0.05));
    ASSERT_TRUE(run.result.completed) << run.result.message;
    ASSERT_EQ(run.times.size(), 21u);
    EXPECT_EQ(run.times.back(), 0.0);
    EXPECT_NEAR(run.result.y[0], 1.0, c.tolerance);
    EXPECT_NEAR(run.result.y[1], 0.0, c.tolerance);
}

TEST_P(OdeOutputs, StopsWhenTheObserverAsks)
{
    const Smooth &c = GetParam();
    int seen = 0;
    const OdeResult r = makeOdeSolver(c.solver)->integrate(
        oscillator(), vec2(1, 0), span(0, 10, 0.1), [&](double, const Vector &) { return ++seen < 3; });
    EXPECT_TRUE(r.completed) << r.message; // asked for, not a failure
    EXPECT_EQ(seen, 3);
    EXPECT_NEAR(r.tReached, 0.2, 1e-12);
}

// A right-hand side that is undefined from t = 0.5 on must stop the run there with a
// message naming where, never loop or crash.
TEST_P(OdeOutputs, ReportsEquationsThatCannotBeEvaluated)
{
    const Smooth &c = GetParam();
    OdeProblem p = oscillator();
    p.rhs = [](double t, const Vector &y, Vector &d) {
        d << y[1], -y[0];
        return t < 0.5;
    };
    p.jacobian = nullptr;
    const Trace run = integrate(c.solver, p, vec2(1, 0), span(0, 1, 0.1));
    EXPECT_FALSE(run.result.completed);
    EXPECT_NE(run.result.message.find("could not be evaluated"), std::string::npos) << run.result.message;
    EXPECT_LE(run.result.tReached, 0.5);
    EXPECT_GE(run.result.tReached, 0.3);
    EXPECT_TRUE(run.result.y.allFinite());
}

TEST_P(OdeOutputs, StopsAtTheStepCapAndTheDeadline)
{
    const Smooth &c = GetParam();
    OdeOptions o = span(0, 100, 0.01);
    o.maxSteps = 50;
    Trace run = integrate(c.solver, oscillator(), vec2(1, 0), o);
    EXPECT_FALSE(run.result.completed);
    EXPECT_NE(run.result.message.find("step limit of 50"), std::string::npos) << run.result.message;
    EXPECT_LT(run.result.tReached, 100);

    o = span(0, 100, 0.01);
    o.deadline = secondsNow() - 1;
    run = integrate(c.solver, oscillator(), vec2(1, 0), o);
    EXPECT_FALSE(run.result.completed);
    EXPECT_NE(run.result.message.find("time limit"), std::string::npos) << run.result.message;
}

// y' = y^2, y(0) = 1 has y = 1/(1 - t), which ends at t = 1: every solver must stop
// near there with a reason, never hang or hand back numbers that are not numbers.
TEST_P(OdeOutputs, StopsAtASingularity)
{
    const Smooth &c = GetParam();
    OdeProblem p;
    p.n = 1;
    p.rhs = [](double, const Vector &y, Vector &d) {
        d[0] = y[0] * y[0];
        return true;
    };
    p.position = {true};
    const Trace run = integrate(c.solver, p, vec1(1), span(0, 2, 0.01));
    if (std::string(c.solver) == "Rundel") {
        EXPECT_FALSE(run.result.completed); // not mechanics: refused
        return;
    }
    EXPECT_FALSE(run.result.completed);
    EXPECT_FALSE(run.result.message.empty());
    EXPECT_LE(run.result.tReached, 1.1) << run.result.message;
    EXPECT_GE(run.result.tReached, 0.9) << run.result.message;
    EXPECT_TRUE(run.result.y.allFinite());
    for (const Vector &y : run.states)
        EXPECT_TRUE(y.allFinite());
}

// y' = 1/(1 - t), y = -log(1 - t): the values stay moderate and the equations are
// defined up to t = 1 itself, so an adaptive solver would shrink its steps towards it
// without end; it must notice that they no longer move t.
TEST_P(OdeOutputs, StopsWhereTheStepsVanish)
{
    const Smooth &c = GetParam();
    OdeProblem p;
    p.n = 1;
    p.rhs = [](double t, const Vector &, Vector &d) {
        d[0] = 1 / (1 - t);
        return t != 1;
    };
    const Trace run = integrate(c.solver, p, vec1(0), span(0, 2, 0.01));
    EXPECT_FALSE(run.result.completed);
    EXPECT_FALSE(run.result.message.empty());
    EXPECT_LT(run.result.steps, 100000) << run.result.message;
    EXPECT_LE(run.result.tReached, 1.0);
}

TEST_P(OdeOutputs, RefusesABadRequest)
{
    const Smooth &c = GetParam();
    Trace run = integrate(c.solver, oscillator(), vec2(1, 0), span(0, 1, 0));
    EXPECT_FALSE(run.result.completed);
    EXPECT_NE(run.result.message.find("Step"), std::string::npos) << run.result.message;
    run = integrate(c.solver, oscillator(), vec1(1), span(0, 1, 0.1));
    EXPECT_FALSE(run.result.completed);
    EXPECT_TRUE(run.times.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, OdeOutputs,
                         ::testing::Values(Smooth{"Tavrun", "Tavrun", 1e-4},
                                           Smooth{"Stepwick", "Stepwick", 1e-8},
                                           Smooth{"Velloc", "Velloc", 1e-6},
                                           Smooth{"Wendrik", "Wendrik", 1e-3},
                                           Smooth{"Rundel", "Rundel", 2e-2}),
                         [](const auto &info) { return std::string(info.param.name); });

// Classical fourth order: halving the step divides the error by about 2^4.
TEST(Tavrun, IsOfFourthOrder)
{
    auto errorWith = [](double h) {
        const Trace run = integrate("Tavrun", decay(), vec1(1), span(0, 1, h));
        EXPECT_TRUE(run.result.completed);
        return std::abs(run.result.y[0] - std::exp(-1.0));
    };
    const double ratio = errorWith(0.1) / errorWith(0.05);
    EXPECT_GT(ratio, 14);
    EXPECT_LT(ratio, 18);
}

// A sharp pulse: the adaptive pair keeps its error small with steps where needed, and
// the output points stay on the Step grid.
TEST(Stepwick, FollowsASharpPulseWithinTolerance)
{
    // y' = -2 a (t - 1) exp(-a (t - 1)^2): y = exp(-a (t - 1)^2) for a = 400.
    OdeProblem p;
    p.n = 1;
    p.rhs = [](double t, const Vector &, Vector &d) {
        d[0] = -800 * (t - 1) * std::exp(-400 * (t - 1) * (t - 1));
        return true;
    };
    OdeOptions o = span(0, 2, 0.5);
    o.relTol = 1e-10;
    o.absTol = 1e-12;
    const Trace run = integrate("Stepwick", p, vec1(std::exp(-400.0)), o);
    ASSERT_TRUE(run.result.completed) << run.result.message;
    ASSERT_EQ(run.times.size(), 5u);
    EXPECT_NEAR(run.states[2][0], 1.0, 1e-8); // the peak at t = 1
    EXPECT_NEAR(run.result.y[0], std::exp(-400.0), 1e-8);
    EXPECT_GT(run.result.steps, 8); // more steps than output points: it refined
}

// Robertson's kinetics to t = 40 against the reference values of Hairer and Wanner.
// The explicit method needs a step below its stability limit (about 2.8 / 1e4 here) and
// blows up above it; the BDF method gets there in a small fraction of the steps.
TEST(Velloc, SolvesStiffKineticsInFarFewerStepsThanTavrun)
{
    const Vector y0 = (Vector(3) << 1, 0, 0).finished();
    OdeOptions o = span(0, 40, 1);
    o.relTol = 1e-8;
    o.absTol = 1e-14;
    const Trace velloc = integrate("Velloc", robertson(), y0, o);
    ASSERT_TRUE(velloc.result.completed) << velloc.result.message;
    EXPECT_NEAR(velloc.result.y[0], 0.7158271, 2e-6);
    EXPECT_NEAR(velloc.result.y[1], 9.185535e-6, 2e-10);
    EXPECT_NEAR(velloc.result.y[2], 0.2841637, 2e-6);
    EXPECT_NEAR(velloc.result.y.sum(), 1.0, 1e-9);
    EXPECT_GT(velloc.result.jacobianCalls, 0);

    const Trace unstable = integrate("Tavrun", robertson(), y0, span(0, 40, 1e-3));
    EXPECT_FALSE(unstable.result.completed);

    const Trace tavrun = integrate("Tavrun", robertson(), y0, span(0, 40, 2e-4));
    ASSERT_TRUE(tavrun.result.completed) << tavrun.result.message;
    EXPECT_NEAR(tavrun.result.y[0], 0.7158271, 2e-6);
    EXPECT_LT(velloc.result.steps * 100, tavrun.result.steps)
        << velloc.result.steps << " against " << tavrun.result.steps;
}

// Fifth order with two calls of the equations per step once started.
TEST(Wendrik, IsOfFifthOrderAndCheapPerStep)
{
    auto run = [](double h) {
        const Trace trace = integrate("Wendrik", decay(), vec1(1), span(0, 2, h));
        EXPECT_TRUE(trace.result.completed);
        return trace.result;
    };
    const OdeResult coarse = run(0.1), fine = run(0.05);
    const double ratio = std::abs(coarse.y[0] - std::exp(-2.0)) / std::abs(fine.y[0] - std::exp(-2.0));
    EXPECT_GT(ratio, 25);
    EXPECT_LT(ratio, 40);
    EXPECT_EQ(fine.steps, 40);
    EXPECT_LE(fine.rhsCalls, 2 * fine.steps + 4 * 4);
}

double oscillatorEnergy(const Vector &y) { return 0.5 * (y[0] * y[0] + y[1] * y[1]); }

// The energy of x'' = -x over 100 periods stays within 1e-6 of its start.
TEST(Rundel, KeepsTheEnergyOfAnOscillatorOverAHundredPeriods)
{
    double worst = 0;
    const double e0 = 0.5;
    const OdeResult r = makeOdeSolver("Rundel")->integrate(
        oscillator(), vec2(1, 0), span(0, 200 * M_PI, 1e-3),
        [&](double, const Vector &y) {
            worst = std::max(worst, std::abs(oscillatorEnergy(y) - e0));
            return true;
        });
    ASSERT_TRUE(r.completed) << r.message;
    EXPECT_LT(worst, 1e-6);
    EXPECT_NEAR(r.y[0], 1.0, 1e-3); // back where it started after whole periods
    EXPECT_LE(r.rhsCalls, 2 * r.steps + 1);
}

// The hard spring x'' = -x - x^3 with a coarse step: the leapfrog's energy error stays
// bounded while the explicit fourth-order method at the same step drifts away.
TEST(Rundel, EnergyErrorStaysBoundedWhereRungeKuttaDrifts)
{
    OdeProblem p;
    p.n = 2;
    p.rhs = [](double, const Vector &y, Vector &d) {
        d << y[1], -y[0] - y[0] * y[0] * y[0];
        return true;
    };
    p.position = {true, false};
    auto energy = [](const Vector &y) { return 0.5 * y[1] * y[1] + 0.5 * y[0] * y[0] + 0.25 * std::pow(y[0], 4); };
    const Vector y0 = vec2(1.5, 0);
    const OdeOptions o = span(0, 2000, 0.1);
    const Trace rundel = integrate("Rundel", p, y0, o);
    const Trace tavrun = integrate("Tavrun", p, y0, o);
    ASSERT_TRUE(rundel.result.completed && tavrun.result.completed);
    const double e0 = energy(y0);
    EXPECT_LT(std::abs(energy(rundel.result.y) - e0) / e0, 2e-2);
    EXPECT_GT(std::abs(energy(tavrun.result.y) - e0), 5 * std::abs(energy(rundel.result.y) - e0));
}

TEST(Rundel, RefusesEquationsNotInPositionVelocityForm)
{
    const Trace trace = integrate("Rundel", decay(), vec1(1), span(0, 1, 0.1));
    EXPECT_FALSE(trace.result.completed);
    EXPECT_NE(trace.result.message.find("positions and velocities"), std::string::npos) << trace.result.message;
    EXPECT_TRUE(trace.times.empty());
    EXPECT_EQ(trace.result.rhsCalls, 0);
}

} // namespace
} // namespace korvane::solvers::testing
