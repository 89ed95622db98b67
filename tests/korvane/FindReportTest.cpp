// The iteration lines of an outermost Find: every iteration of a short search, every
// 25th of a long one, the first four and last two lines with "..." between them when
// there are more than six, and the value each iteration reached.

#include "korvane/Run.h"
#include "solvers/Solvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using korvane::solvers::FindProblem;
using korvane::solvers::FindResult;
using korvane::solvers::Limits;
using korvane::solvers::Vector;

// Walks from the first guess to 2 in a given number of iterations, telling the run-time
// at each that the value reached is iteration/1000 (so each line shows whose it is).
class Walker : public korvane::solvers::FindSolver {
public:
    explicit Walker(int iterations, int every = 1) : m_iterations(iterations), m_every(every) {}
    std::string name() const override { return "Walker"; }
    FindResult solve(const FindProblem &p, const Vector &x0, const Limits &) override
    {
        FindResult r;
        Vector f(p.m);
        for (int k = 0; k <= m_iterations; ++k) {
            const double a = double(k) / m_iterations;
            r.x = (1 - a) * x0 + a * Vector::Constant(x0.size(), 2.0);
            p.evaluate(r.x, f, nullptr);
            if (p.progress && k % m_every == 0)
                p.progress(k, r.x, k / 1000.0);
        }
        r.iterations = m_iterations;
        r.converged = true;
        r.message = "walked";
        return r;
    }

private:
    int m_iterations;
    int m_every;
};

std::string runWith(int iterations, int every = 1)
{
    korvane::RunSettings s;
    s.programPath = "walk.kv";
    s.maxSeconds = 30;
    s.findSolver = [=](std::string_view) { return std::make_unique<Walker>(iterations, every); };
    const korvane::RunOutcome o = korvane::runProgram(
        "Global all\nProblem Walk\n  x = 6\n  Find x In M By Ambrel To Match r\nEnd Problem\n"
        "Model M\n  r = x - 2\nEnd Model\n",
        s);
    EXPECT_EQ(o.status, korvane::RunOutcome::Status::Normal) << o.text;
    return o.text;
}

struct Layout {
    const char *name;
    int iterations;
    int every;          // the solver reports every so many iterations
    const char *lines;  // between the heading and the "converged" line
};

class FindIterationLines : public ::testing::TestWithParam<Layout> {};

TEST_P(FindIterationLines, FollowTheAnswersLayout)
{
    const Layout &c = GetParam();
    const std::string text = runWith(c.iterations, c.every);
    const std::string expected = " Find x In M By Ambrel To Match r\r\n"
                                 "   iter   residual norm\r\n"
                                 + std::string(c.lines) + " Ambrel converged in " + std::to_string(c.iterations)
                                 + " iterations, ";
    EXPECT_NE(text.find(expected), std::string::npos) << text << "\nexpected:\n" << expected;
}

// The first line is the first guess's residual |6 - 2| = 4 and the last the residual
// at the answer (0), whatever the solver said; the ones between are the solver's.
INSTANTIATE_TEST_SUITE_P(
    Table, FindIterationLines,
    ::testing::Values(
        Layout{"ShortAllShown", 3, 1,
               "      0     4.000000E+00\r\n"
               "      1     1.000000E-03\r\n"
               "      2     2.000000E-03\r\n"
               "      3     0.000000E+00\r\n"},
        Layout{"SixLinesAllShown", 5, 1,
               "      0     4.000000E+00\r\n"
               "      1     1.000000E-03\r\n"
               "      2     2.000000E-03\r\n"
               "      3     3.000000E-03\r\n"
               "      4     4.000000E-03\r\n"
               "      5     0.000000E+00\r\n"},
        Layout{"SevenLinesCut", 6, 1,
               "      0     4.000000E+00\r\n"
               "      1     1.000000E-03\r\n"
               "      2     2.000000E-03\r\n"
               "      3     3.000000E-03\r\n"
               "    ...\r\n"
               "      5     5.000000E-03\r\n"
               "      6     0.000000E+00\r\n"},
        Layout{"EveryTwentyFifth", 119, 1,
               "      0     4.000000E+00\r\n"
               "     25     2.500000E-02\r\n"
               "     50     5.000000E-02\r\n"
               "     75     7.500000E-02\r\n"
               "    100     1.000000E-01\r\n"
               "    119     0.000000E+00\r\n"},
        Layout{"LastOnTheTwentyFifth", 75, 1,
               "      0     4.000000E+00\r\n"
               "     25     2.500000E-02\r\n"
               "     50     5.000000E-02\r\n"
               "     75     0.000000E+00\r\n"},
        Layout{"LongRunCut", 1193, 1,
               "      0     4.000000E+00\r\n"
               "     25     2.500000E-02\r\n"
               "     50     5.000000E-02\r\n"
               "     75     7.500000E-02\r\n"
               "    ...\r\n"
               "   1175     1.175000E+00\r\n"
               "   1193     0.000000E+00\r\n"},
        // A solver that reports only every tenth iteration: a line shows the value of
        // the last iteration reported before it.
        Layout{"GapsShowTheLastReported", 60, 10,
               "      0     4.000000E+00\r\n"
               "     25     2.000000E-02\r\n"
               "     50     5.000000E-02\r\n"
               "     60     0.000000E+00\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
