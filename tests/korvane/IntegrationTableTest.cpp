// Integrations as users write them, each against a closed form or a reference computed
// once at tight tolerance outside this program: adaptive solvers take as many internal
// steps as their tolerance needs between stored steps, the stiff solver starts on a stiff
// transient, and the leapfrog keeps its order when the force depends on the velocity.

#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

korvane::RunOutcome integrate(const std::string &solver, const std::string &init, const std::string &states,
                              const std::string &step, const std::string &to, const std::string &equations)
{
    korvane::RunSettings s;
    s.programPath = "ode.kv";
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    return korvane::runProgram("Global all\nProblem P\n  " + init + "\n  t = 0\n  Initiate " + solver + " For F Equations " +
                                   states + " Of t Step " + step + " To " + to +
                                   "\nEnd Problem\nModel F\n  Equations\n" + equations + "  End Equations\nEnd Model\n",
                               s);
}

struct Case {
    const char *name;
    const char *solver;
    const char *init;
    const char *states;
    const char *step;
    const char *to;
    const char *equations;
    const char *value;
    double expected;
    double tolerance;
};

class Integrations : public ::testing::TestWithParam<Case> {};

TEST_P(Integrations, ReachTheEndAndAgreeWithTheReference)
{
    const Case &c = GetParam();
    const korvane::RunOutcome o = integrate(c.solver, c.init, c.states, c.step, c.to, c.equations);
    ASSERT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
    ASSERT_TRUE(o.values.count(c.value)) << o.text;
    EXPECT_NEAR(o.values.at(c.value), c.expected, c.tolerance) << o.text;
}

// The chemistry: y1 -> y2 at 0.1, 2 y2 -> y2 + y3 at 5e7, y2 + y3 -> y1 + y3 at 2e4.
const char *const kChemistry = "    a' = -0.1*a + 2e4*b*c\n"
                               "    b' = 0.1*a - 2e4*b*c - 5e7*b**2\n"
                               "    c' = 5e7*b**2\n";
const char *const kChemistryStart = "a = 1 ; b = 0 ; c = 0";

// References. Closed forms: y' = cos(w t), y(0) = 0 is sin(w t)/w; y' = -k (y - cos t),
// y(0) = 0 is k (k cos t + sin t)/(k^2 + 1) - k^2 e^(-k t)/(k^2 + 1); x'' + 0.2 x' + 4 x = 0,
// x(0) = 1, x'(0) = 0 is e^(-t/10) (cos w t + sin(w t)/(10 w)) with w = sqrt(3.99).
// The chemistry at t = 20 and 40: three-stage Radau IIA (order 5) in double precision with
// steps from 1e-6 growing to 0.05, written for this table; halving every step moves the
// values below 2e-15, and a + b + c stays 1 to 2e-15.
INSTANTIATE_TEST_SUITE_P(
    Table, Integrations,
    ::testing::Values(
        Case{"StepwickCos10CoarseStep", "Stepwick", "y = 0", "y", "1", "20", "    y' = cos(10*t)\n", "y",
             -0.087329729721399463, 1e-7},
        Case{"StepwickCos50Step02", "Stepwick", "y = 0", "y", "0.2", "20", "    y' = cos(50*t)\n", "y",
             0.016537590810640049, 1e-7},
        Case{"StepwickCos50Step2", "Stepwick", "y = 0", "y", "2", "20", "    y' = cos(50*t)\n", "y",
             0.016537590810640049, 1e-7},
        Case{"VellocCos50Step5", "Velloc", "y = 0", "y", "5", "20", "    y' = cos(50*t)\n", "y",
             0.016537590810640049, 1e-6},
        Case{"VellocChemistryStep10", "Velloc", kChemistryStart, "a, b, c", "10", "20", kChemistry, "a",
             6.898301516768055e-01, 1e-7},
        Case{"VellocChemistryStep20", "Velloc", kChemistryStart, "a, b, c", "20", "40", kChemistry, "a",
             6.135071330522511e-01, 1e-7},
        Case{"VellocChemistryStep20Product", "Velloc", kChemistryStart, "a, b, c", "20", "40", kChemistry, "c",
             3.864853002849586e-01, 1e-7},
        Case{"VellocChemistryStep1", "Velloc", kChemistryStart, "a, b, c", "1", "40", kChemistry, "b",
             7.566662788505297e-06, 1e-11},
        Case{"VellocStiffStartK1e3", "Velloc", "y = 0", "y", "0.01", "1", "    y' = -1000*(y - cos(t))\n", "y",
             0.5411432357097119, 1e-7},
        Case{"VellocStiffStartK1e4", "Velloc", "y = 0", "y", "0.001", "1", "    y' = -1e4*(y - cos(t))\n", "y",
             0.540386447562756, 1e-7},
        Case{"VellocStiffStartK1e4CoarseStep", "Velloc", "y = 0", "y", "0.1", "1", "    y' = -1e4*(y - cos(t))\n", "y",
             0.540386447562756, 1e-7},
        Case{"StepwickStiffStartK1e3", "Stepwick", "y = 0", "y", "0.01", "1", "    y' = -1000*(y - cos(t))\n", "y",
             0.5411432357097119, 1e-7},
        Case{"RundelDampedStep001", "Rundel", "x = 1 ; v = 0", "x, v", "0.01", "10",
             "    x' = v\n    v' = -4*x - 0.2*v\n", "x", 0.17509922318185753, 1e-3}),
    [](const auto &info) { return std::string(info.param.name); });

double rundelError(const char *step)
{
    const korvane::RunOutcome o = integrate("Rundel", "x = 1 ; v = 0", "x, v", step, "10", "    x' = v\n    v' = -4*x - 0.2*v\n");
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
    return std::abs(o.values.at("x") - 0.17509922318185753);
}

// Halving the step quarters the error of a second-order method, with friction as without.
TEST(Integrations, RundelKeepsItsOrderWhenTheForceDependsOnTheVelocity)
{
    const double coarse = rundelError("0.02"), fine = rundelError("0.01");
    EXPECT_GT(coarse / fine, 3.5) << coarse << " " << fine;
    EXPECT_LT(coarse / fine, 4.5) << coarse << " " << fine;
}

} // namespace
