// A To Match whose residuals cannot all be zero has no solution: every Find solver says
// it did not converge (exit status 3) and shows the residual it reached, whatever
// method it uses (Newton, least squares, a minimiser of the sum of squares).

#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

korvane::RunOutcome runFind(const std::string &solver, const std::string &model, const std::string &unknowns,
                            const std::string &guess, const std::string &residuals)
{
    korvane::RunSettings s;
    s.programPath = "nos.kv";
    s.findSolver = korvane::solvers::makeFindSolver;
    s.odeSolver = korvane::solvers::makeOdeSolver;
    return korvane::runProgram("Global all\nProblem P\n  " + guess + "\n  Find " + unknowns + " In M By " + solver +
                                   " To Match " + residuals + "\nEnd Problem\nModel M\n" + model + "End Model\n",
                               s);
}

double residualShown(const std::string &text)
{
    const std::size_t at = text.find("   |residual| = ");
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + 16, nullptr);
}

const char *const kSolvers[] = {"Ambrel", "Corvend", "Dusquin", "Felmark", "Grovane", "Hestrel",
                                "Kelpin", "Lomvar", "Mirrak", "Nostrel", "Quillon"};

struct System {
    const char *name;
    const char *model;
    const char *unknowns;
    const char *guess;
    const char *residuals;
    double smallest;   // the least residual norm there is
};

const System kSystems[] = {
    // x^2 + 1 >= 1 for every x: the least norm is 1, at x = 0.
    {"NoRealRoot", "  r = x**2 + 1\n", "x", "x = 3", "r", 1.0},
    // x + y cannot be 1 and 3 at once: the least norm is sqrt(2), on the line x + y = 2.
    {"Inconsistent", "  r1 = x + y - 1\n  r2 = x + y - 3\n", "x, y", "x = 5 ; y = -1", "r1, r2", 1.4142135623730951},
};

class NoSolution : public ::testing::TestWithParam<std::tuple<const char *, System>> {};

TEST_P(NoSolution, IsReportedAsNotConvergedWithTheResidualReached)
{
    const std::string solver = std::get<0>(GetParam());
    const System &sys = std::get<1>(GetParam());
    const korvane::RunOutcome o = runFind(solver, sys.model, sys.unknowns, sys.guess, sys.residuals);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::NotConverged) << o.text;
    EXPECT_NE(o.text.find(" " + solver + " did not converge: stopped after "), std::string::npos) << o.text;
    EXPECT_EQ(o.text.find(" converged in "), std::string::npos) << o.text;
    const double shown = residualShown(o.text);
    EXPECT_GE(shown, sys.smallest * (1 - 1e-6)) << o.text;
    EXPECT_LT(shown, 1e6) << o.text;
}

INSTANTIATE_TEST_SUITE_P(EveryFindSolver, NoSolution, ::testing::Combine(::testing::ValuesIn(kSolvers), ::testing::ValuesIn(kSystems)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// A fit (more residuals than unknowns) has its least-squares minimum as the answer.
TEST(NoSolution, AFitWithResidualsLeftConverges)
{
    for (const char *solver : {"Corvend", "Mirrak"}) {
        const korvane::RunOutcome o =
            runFind(solver, "  r1 = a - 1\n  r2 = a - 2\n  r3 = a - 4\n", "a", "a = 0", "r1, r2, r3");
        EXPECT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
        EXPECT_NEAR(o.values.at("a"), 7.0 / 3.0, 1e-8) << o.text;
    }
}

} // namespace
