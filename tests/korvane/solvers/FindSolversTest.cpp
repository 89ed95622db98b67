// Each Find solver on problems it is made for, and on problems it must report as failed.
#include "Problems.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane::solvers::testing {
namespace {

// One row of the convergence table: the solver name, a factory so each test builds a fresh
// problem, the start, the expected answer and a tolerance. The tolerance is relative for expected
// entries above 1 in magnitude and absolute below that.
struct Solved {
    const char *name;
    const char *solver;
    std::function<FindProblem()> problem;
    std::vector<double> x0;
    std::vector<double> expected;
    double tolerance;
};

// Wraps v's storage in an Eigen::Map and converts it to the Vector return type, so table rows of
// plain numbers can seed solvers.
Vector vec(const std::vector<double> &v) { return Eigen::Map<const Vector>(v.data(), Eigen::Index(v.size())); }

// Lets gtest print a row by its name instead of dumping the struct's bytes, which include a
// std::function.
void PrintTo(const Solved &c, std::ostream *os) { *os << c.name; }

class FindSolves : public ::testing::TestWithParam<Solved> {};

TEST_P(FindSolves, ReachesTheKnownAnswer)
{
    const Solved &c = GetParam();
    auto solver = makeFindSolver(c.solver);
    ASSERT_TRUE(solver) << c.solver;
    const FindProblem p = c.problem();
    // A default-constructed Limits is used, so these rows test convergence rather than stopping
    // rules.
    const FindResult r = solver->solve(p, vec(c.x0), Limits{});
    EXPECT_TRUE(r.converged) << r.message;
    ASSERT_EQ(r.x.size(), Eigen::Index(c.expected.size()));
    // The allowed error scales with the answer. For an expected 2 at 1e-12 the bound is 2e-12,
    // while for -0.5 it stays 1e-12.
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR(r.x[i], c.expected[i], c.tolerance * std::max(1.0, std::abs(c.expected[i])))
            << "unknown " << i << ": " << r.message;
    // A converged result must still show work done and carry a message, even on success.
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
        // J is filled row by row by Eigen's comma initializer: row i holds the partial derivatives
        // of equation i, here (2x, 2y) then (1, -1). A null J asks for residuals only.
        if (J)
            *J << 2 * x[0], 2 * x[1], 1, -1;
        return true;
    };
    return p;
}

FindProblem parabolaAndEllipse()
{
    FindProblem p;
    p.n = 2;
    p.m = 2;
    p.evaluate = [](const Vector &x, Vector &f, Matrix *J) {
        // Residuals are the parabola y = x^2 - 1 and the ellipse x^2/4 + y^2 = 1, each rewritten
        // to equal zero.
        f << x[1] - x[0] * x[0] + 1, x[0] * x[0] / 4 + x[1] * x[1] - 1;
        if (J)
            *J << -2 * x[0], 1, x[0] / 2, 2 * x[1];
        return true;
    };
    return p;
}

// Worked step: x - f/f' = 3 - 3 log 3 ≈ -0.30, where the lambda returns NaN.
FindProblem logEquation()
{
    // log x = 0 from x = 3: the first full Newton step lands at x < 0, where the model is
    // undefined; the solver must cut it back.
    return equation([](double x) { return x > 0 ? std::log(x) : NAN; },
                    [](double x) { return 1 / x; });
}

FindProblem cubic()
{
    // From 0, Newton sees f = 2 and f' = -2, so it moves to x = 1. There f = 1 and f' = 1, which
    // sends it back to 0.
    return equation([](double x) { return x * x * x - 2 * x + 2; },
                    [](double x) { return 3 * x * x - 2; });
}

FindProblem hump()
{
    FindProblem p;
    // With Goal::Maximize, f[0] is the objective itself and J is its derivative, which changes
    // sign at x = 2. From 7 that derivative is exp(-3.5)(1 - 3.5) ≈ -0.075, so the solver must
    // climb back left.
    p.goal = Goal::Maximize;
    p.n = 1;
    p.m = 1;
    p.evaluate = [](const Vector &x, Vector &f, Matrix *J) {
        f[0] = x[0] * std::exp(-x[0] / 2);
        if (J)
            (*J)(0, 0) = std::exp(-x[0] / 2) * (1 - x[0] / 2);
        return true;
    };
    return p;
}

// |x - 1| + 2 |y + 0.5|: a minimum at a kink, where gradients mislead.
FindProblem kinked()
{
    FindProblem p;
    p.goal = Goal::Minimize;
    p.n = 2;
    p.m = 1;
    p.evaluate = [](const Vector &x, Vector &f, Matrix *J) {
        f[0] = std::abs(x[0] - 1) + 2 * std::abs(x[1] + 0.5);
        // At x = 1 or y = -0.5 exactly, the comparisons choose the left slopes -1 and -2. The
        // reported gradient is therefore never zero, even at the minimum.
        if (J)
            *J << (x[0] > 1 ? 1 : -1), (x[1] > -0.5 ? 2 : -2);
        return true;
    };
    return p;
}

// Each row's name becomes its test name through the last lambda, so names must stay unique
// identifiers. Solver names are matched without case, and one row spells ambrel in lowercase.
// Misra1a and Rosenbrock appear both as residuals to Match and as an objective to Minimize, so
// both forms of each problem are checked against the same answer.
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
                   // From E = 1.2, f = -0.6 sin 1.2 ≈ -0.559 and f' = 1 - 0.6 cos 1.2 ≈ 0.783. The
                   // first Newton step therefore lands near 1.915, past the root.
                   return equation([](double E) { return E - 0.6 * std::sin(E) - 1.2; },
                                   [](double E) { return 1 - 0.6 * std::cos(E); });
               },
               {1.2}, {1.7861416032743134}, 1e-12}, // checked by bisection
        Solved{"CorvendMisra1aResiduals", "Corvend", [] { return misra1a(Goal::Match); },
               {500, 1e-4}, {misraB1, misraB2}, 1e-6},
        Solved{"CorvendMisra1aSumOfSquares", "Corvend", [] { return misra1a(Goal::Minimize); },
               {250, 5e-4}, {misraB1, misraB2}, 1e-6},
        Solved{"CorvendRosenbrockObjective", "Corvend", [] { return rosenbrock(Goal::Minimize); },
               {-1.2, 1}, {1, 1}, 1e-6},
        Solved{"DusquinRosenbrock", "Dusquin", [] { return rosenbrock(Goal::Minimize); }, {-1.2, 1},
               {1, 1}, 1e-4},
        Solved{"DusquinKinkedValley", "Dusquin", kinked, {0, 0}, {1, -0.5}, 1e-6},
        Solved{"FelmarkRosenbrock", "Felmark", [] { return rosenbrock(Goal::Minimize); }, {-1.2, 1},
               {1, 1}, 1e-6},
        Solved{"FelmarkMaximizes", "Felmark", [] { return rosenbrock(Goal::Maximize); }, {-1.2, 1},
               {1, 1}, 1e-6},
        // g = x exp(-x/2) has g' = exp(-x/2) (1 - x/2): its peak is at x = 2.
        Solved{"GrovanePeak", "Grovane", hump, {0.5}, {2}, 1e-7},
        Solved{"GrovaneFromBeyondThePeak", "Grovane", hump, {7}, {2}, 1e-7},
        Solved{"HestrelActiveInequality", "Hestrel", closestPointOfDisc, {0, 0},
               {2 / std::sqrt(5.0), 1 / std::sqrt(5.0)}, 1e-7},
        Solved{"HestrelEquality", "Hestrel", weightedSquaresOnAPlane, {0.3, 0.3, 0.3},
               {6.0 / 11, 3.0 / 11, 2.0 / 11}, 1e-7},
        Solved{"KelpinRosenbrock", "Kelpin", [] { return rosenbrock(Goal::Minimize); }, {-1.2, 1},
               {1, 1}, 1e-6},
        Solved{"KelpinExtendedRosenbrock", "Kelpin", [] { return extendedRosenbrock(10); },
               {-1.2, 1, -1.2, 1, -1.2, 1, -1.2, 1, -1.2, 1}, std::vector<double>(10, 1.0), 1e-6},
        Solved{"LomvarEquality", "Lomvar", weightedSquaresOnAPlane, {0.3, 0.3, 0.3},
               {6.0 / 11, 3.0 / 11, 2.0 / 11}, 1e-6},
        Solved{"LomvarActiveInequality", "Lomvar", closestPointOfDisc, {0, 0},
               {2 / std::sqrt(5.0), 1 / std::sqrt(5.0)}, 1e-6},
        Solved{"MirrakMisra1aResiduals", "Mirrak", [] { return misra1a(Goal::Match); }, {500, 1e-4},
               {misraB1, misraB2}, 1e-6},
        Solved{"MirrakMisra1aSumOfSquares", "Mirrak", [] { return misra1a(Goal::Minimize); },
               {500, 1e-4}, {misraB1, misraB2}, 1e-6},
        Solved{"MirrakBoxBod", "Mirrak", boxBod, {100, 0.75}, {boxBodB1, boxBodB2}, 1e-6},
        Solved{"MirrakRosenbrockEquations", "Mirrak", [] { return rosenbrock(Goal::Match); },
               {-1.2, 1}, {1, 1}, 1e-8},
        // x^3 - 2x + 2 from x = 0: Newton's iterates cycle 0, 1, 0, ...; the real root
        // (checked by bisection) is reached along the path.
        Solved{"NostrelCubicFromAPoorGuess", "Nostrel", cubic, {0}, {-1.7692923542386314}, 1e-10},
        // The path from (1.5, 0.5) leads to the other root of the two that Ambrel finds
        // from there.
        Solved{"NostrelCircleAndLine", "Nostrel", circleAndLine, {1.5, 0.5}, {-1, -2}, 1e-10},
        // From (1.5, 2) the first path runs off to infinity; the Newton path from there
        // reaches (2, 1).
        Solved{"NostrelCircleAndLineAlongTheNewtonPath", "Nostrel", circleAndLine, {1.5, 2}, {2, 1}, 1e-10},
        // y = x^2 - 1 meets x^2/4 + y^2 = 1 at (sqrt(7)/2, 3/4): u = x^2 solves
        // u/4 + (u - 1)^2 = 1. The first path from (1.5, 0.5) turns at lambda = 0.17
        // and runs off to infinity.
        Solved{"NostrelParabolaAndEllipse", "Nostrel", parabolaAndEllipse, {1.5, 0.5},
               {std::sqrt(7.0) / 2, 0.75}, 1e-10},
        Solved{"QuillonDottie", "Quillon",
               [] {
                   // From x = 1, f = 1 - cos 1 ≈ 0.460 and f' = 1 + sin 1 ≈ 1.841, so one Newton
                   // step already gives about 0.750.
                   return equation([](double x) { return x - std::cos(x); },
                                   [](double x) { return 1 + std::sin(x); });
               },
               {1}, {0.7390851332151607}, 1e-12},
        Solved{"QuillonCircleAndLine", "Quillon", circleAndLine, {1.5, 0.5}, {2, 1}, 1e-10},
        Solved{"QuillonBacksOffAnUndefinedStep", "Quillon", logEquation, {3}, {1}, 1e-10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FindSolvers, NamesAreCaseInsensitiveAndUnknownNamesHaveNoSolver)
{
    // The spellings mix upper, lower and title case, and each must yield a solver.
    for (const char *name : {"Ambrel", "CORVEND", "dusquin", "Felmark", "Grovane", "Hestrel", "Kelpin",
                             "Lomvar", "Mirrak", "Nostrel", "Quillon"}) {
        auto s = makeFindSolver(name);
        ASSERT_TRUE(s) << name;
    }
    // name() reports the title-case spelling; an unknown name and an empty one both yield no
    // solver.
    EXPECT_EQ(makeFindSolver("Ambrel")->name(), "Ambrel");
    EXPECT_FALSE(makeFindSolver("Newton"));
    EXPECT_FALSE(makeFindSolver(""));
}

TEST(FindSolvers, ProgressListsTheResidualNormFromTheFirstGuessOn)
{
    FindProblem p = equation([](double x) { return x - std::cos(x); },
                             [](double x) { return 1 + std::sin(x); });
    std::vector<std::pair<int, double>> seen;
    // The callback records each iteration number with the value reported there; k = 0 is the first
    // guess, before any step.
    p.progress = [&](int k, const Vector &, double value) { seen.emplace_back(k, value); };
    const FindResult r = makeFindSolver("Ambrel")->solve(p, vec({1}), Limits{});
    ASSERT_TRUE(r.converged) << r.message;
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().first, 0);
    // At x = 1 the residual 1 - cos 1 ≈ 0.4597 is positive, so its norm equals it; at 1e-15 the
    // first report must be exactly this starting value.
    EXPECT_NEAR(seen.front().second, 1 - std::cos(1.0), 1e-15);
    // The last report carries the final iteration count, so reports run up to the iteration that
    // produced the result.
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
    // Each row must name a known solver, because the result of makeFindSolver is used without a
    // check.
    const FindResult r = makeFindSolver(c.solver)->solve(p, vec(c.x0), c.limits);
    EXPECT_FALSE(r.converged);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    ASSERT_EQ(r.x.size(), Eigen::Index(c.x0.size()));
    EXPECT_TRUE(r.x.allFinite());
    // One call beyond the cap is tolerated, so capped(500, 2) allows up to 3 evaluations.
    EXPECT_LE(r.functionCalls, c.limits.maxFunctionCalls + 1);
    // Never worse than the first guess, when that could be evaluated and nothing
    // constrains the answer. A refusal evaluates nothing and leaves the first guess.
    if (r.functionCalls == 0) {
        EXPECT_EQ(r.x, vec(c.x0));
    }
    Vector f(p.m);
    // The start is evaluated again here without a Jacobian. The comparison applies only when that
    // returns finite values, so the undefinedEverywhere and nanEverywhere rows skip it.
    if (r.functionCalls > 0 && p.evaluate(vec(c.x0), f, nullptr) && f.allFinite() && !p.constraints) {
        // Match problems compare half the squared residual norm, and the other goals compare f[0].
        // A Match residual of 1.25, as noRoot gives at 0.5, makes start 0.78125.
        const double start = p.goal == Goal::Match ? 0.5 * f.squaredNorm() : f[0];
        EXPECT_LE(r.objective, start) << r.message;
    }
}

Limits capped(int iterations, int calls = 200000)
{
    // Only the given caps change. The call cap defaults to 200000, so rows that pass only an
    // iteration count are not cut short by calls first.
    Limits l;
    l.maxIterations = iterations;
    l.maxFunctionCalls = calls;
    return l;
}

Limits pastDeadline()
{
    Limits l;
    // A deadline one second before secondsNow() has already passed when solve begins.
    l.deadline = secondsNow() - 1;
    return l;
}

FindProblem noRoot()
{
    // x^2 + 1 is at least 1 everywhere, and its derivative vanishes at 0, the point closest to a
    // root.
    return equation([](double x) { return x * x + 1; }, [](double x) { return 2 * x; });
}

FindProblem undefinedEverywhere()
{
    FindProblem p = noRoot();
    // Every evaluation returns false, the first guess included.
    p.evaluate = [](const Vector &, Vector &, Matrix *) { return false; };
    return p;
}

FindProblem nanEverywhere()
{
    FindProblem p = rosenbrock(Goal::Minimize);
    p.evaluate = [](const Vector &, Vector &f, Matrix *J) {
        // Unlike undefinedEverywhere, evaluation reports success but yields NaN with a zero
        // Jacobian, so the solver must reject it on the values themselves.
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
    // Adds one inequality, met where c >= 0 (inside the unit disc), with gradient row -2x. Corvend
    // must refuse such a problem and name the solvers that handle constraints.
    p.constraints = [](const Vector &x, Vector &c, Matrix *J) {
        c[0] = 1 - x.squaredNorm();
        if (J)
            *J = -2 * x.transpose();
        return true;
    };
    return p;
}

// x + y falls without end.
FindProblem unboundedBelow()
{
    FindProblem p;
    p.goal = Goal::Minimize;
    p.n = 2;
    p.m = 1;
    p.evaluate = [](const Vector &x, Vector &f, Matrix *J) {
        // The gradient (-1, -1) is constant, so every step in that direction lowers f further.
        f[0] = -x[0] - x[1];
        if (J)
            *J << -1, -1;
        return true;
    };
    return p;
}

FindProblem unboundedBelow1()
{
    // A one-unknown form of the same fall, f = -x with derivative -1, since Grovane accepts only
    // one unknown.
    FindProblem p = equation([](double x) { return -x; }, [](double) { return -1.0; });
    p.goal = Goal::Minimize;
    return p;
}

// Inside the unit disc and x >= 2: no point meets both.
FindProblem infeasible()
{
    Constrained c;
    // Constrained takes each function as returning its value while writing the gradient into g;
    // the objective here is |x|^2 with gradient 2x.
    c.f = [](const Vector &x, Vector &g) {
        g = 2 * x;
        return x.squaredNorm();
    };
    c.inequalities.push_back([](const Vector &x, Vector &g) {
        g = -2 * x;
        return 1 - x.squaredNorm();
    });
    // x - 2 >= 0 needs x >= 2, while the disc keeps x within 1, so no point satisfies both.
    c.inequalities.push_back([](const Vector &x, Vector &g) {
        g << 1, 0;
        return x[0] - 2;
    });
    return constrainedProblem(2, c);
}

// Each row's text is matched as a substring of the message, so wording in the solvers must stay in
// step with it. AmbrelStallsOnTheCubicFromAPoorGuess pairs with the Nostrel row that solves the
// same cubic from 0.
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
                "Hestrel or Lomvar"},
        Failing{"AmbrelStallsOnTheCubicFromAPoorGuess", "Ambrel", cubic, {0}, Limits{}, "no root"},
        Failing{"DusquinIterationCap", "Dusquin", [] { return rosenbrock(Goal::Minimize); }, {-1.2, 1},
                capped(10), "iteration limit of 10"},
        Failing{"DusquinUndefinedStart", "Dusquin", nanEverywhere, {0, 0}, Limits{}, "could not be evaluated"},
        Failing{"FelmarkUnbounded", "Felmark", unboundedBelow, {1, 1}, Limits{}, "no finite optimum"},
        Failing{"FelmarkCallCap", "Felmark", [] { return rosenbrock(Goal::Minimize); }, {-1.2, 1},
                capped(500, 5), "call limit of 5"},
        Failing{"GrovaneUnbounded", "Grovane", unboundedBelow1, {0}, Limits{}, "no minimum"},
        Failing{"GrovaneOneUnknownOnly", "Grovane", [] { return rosenbrock(Goal::Minimize); }, {0, 0},
                Limits{}, "one unknown"},
        Failing{"HestrelInfeasible", "Hestrel", infeasible, {0, 0}, Limits{}, "constraints could not be met"},
        Failing{"HestrelDeadline", "Hestrel", closestPointOfDisc, {0, 0}, pastDeadline(), "time limit"},
        // A constraint that leaves a way to infinity: x - y <= 1 holds all along x = y, where
        // -x - y falls without end. Where the search stops is no answer (SQP's step leaves
        // the linear model unbounded at once).
        Failing{"HestrelUnboundedUnderAConstraint", "Hestrel",
                [] {
                    FindProblem p = unboundedBelow();
                    p.inequalities = 1;
                    p.constraints = [](const Vector &x, Vector &c, Matrix *J) {
                        // c and its constant Jacobian row (-1, 1) follow the same c >= 0
                        // convention as infeasible.
                        c[0] = 1 - x[0] + x[1];
                        if (J)
                            *J << -1, 1;
                        return true;
                    };
                    return p;
                },
                {0, 0}, Limits{}, "failed to make progress"},
        Failing{"KelpinUnbounded", "Kelpin", unboundedBelow, {1, 1}, Limits{}, "no finite optimum"},
        Failing{"KelpinIterationCap", "Kelpin", [] { return extendedRosenbrock(10); },
                {-1.2, 1, -1.2, 1, -1.2, 1, -1.2, 1, -1.2, 1}, capped(3), "iteration limit of 3"},
        Failing{"LomvarInfeasible", "Lomvar", infeasible, {0, 0}, Limits{}, "constraints could not be met"},
        Failing{"LomvarCallCap", "Lomvar", weightedSquaresOnAPlane, {0.3, 0.3, 0.3}, capped(500, 4),
                "call limit of 4"},
        Failing{"MirrakIterationCap", "Mirrak", boxBod, {1, 1}, capped(3), "iteration limit of 3"},
        Failing{"MirrakNaN", "Mirrak", nanEverywhere, {0, 0}, Limits{}, "could not be evaluated"},
        Failing{"NostrelNoRoot", "Nostrel", noRoot, {0.5}, Limits{}, "no root"},
        // atan(x) + 2 has no root and falls towards 2 - pi/2 as x goes to minus
        // infinity, where both paths go.
        Failing{"NostrelPathToInfinity", "Nostrel",
                [] {
                    // f stays within (2 - pi/2, 2 + pi/2), about (0.43, 3.57), so it never reaches
                    // zero. Its derivative 1/(1 + x^2) shrinks as |x| grows, which pushes Newton
                    // steps further out.
                    return equation([](double x) { return std::atan(x) + 2; },
                                    [](double x) { return 1 / (1 + x * x); });
                },
                {1}, Limits{}, "no root found: the continuation path runs off to infinity, and so does the Newton path"},
        Failing{"NostrelWantsEquations", "Nostrel", [] { return rosenbrock(Goal::Minimize); }, {0, 0},
                Limits{}, "To Match"},
        Failing{"QuillonNoRoot", "Quillon", noRoot, {0.5}, Limits{}, "no root"},
        Failing{"QuillonDeadline", "Quillon", cubic, {-1}, pastDeadline(), "time limit"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace korvane::solvers::testing
