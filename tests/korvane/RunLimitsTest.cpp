// A run that cannot go on names the statement; a run that cannot converge says so and
// shows where it stopped; no run goes on forever.

#include "PlainSolvers.h"
#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

korvane::RunOutcome runText(const std::string &body, double maxSeconds = 30, double maxOutputMB = 64)
{
    korvane::RunSettings s;
    s.programPath = "lim.kv";
    s.maxSeconds = maxSeconds;
    s.maxOutputMB = maxOutputMB;
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    return korvane::runProgram("Global all\nProblem P\n" + body + "End Problem\n"
                               "Model M\n  r = x**2 + 1\nEnd Model\n"
                               "Model Blow\n  Equations\n    y' = y**2\n  End Equations\nEnd Model\n",
                               s);
}

struct Stop {
    const char *name;
    const char *body;
    const char *error;
};

class RunStops : public ::testing::TestWithParam<Stop> {};

TEST_P(RunStops, NamesTheStatement)
{
    const korvane::RunOutcome o = runText(GetParam().body);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::RunError) << o.text;
    ASSERT_EQ(o.errors.size(), 1u) << o.text;
    EXPECT_EQ(o.errors[0], GetParam().error);
    EXPECT_NE(o.text.find("\r\n" + std::string(GetParam().error) + "\r\n"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find(" Run of P stopped by the error above.\r\n"), std::string::npos) << o.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunStops,
    ::testing::Values(
        Stop{"DivisionByZero", "  a = 0\n  b = 1/a\n", "lim.kv(4): division by zero"},
        Stop{"SquareRootOfNegative", "  a = -4\n  b = 2*sqrt(a)\n", "lim.kv(4): square root of -4 in sqrt(...)"},
        Stop{"Overflow", "  a = exp(1000)\n", "lim.kv(3): the value of a is infinite"},
        Stop{"NoValueYet", "  b = c + 1\n", "lim.kv(3): 'c' has no value yet"},
        Stop{"IndexOutside", "  Array u(3)\n  u(4) = 1\n", "lim.kv(4): index 4 is outside u(1..3)"},
        Stop{"IndexNotWhole", "  Array u(3)\n  b = u(1.5)\n", "lim.kv(4): the index of u is not a whole number: 1.5"},
        Stop{"DataCount", "  Array u(3)\n  Data u / 1, 2 /\n", "lim.kv(4): Data gives 2 values for u(3)"},
        Stop{"NoFirstGuess", "  Find x In M By Ambrel To Match r\n",
             "lim.kv(3): the unknown x needs a first guess before the Find"},
        Stop{"IntegrationBlowsUp", "  y = 1 ; t = 0\n  Initiate Tavrun For Blow Equations y Of t Step 0.01 To 2\n",
             "lim.kv(11): the value of y' is infinite at t = 1.02"},
        // One step cap: what the solvers stop at while running is what is refused up front.
        Stop{"StepCapUpFront", "  y = 1 ; t = 0\n  Initiate Stepwick For Blow Equations y Of t Step 2.1e-6 To 100\n",
             "lim.kv(4): Step 2.1E-06 would need 47619048 steps, more than the step limit of 10000000 of an Initiate"},
        Stop{"StepCapJustOver", "  y = 1 ; t = 0\n  Initiate Tavrun For Blow Equations y Of t Step 1e-7 To 1.0000001\n",
             "lim.kv(4): Step 1E-07 would need 10000001 steps, more than the step limit of 10000000 of an Initiate"},
        Stop{"StepBackwards", "  y = 1 ; t = 1\n  Initiate Tavrun For Blow Equations y Of t Step 0.01 To 0\n",
             "lim.kv(4): To (0) lies before the start t = 1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunLimits, AFindThatCannotConvergeSaysSoAndShowsWhereItStopped)
{
    const korvane::RunOutcome o = runText("  x = 3\n  Find x In M By Ambrel To Match r\n  Print \"x =\", x\n");
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::NotConverged) << o.text;
    EXPECT_NE(o.text.find(" Ambrel did not converge: stopped after "), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("   where it stopped:\r\n   x          = "), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("\r\n x = "), std::string::npos) << o.text;   // the run goes on
    EXPECT_NE(o.text.find(" End of P; a Find did not converge (see above).\r\n"), std::string::npos) << o.text;
}

TEST(RunLimits, MaxSecondsEndsALongRunCleanly)
{
    const auto start = std::chrono::steady_clock::now();
    const korvane::RunOutcome o = runText("  s = 0\n  Do i = 1, 900000000\n    s = s + i\n  End Do\n", 0.3);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::RunError) << o.text;
    ASSERT_EQ(o.errors.size(), 1u);
    EXPECT_EQ(o.errors[0], "lim.kv(5): the run took longer than 0.3 seconds (--max-seconds) and was stopped");
    EXPECT_LT(took, 20);
}

// Finds nested `depth` deep, each level's residual depending on the answer of the next,
// every one starting far out: the work grows as about fourteen to the depth (six deep
// takes some 17 s unlimited).
std::string nestedFinds(int depth)
{
    std::string body = "  x1 = 100\n  Find x1 In M1 By Ambrel To Match r1\nEnd Problem\n";
    for (int i = 1; i <= depth; ++i) {
        const std::string k = std::to_string(i), next = std::to_string(i + 1);
        body += "Model M" + k + "\n";
        if (i < depth)
            body += "  x" + next + " = 100\n  Find x" + next + " In M" + next + " By Ambrel To Match r" + next + "\n" +
                    "  r" + k + " = x" + k + "**2 - 2 - 0.001*x" + next + "\n";
        else
            body += "  r" + k + " = x" + k + "**2 - 2\n";
        body += "End Model\n";
    }
    return body;
}

korvane::RunOutcome runWhole(const std::string &text, double maxSeconds, double maxOutputMB = 64)
{
    korvane::RunSettings s;
    s.programPath = "lim.kv";
    s.maxSeconds = maxSeconds;
    s.maxOutputMB = maxOutputMB;
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    return korvane::runProgram(text, s);
}

bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Inner Finds take a failed Model run as a point to back off from; the time limit is no
// such failure, however deep it is met. (The bound on the wall time only catches a run
// that ignores its limit; it is far above the limit so that a busy machine passes.)
class NestedFindsUnderTheTimeLimit : public ::testing::TestWithParam<int> {};

TEST_P(NestedFindsUnderTheTimeLimit, StopAtTheLimitAndSaySo)
{
    const auto start = std::chrono::steady_clock::now();
    const korvane::RunOutcome o = runWhole("Global all\nProblem P\n" + nestedFinds(GetParam()), 0.5);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::RunError) << o.text;
    ASSERT_EQ(o.errors.size(), 1u) << o.text;
    EXPECT_TRUE(endsWith(o.errors[0], ": the run took longer than 0.5 seconds (--max-seconds) and was stopped")) << o.errors[0];
    EXPECT_LT(took, 20);
}

INSTANTIATE_TEST_SUITE_P(Depths, NestedFindsUnderTheTimeLimit, ::testing::Values(6, 12, 20, 60));

// An integration inside a Find inside a Find: the solver's own deadline is the run's.
TEST(RunLimits, TheTimeLimitHoldsInAnIntegrationUnderNestedFinds)
{
    const korvane::RunOutcome o = runWhole("Global all\nProblem P\n  k = 1\n  Find k In Outer By Ambrel To Match e\n"
                                           "End Problem\nModel Outer\n  c = 1\n  Find c In Inner By Corvend To Match f\n"
                                           "  e = k - c\nEnd Model\nModel Inner\n  y = 1 ; t = 0\n"
                                           "  Initiate Stepwick For Fast Equations y Of t Step 1e-6 To 9\n  f = c - y\n"
                                           "End Model\nModel Fast\n  Equations\n    y' = -y*k\n  End Equations\nEnd Model\n",
                                           0.5);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::RunError) << o.text;
    ASSERT_EQ(o.errors.size(), 1u) << o.text;
    EXPECT_TRUE(endsWith(o.errors[0], ": the run took longer than 0.5 seconds (--max-seconds) and was stopped")) << o.errors[0];
}

// The printed output has a limit: the run stops where it passes it, with the limit named,
// from a loop of Print lines and from a Print in the equations of an integration.
TEST(RunLimits, TheOutputStopsAtItsLimit)
{
    struct {
        const char *body;
        const char *error;
    } const cases[] = {
        {"  Do i = 1, 1000000\n    Do j = 1, 1000000\n      Print \"i, j =\", i, j\n    End Do\n  End Do\n",
         "lim.kv(5): the output reached its limit of 0.01 MB (--max-output) and was stopped"},
        {"  y = 1 ; t = 0\n  Initiate Tavrun For Loud Equations y Of t Step 0.001 To 100\n",
         "lim.kv(18): the output reached its limit of 0.01 MB (--max-output) and was stopped"},
    };
    for (const auto &c : cases) {
        const korvane::RunOutcome o =
            runWhole(std::string("Global all\nProblem P\n") + c.body +
                         "End Problem\nModel M\n  r = x**2 + 1\nEnd Model\n"
                         "Model Blow\n  Equations\n    y' = y**2\n  End Equations\nEnd Model\n"
                         "Model Loud\n  Equations\n    y' = -y\n  End Equations\n  Print \"y =\", y\nEnd Model\n",
                     30, 0.01);
        EXPECT_EQ(o.status, korvane::RunOutcome::Status::RunError) << c.body;
        ASSERT_EQ(o.errors.size(), 1u) << c.body;
        EXPECT_EQ(o.errors[0], c.error);
        EXPECT_LT(o.text.size(), 0.01 * 1048576 + 1000);
        EXPECT_TRUE(endsWith(o.text, " Run of P stopped by the error above.\r\n"));
    }
}

} // namespace
