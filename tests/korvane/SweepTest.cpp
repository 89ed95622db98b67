// Sweeps: the cases a spec makes, the numbers taken from an output, and kvsweep run on
// this machine's cores against answers worked out here, Cancel, and input it refuses.

#include "SweepTestSupport.h"

#include "sweep/Collect.h"
#include "sweep/Sweep.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace korvane::sweep;
using namespace sweeptest;

// --- The cases a spec makes ---------------------------------------------------------

struct CasesCase {
    // The spec is built by a function, so each call gives a fresh SweepSpec for makeCases and for
    // caseCount alike.
    const char *name;
    std::function<SweepSpec()> spec;
    // The expected column names, then one row of values for each case, in order.
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;
};

class SweepCases : public ::testing::TestWithParam<CasesCase> {};

// Beyond the cases themselves, caseCount must give the same number as makeCases actually makes.
TEST_P(SweepCases, AreMadeInOrder)
{
    const Cases c = makeCases(GetParam().spec());
    EXPECT_EQ(c.names, GetParam().names);
    EXPECT_EQ(c.rows, GetParam().rows);
    EXPECT_EQ(caseCount(GetParam().spec()), (long long)GetParam().rows.size());
}

// Worked numbers for the table: L=0.5:2:4 steps by (2-0.5)/3 = 0.5 and ends on exactly 2. The grid
// of 2 values of a by 3 of b gives 6 rows, with b varying fastest. The log range 1e-2:1e2:5 steps
// the exponent from -2 to 2 by 1. A cases table of 2 rows times a list of 2 gives 4 rows, with the
// table's columns first.
INSTANTIATE_TEST_SUITE_P(
    Table, SweepCases,
    ::testing::Values(
        CasesCase{"RangeEndsExactlyAsGiven",
                  [] {
                      SweepSpec s;
                      s.vary.push_back(parseVariation(Variation::Kind::Range, "L=0.5:2:4"));
                      return s;
                  },
                  {"L"}, {{0.5}, {1.0}, {1.5}, {2.0}}},
        CasesCase{"GridHasTheLastNamedFastest",
                  [] {
                      SweepSpec s;
                      s.vary.push_back(parseVariation(Variation::Kind::List, "a=1, 2"));
                      s.vary.push_back(parseVariation(Variation::Kind::List, "b=-1e3,.5,7"));
                      return s;
                  },
                  {"a", "b"}, {{1, -1000}, {1, 0.5}, {1, 7}, {2, -1000}, {2, 0.5}, {2, 7}}},
        CasesCase{"LogRangeIsEvenOnALogScale",
                  [] {
                      SweepSpec s;
                      s.vary.push_back(parseVariation(Variation::Kind::LogRange, "k=1e-2:1e2:5"));
                      return s;
                  },
                  {"k"}, {{0.01}, {0.1}, {1}, {10}, {100}}},
        CasesCase{"TableRowsTimesAList",
                  [] {
                      SweepSpec s;
                      // The cases table is given as CSV text with CRLF line ends, along with a
                      // file name.
                      readCasesTable(s, "x,y\r\n1,2\r\n3,4\r\n", "cases.csv");
                      s.vary.push_back(parseVariation(Variation::Kind::List, "z=0,9"));
                      return s;
                  },
                  {"x", "y", "z"}, {{1, 2, 0}, {1, 2, 9}, {3, 4, 0}, {3, 4, 9}}}),
    [](const auto &info) { return std::string(info.param.name); });

// 2 list values times 50 draws gives 100 rows. The same seed repeats them exactly, and another
// seed changes them.
TEST(SweepRandom, SameSeedSameCasesInsideTheRange)
{
    SweepSpec s;
    s.vary.push_back(parseVariation(Variation::Kind::List, "a=1,2"));
    s.vary.push_back(parseVariation(Variation::Kind::Random, "r=-3:5"));
    s.draws = 50;
    s.seed = 7;
    const Cases one = makeCases(s), two = makeCases(s);
    ASSERT_EQ(one.rows.size(), 100u);
    EXPECT_EQ(one.rows, two.rows);
    EXPECT_EQ(one.names, (std::vector<std::string>{"a", "r"}));
    // low starts at the top of the range and high at its bottom, so the first row moves both of
    // them.
    double low = 5, high = -3;
    for (const auto &row : one.rows) {
        low = std::min(low, row[1]);
        high = std::max(high, row[1]);
    }
    EXPECT_GE(low, -3.0);
    // Draws stay in [-3, 5): -3 may occur but 5 may not. Fifty draws should also come within 1 of
    // each end.
    EXPECT_LT(high, 5.0);
    EXPECT_LT(low, -2.0) << "fifty draws spread over the range";
    EXPECT_GT(high, 4.0);
    s.seed = 8;
    EXPECT_NE(makeCases(s).rows, one.rows);
}

// --- Numbers taken from an output --------------------------------------------------

TEST(PrintedNumbers, FollowTheirTextAndTheLastOneCounts)
{
    // The sample imitates run output: an iteration table, a Find's result, a Print of two numbers,
    // and a Print repeated with different values.
    const std::string out = " Find s In Shot By Ambrel To Match miss\r\n"
                            "     iter   residual norm\r\n"
                            "        0     1.585290E-01\r\n"
                            "     s          =       1.188395\r\n"
                            " x, y =          1.5          -2.5E-03\r\n"
                            " Radius =        6304.31  km\r\n"
                            " Radius =        7000  km\r\n";
    const std::vector<PrintedNumber> n = printedNumbers(out);
    // Asks for the nth number printed after the given label text.
    auto value = [&](const char *label, int nth) {
        return printedValue(n, {Collected::Kind::Printed, label, nth});
    };
    EXPECT_EQ(value("s =", 1), "1.188395");
    EXPECT_EQ(value("x, y =", 1), "1.5");
    EXPECT_EQ(value("x, y =", 2), "-2.5E-03");
    // "Radius =" appears twice, and the later line wins, giving 7000 and not 6304.31. The "km"
    // after the number is ignored.
    EXPECT_EQ(value("Radius =", 1), "7000");
    // The numbers under the table's heading are on lines of their own, so asking for them gives an
    // empty string.
    EXPECT_EQ(value("iter residual norm", 1), "") << "a number on a line of its own follows no text";
    // The collected label "x,  y =#2" becomes the heading "x, y #2": the doubled space is folded
    // and the "=" is dropped.
    EXPECT_EQ(parseCollected(Collected::Kind::Printed, "x,  y =#2").heading(), "x, y #2");
}

// --- kvsweep run on this machine ---------------------------------------------------

// Kepler's equation E - e sin E = M, by Newton's method here rather than by the run-time.
double keplerE(double e, double M)
{
    // Starts Newton's method from E = M. With e below 1, the derivative 1 - e cos E never reaches
    // 0.
    double E = M;
    // A fixed 100 steps, well past the point where the iteration settles for these M and e.
    for (int i = 0; i < 100; ++i)
        E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    return E;
}

// 10 values of M times 2 of e gives 20 cases, run two at a time. Each case is checked against E
// and the radius computed here.
TEST(LocalSweep, TwentyKeplerCasesGiveTheAnswersWorkedOutHere)
{
    SweepPlace place;
    place.copyDemo("Kepler.kv");
    const Answer a = kvsweep({"run", "--range", "M=0.1:3:10", "--list", "e=0.1,0.6", "--collect", "E", "--printed",
                              "Eccentric anomaly E =", "--printed", "Radius =", "--jobs", "2",
                              place.path("Kepler.kv")});
    ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
    const QString csv = place.path("Kepler-sweep1.csv");
    EXPECT_TRUE(a.out.endsWith("done " + csv + "\n")) << a.out.toStdString();
    const CsvTable t = readCsvFile(csv);
    EXPECT_EQ(t.header, (CsvRow{"case", "M", "e", "E", "Eccentric anomaly E", "Radius", "status", "time (s)", "error"}));
    ASSERT_EQ(t.rows.size(), 20u);
    for (std::size_t r = 0; r < 20; ++r) {
        const CsvRow &row = t.rows[r];
        SCOPED_TRACE("case " + row[0]);
        EXPECT_EQ(row[0], std::to_string(r + 1));
        const double M = std::stod(row[1]), e = std::stod(row[2]);
        // For row r, M is the (r/2)-th of ten even steps from 0.1 to 3, and e alternates 0.1 and
        // 0.6 because e varies fastest. Row 6, for example, gives M = 0.1 + 2.9*3/9 =
        // 1.0666666666666667.
        EXPECT_NEAR(M, 0.1 + 2.9 * double(r / 2) / 9, 1e-15);
        EXPECT_EQ(e, r % 2 ? 0.6 : 0.1);
        const double E = keplerE(e, M);
        // The collected E carries full precision, so it must match to 1e-12. The printed E has
        // only six significant digits, so it gets a relative tolerance of 5e-6.
        EXPECT_NEAR(std::stod(row[3]), E, 1e-12);
        EXPECT_NEAR(std::stod(row[4]), E, 5e-6 * std::abs(E));
        // The test takes the radius as 7000*(1 - e cos E).
        const double radius = 7000 * (1 - e * std::cos(E));
        EXPECT_NEAR(std::stod(row[5]), radius, 5e-6 * radius) << "six digits as printed";
        EXPECT_EQ(row[6], "ok");
        EXPECT_EQ(row[8], "");
    }
    // Each case's files in a folder of its own.
    const QByteArray out7 = readBytes(place.path("Kepler-sweep1/cases/7/out.txt"));
    // Case 7 is row 6, whose numbers are worked out above. Its Set line gives M to full precision.
    EXPECT_TRUE(out7.contains("\r\n Set     : M = 1.0666666666666667, e = 0.1\r\n")) << out7.constData();
    EXPECT_TRUE(out7.contains(" Program : " + place.path("Kepler.kv").toLocal8Bit() + "\r\n"));
    // The results.csv inside the sweep folder must be byte for byte the table placed beside the
    // program.
    EXPECT_EQ(readBytes(place.path("Kepler-sweep1/results.csv")), readBytes(csv));
}

TEST(LocalSweep, AFailedCaseIsARowWithItsError)
{
    SweepPlace place;
    place.write("Ratio.kv", "Global all\r\nProblem Ratio\r\n   Parameter d = 1\r\n   q = 1/d\r\n"
                            "   Print \"q =\", q\r\nEnd Problem\r\n");
    const Answer a = kvsweep({"run", "--list", "d=2,0,4", "--collect", "q", "--printed", "q =", place.path("Ratio.kv")});
    EXPECT_EQ(a.exitCode, 1) << a.err.toStdString();
    const CsvTable t = readCsvFile(place.path("Ratio-sweep1.csv"));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (CsvRow{"1", "2", "0.5", "0.5", "ok", t.rows[0][5], ""}));
    EXPECT_EQ(t.rows[1], (CsvRow{"2", "0", "", "", "error", t.rows[1][5],
                                 place.path("Ratio.kv").toStdString() + "(4): division by zero"}));
    EXPECT_EQ(t.rows[2], (CsvRow{"3", "4", "0.25", "0.25", "ok", t.rows[2][5], ""}));
    // A second sweep of the same file takes the next name and leaves the first alone.
    const QByteArray first = readBytes(place.path("Ratio-sweep1.csv"));
    // A second sweep of the same program is written to Ratio-sweep2.csv. Its one case d=8 gives q
    // = 0.125.
    EXPECT_EQ(kvsweep({"run", "--list", "d=8", "--collect", "q", place.path("Ratio.kv")}).exitCode, 0);
    EXPECT_EQ(readCsvFile(place.path("Ratio-sweep2.csv")).rows.at(0).at(2), "0.125");
    EXPECT_EQ(readBytes(place.path("Ratio-sweep1.csv")), first);
}

// Six slow cases, two at a time, in a folder chosen with --folder. The sweep is cancelled once the
// first two have started.
TEST(LocalSweep, CancelEndsEveryRunningCaseAndLeavesNoProcess)
{
    SweepPlace place;
    place.write("Slow.kv", "Global all\r\nProblem Slow\r\n   Parameter n = 1\r\n   s = 0\r\n"
                           "   Do i = 1, 1000000000\r\n      s = s + n\r\n   End Do\r\nEnd Problem\r\n");
    const QString folder = place.path("sweeps/slow");
    const Answer started =
        kvsweep({"run", "--detach", "--folder", folder, "--list", "n=1,2,3,4,5,6", "--jobs", "2", place.path("Slow.kv")});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_EQ(started.out, "folder " + folder + "\n");
    // Waits with eventually's default timeout until both running cases have marked themselves
    // started.
    ASSERT_TRUE(eventually([&] { return QFile::exists(folder + "/cases/1/started") && QFile::exists(folder + "/cases/2/started"); }));
    ASSERT_FALSE(processesNaming(folder).isEmpty()) << "the cases run";

    const Answer cancelled = kvsweep({"cancel", folder});
    EXPECT_EQ(cancelled.exitCode, 1) << cancelled.err.toStdString();
    // Checks at once, with no waiting, that no process names the folder.
    EXPECT_EQ(processesNaming(folder), QStringList()) << "no process of the sweep is left";
    // The table beside the program, named after the folder.
    const CsvTable t = readCsvFile(place.path("slow.csv"));
    ASSERT_EQ(t.rows.size(), 6u);
    for (const CsvRow &row : t.rows)
        EXPECT_EQ(row.at(2), "cancelled") << "case " << row.at(0);
}

// --- Input kvsweep refuses ---------------------------------------------------------

struct Refusal {
    const char *name;
    // Each refusal's arguments come between "run" and the program.
    QStringList args;    // before the program
    const char *error;   // stderr's first line
};

class SweepRefuses : public ::testing::TestWithParam<Refusal> {};

// Every refusal exits with 64, and the first line of stderr must match. The test folder must hold
// only the copied Pendulum.kv, so no sweep folder or table was made.
TEST_P(SweepRefuses, WithAMessageAndNothingLeftBehind)
{
    SweepPlace place;
    place.copyDemo("Pendulum.kv");
    const Answer a = kvsweep(QStringList{"run"} + GetParam().args + QStringList{place.path("Pendulum.kv")});
    EXPECT_EQ(a.exitCode, 64);
    EXPECT_EQ(a.err.section('\n', 0, 0).toStdString(), GetParam().error);
    EXPECT_EQ(QDir(place.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"Pendulum.kv"});
}

// Pendulum's Parameters are g and L, and theta is a plain value, not a Parameter. Two ranges of
// 1000 give 1000*1000 = 1000000 cases, which need --yes. Two ranges of 10000 give 100000000, past
// the limit of 10000000, and are refused outright. GivenTwice names L in both --list and --set.
INSTANTIATE_TEST_SUITE_P(
    Table, SweepRefuses,
    ::testing::Values(
        Refusal{"UnknownParameter", {"--list", "Len=1,2"},
                "kvsweep: the program has no Parameter named 'Len' (its Parameters: g, L)"},
        Refusal{"PlainValueIsNoParameter", {"--list", "theta=1,2"},
                "kvsweep: the program has no Parameter named 'theta' (its Parameters: g, L)"},
        Refusal{"BadNumber", {"--list", "L=1,two"}, "kvsweep: --list L=1,two: 'two' is not a number"},
        Refusal{"RangeWithoutCount", {"--range", "L=1:2"}, "kvsweep: --range L=1:2: give FROM:TO:COUNT"},
        Refusal{"LogRangeThroughZero", {"--logrange", "L=0:2:5"},
                "kvsweep: --logrange L=0:2:5: a logarithmic range needs FROM and TO above 0"},
        Refusal{"RandomWithoutDraws", {"--random", "L=1:2"}, "kvsweep: --random needs --draws N, the number of draws"},
        Refusal{"GivenTwice", {"--list", "L=1,2", "--set", "L=3"}, "kvsweep: the Parameter L is given more than once"},
        Refusal{"NothingVaries", {"--collect", "theta"},
                "kvsweep: nothing varies: give --list, --range, --logrange, --random or --cases"},
        Refusal{"CollectsAnArrayOrNothing", {"--list", "L=1", "--collect", "phi"},
                "kvsweep: --collect phi: the program has no plain value named 'phi'"},
        Refusal{"AMillionCasesAsksFirst", {"--range", "L=0.1:2:1000", "--range", "g=9:10:1000"},
                "kvsweep: the sweep makes 1000000 cases; give --yes to run that many"},
        Refusal{"MoreThanAnySweep", {"--range", "L=0.1:2:10000", "--range", "g=9:10:10000"},
                "kvsweep: the sweep makes more than 10000000 cases, more than one sweep runs"},
        Refusal{"SlurmWithoutSharedFolder", {"--slurm", "batch", "--list", "L=1"},
                "kvsweep: --slurm needs --shared FOLDER, a folder every node of the cluster sees"},
        Refusal{"UnknownOption", {"--lits", "L=1"}, "kvsweep: unknown option --lits"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SweepRefusesProgram, WithErrorsNamesThem)
{
    SweepPlace place;
    place.write("Bad.kv", "Global all\r\nProblem Bad\r\n   Parameter a = 1\r\n   x = (a\r\nEnd Problem\r\n");
    const Answer a = kvsweep({"run", "--list", "a=1,2", place.path("Bad.kv")});
    EXPECT_EQ(a.exitCode, 64);
    EXPECT_EQ(a.err.toStdString(), "kvsweep: the program has errors; mend them first:\n" + place.path("Bad.kv").toStdString() +
                                       "(4): expected ')', found the end of the statement\n");
}

} // namespace
