// Each Find solver on problems it is made for, and on problems it must report as failed.
#include "Problems.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane::solvers::testing {
namespace {

struct Solved {
    const char *name;
    const char *solver;
    std::function<FindProblem()> problem;
    std::vector<double> x0;
    std::vector<double> expected;
    double tolerance;
};

Vector vec(const std::vector<double> &v) { return Eigen::Map<const Vector>(v.data(), Eigen::Index(v.size())); }

void PrintTo(const Solved &c, std::ostream *os) { *os << c.name; }

class FindSolves : public ::testing::TestWithParam<Solved> {};

TEST_P(FindSolves, ReachesTheKnownAnswer)
{
    const Solved &c = GetParam();
    auto solver = makeFindSolver(c.solver);
    ASSERT_TRUE(solver) << c.solver;
    const FindProblem p = c.problem();
    const FindResult r = solver->solve(p, vec(c.x0), Limits{});
    EXPECT_TRUE(r.converged) << r.message;
    ASSERT_EQ(r.x.size(), Eigen::Index(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR(r.x[i], c.expected[i], c.tolerance * std::max(1.0, std::abs(c.expected[i])))
            << "unknown " << i << ": " << r.message;
    EXPECT_GT(r.iterations, 0);
    EXPECT_GT(r.functionCalls, 0);
    EXPECT_FALSE(r.message.empty());
}

FindProblem circleAndLine()
{
    // x^2 + y^2 = 5 and x - y = 1 meet at (2, 1) and (-1, -2).
    FindProblem p;
    p.n = 2;
    p.m = 2;
    p.evaluate = [](const Vector &x, Vector &f, Matrix *J) {
        f << x[0] * x[0] + x[1] * x[1] - 5, x[0] - x[1] - 1;
        if (J)
            *J << 2 * x[0], 2 * x[1], 1, -1;
        return true;
    };
    return p;
}

FindProblem logEquation()
{
    // log x = 0 from x = 3: the first full Newton step lands at x < 0, where the model is
    // undefined; the solver must cut it back.
    return equation([](double x) { return x > 0 ? std::log(x) : NAN; },
                    [](double x) { return 1 / x; });
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindSolves,
    ::testing::Values(
        Solved{"AmbrelRosenbrockEquations", "Ambrel", [] { return rosenbrock(Goal::Match); },
               {-1.2, 1}, {1, 1}, 1e-10},
        Solved{"AmbrelCircleAndLine", "ambrel", circleAndLine, {1.5, 0.5}, {2, 1}, 1e-12},
        Solved{"AmbrelBacksOffAnUndefinedStep", "Ambrel", logEquation, {3}, {1}, 1e-12},
        // Kepler's equation E - e sin E = M for e = 0.6, M = 1.2.
        Solved{"AmbrelKepler", "Ambrel",
               [] {
                   return equation([](double E) { return E - 0.6 * std::sin(E) - 1.2; },
                                   [](double E) { return 1 - 0.6 * std::cos(E); });
               },
               {1.2}, {1.7861416032743134}, 1e-12}, // checked by bisection
        Solved{"CorvendMisra1aResiduals", "Corvend", [] { return misra1a(Goal::Match); },
               {500, 1e-4}, {misraB1, misraB2}, 1e-6},
        Solved{"CorvendMisra1aSumOfSquares", "Corvend", [] { return misra1a(Goal::Minimize); },
               {250, 5e-4}, {misraB1, misraB2}, 1e-6},
        Solved{"CorvendRosenbrockObjective", "Corvend", [] { return rosenbrock(Goal::Minimize); },
               {-1.2, 1}, {1, 1}, 1e-6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FindSolvers, NamesAreCaseInsensitiveAndUnknownNamesHaveNoSolver)
{
    for (const char *name : {"Ambrel", "CORVEND"}) {
        auto s = makeFindSolver(name);
        ASSERT_TRUE(s) << name;
    }
    EXPECT_EQ(makeFindSolver("Ambrel")->name(), "Ambrel");
    EXPECT_FALSE(makeFindSolver("Newton"));
    EXPECT_FALSE(makeFindSolver(""));
}

TEST(FindSolvers, ProgressListsTheResidualNormFromTheFirstGuessOn)
{
    FindProblem p = equation([](double x) { return x - std::cos(x); },
                             [](double x) { return 1 + std::sin(x); });
    std::vector<std::pair<int, double>> seen;
    p.progress = [&](int k, const Vector &, double value) { seen.emplace_back(k, value); };
    const FindResult r = makeFindSolver("Ambrel")->solve(p, vec({1}), Limits{});
    ASSERT_TRUE(r.converged) << r.message;
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().first, 0);
    EXPECT_NEAR(seen.front().second, 1 - std::cos(1.0), 1e-15);
    EXPECT_EQ(seen.back().first, r.iterations);
    EXPECT_NEAR(r.x[0], 0.7390851332151607, 1e-12); // the Dottie number
}

struct Failing {
    const char *name;
    const char *solver;
    std::function<FindProblem()> problem;
    std::vector<double> x0;
    Limits limits;
    const char *says; // a piece of the message
};

void PrintTo(const Failing &c, std::ostream *os) { *os << c.name; }

class FindFails : public ::testing::TestWithParam<Failing> {};

TEST_P(FindFails, ReportsWhyAndKeepsTheBestPoint)
{
    const Failing &c = GetParam();
    const FindProblem p = c.problem();
    const FindResult r = makeFindSolver(c.solver)->solve(p, vec(c.x0), c.limits);
    EXPECT_FALSE(r.converged);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    ASSERT_EQ(r.x.size(), Eigen::Index(c.x0.size()));
    EXPECT_TRUE(r.x.allFinite());
    EXPECT_LE(r.functionCalls, c.limits.maxFunctionCalls + 1);
}

Limits capped(int iterations, int calls = 200000)
{
    Limits l;
    l.maxIterations = iterations;
    l.maxFunctionCalls = calls;
    return l;
}

Limits pastDeadline()
{
    Limits l;
    l.deadline = secondsNow() - 1;
    return l;
}

FindProblem noRoot()
{
    return equation([](double x) { return x * x + 1; }, [](double x) { return 2 * x; });
}

FindProblem undefinedEverywhere()
{
    FindProblem p = noRoot();
    p.evaluate = [](const Vector &, Vector &, Matrix *) { return false; };
    return p;
}

FindProblem nanEverywhere()
{
    FindProblem p = rosenbrock(Goal::Minimize);
    p.evaluate = [](const Vector &, Vector &f, Matrix *J) {
        f.setConstant(NAN);
        if (J)
            J->setZero();
        return true;
    };
    return p;
}

FindProblem constrained(FindProblem p)
{
    p.inequalities = 1;
    p.constraints = [](const Vector &x, Vector &c, Matrix *J) {
        c[0] = 1 - x.squaredNorm();
        if (J)
            *J = -2 * x.transpose();
        return true;
    };
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindFails,
    ::testing::Values(
        Failing{"AmbrelNoRoot", "Ambrel", noRoot, {0.5}, Limits{}, "no root"},
        Failing{"AmbrelIterationCap", "Ambrel", [] { return rosenbrock(Goal::Match); }, {-1.2, 1},
                capped(1), "iteration limit of 1"},
        Failing{"AmbrelCallCap", "Ambrel", [] { return rosenbrock(Goal::Match); }, {-1.2, 1},
                capped(500, 2), "call limit of 2"},
        Failing{"AmbrelDeadline", "Ambrel", [] { return rosenbrock(Goal::Match); }, {-1.2, 1},
                pastDeadline(), "time limit"},
        Failing{"AmbrelUndefinedStart", "Ambrel", undefinedEverywhere, {1}, Limits{},
                "could not be evaluated"},
        Failing{"AmbrelWantsEquations", "Ambrel", [] { return rosenbrock(Goal::Minimize); },
                {0, 0}, Limits{}, "To Match"},
        Failing{"CorvendIterationCap", "Corvend", [] { return misra1a(Goal::Minimize); },
                {500, 1e-4}, capped(2), "iteration limit of 2"},
        Failing{"CorvendResidualsDeadline", "Corvend", [] { return misra1a(Goal::Match); },
                {500, 1e-4}, pastDeadline(), "time limit"},
        Failing{"CorvendNaN", "Corvend", nanEverywhere, {0, 0}, Limits{}, "could not be evaluated"},
        Failing{"CorvendRefusesConstraints", "Corvend",
                [] { return constrained(rosenbrock(Goal::Minimize)); }, {0, 0}, Limits{},
                "Hestrel or Lomvar"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane::solvers::testing
