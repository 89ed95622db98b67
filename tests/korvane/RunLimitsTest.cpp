// A run that cannot go on names the statement; a run that cannot converge says so and
// shows where it stopped; no run goes on forever.

#include "PlainSolvers.h"
#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

korvane::RunOutcome runText(const std::string &body, double maxSeconds = 30)
{
    korvane::RunSettings s;
    s.programPath = "lim.kv";
    s.maxSeconds = maxSeconds;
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

} // namespace
