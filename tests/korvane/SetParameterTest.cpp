// kvrun --set gives a Parameter another value for one run and says so in the output;
// a name that is no Parameter, or a value that is no number, stops it before anything runs.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// h follows n, so a set n reaches the Parameters declared after it.
const char *const kProgram = "Global all\r\n"
                             "Problem P\r\n"
                             "   Parameter a = 2, b = 3\r\n"
                             "   Parameter n = 4, h = 1/n\r\n"
                             "   c = a*b\r\n"
                             "   Print \"c =\", c, \" h =\", h\r\n"
                             "End Problem\r\n";

struct SetCase {
    const char *name;
    std::vector<const char *> sets;   // each after its own --set
    int exitCode;
    const char *setLine;              // the output's " Set     : ..." line; empty: no output
    const char *printLine;
    const char *error;                // stderr, whole
};

class SetParameter : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetParameter, ChangesTheRunOrStopsIt)
{
    const SetCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile program(dir.filePath(QStringLiteral("p.kv")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(kProgram);
    program.close();

    QStringList args;
    for (const char *s : c.sets)
        args << QStringLiteral("--set") << QString::fromLatin1(s);
    // The program is named as plain "p.kv". It is found because the working directory is set to
    // the folder, and the output's Program line then reads "p.kv" as well.
    args << QStringLiteral("--out") << dir.filePath(QStringLiteral("out.txt")) << QStringLiteral("p.kv");
    QProcess kvrun;
    kvrun.setWorkingDirectory(dir.path());
    kvrun.start(QStringLiteral(KVRUN_PATH), args);
    // Allows up to a minute. A kvrun that hangs fails the test instead of stalling it.
    ASSERT_TRUE(kvrun.waitForFinished(60000));
    EXPECT_EQ(kvrun.exitCode(), c.exitCode);
    EXPECT_EQ(QString::fromLocal8Bit(kvrun.readAllStandardError()).toStdString(), c.error);

    QFile out(dir.filePath(QStringLiteral("out.txt")));
    // An empty setLine marks a refused --set. The check looks only at its first character.
    if (!*c.setLine) {
        EXPECT_FALSE(out.exists()) << "nothing runs after a bad --set";
        return;
    }
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves the '\r' of each CRLF line end in place, so every expected line
    // below gets a "\r" added.
    const QList<QByteArray> lines = out.readAll().split('\n');
    // Makes sure lines[5] exists before the fixed indexes below are read.
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[1], " Program : p.kv\r");
    EXPECT_EQ(lines[2].toStdString(), std::string(c.setLine) + "\r");
    EXPECT_EQ(lines[3], " Levels  : 00    Solver: (none)\r");
    EXPECT_EQ(lines[5].toStdString(), std::string(c.printLine) + "\r");
}

// ReachesLaterParameters works like this: n=8 makes h = 1/8 = 0.125, while c stays 2*3 = 6. In
// LastOfOneNameWins, n is listed first in the Set line but with its last value, 16, so h = 0.0625;
// a=1 gives c = 1*3 = 3. OldExponentLetter reads 1.5D1 as 15 and .5 as 0.5, so c = 7.5. Every
// refusal exits with 64 and writes no out.txt.
INSTANTIATE_TEST_SUITE_P(
    Table, SetParameter,
    ::testing::Values(
        SetCase{"Plain", {"a=5"}, 0, " Set     : a = 5", " c =           15  h =         0.25", ""},
        SetCase{"Exponent", {"a=1e3"}, 0, " Set     : a = 1000", " c =         3000  h =         0.25", ""},
        SetCase{"Negative", {"b=-4"}, 0, " Set     : b = -4", " c =           -8  h =         0.25", ""},
        SetCase{"OldExponentLetter", {"a=1.5D1", "b=.5"}, 0, " Set     : a = 15, b = 0.5",
                " c =          7.5  h =         0.25", ""},
        SetCase{"ReachesLaterParameters", {"n=8"}, 0, " Set     : n = 8", " c =            6  h =        0.125", ""},
        SetCase{"LastOfOneNameWins", {"n=8", "a=1", "n=16"}, 0, " Set     : n = 16, a = 1",
                " c =            3  h =       0.0625", ""},
        SetCase{"UnknownName", {"x=1"}, 64, "", "",
                "kvrun: --set: the program has no Parameter named 'x' (its Parameters: a, b, n, h)\n"},
        SetCase{"NamesKeepTheirCase", {"A=1"}, 64, "", "",
                "kvrun: --set: the program has no Parameter named 'A' (its Parameters: a, b, n, h)\n"},
        SetCase{"PlainValueIsNoParameter", {"c=1"}, 64, "", "",
                "kvrun: --set: the program has no Parameter named 'c' (its Parameters: a, b, n, h)\n"},
        SetCase{"BadNumber", {"a=abc"}, 64, "", "", "kvrun: --set a=abc: 'abc' is not a number\n"},
        SetCase{"TwoPoints", {"a=1.2.3"}, 64, "", "", "kvrun: --set a=1.2.3: '1.2.3' is not a number\n"},
        SetCase{"TooLarge", {"a=1e999"}, 64, "", "", "kvrun: --set a=1e999: '1e999' is not a number\n"},
        SetCase{"NoValue", {"a="}, 64, "", "", "kvrun: --set a=: '' is not a number\n"},
        SetCase{"NoEqualsSign", {"a"}, 64, "", "",
                "kvrun: --set a: give NAME=VALUE, with NAME a Parameter of the program\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// With n=3, h is 1/3, which the Print line would round. The values file must hold it to full
// double precision, and it lists a, b, c, h and n in name order, not in the program's order.
TEST(SetParameterValues, FileHoldsEveryFinalValueExactly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile program(dir.filePath(QStringLiteral("p.kv")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(kProgram);
    program.close();
    QProcess kvrun;
    kvrun.setWorkingDirectory(dir.path());
    // Every path is relative to the working directory set above, so v.txt and out.txt land in the
    // temporary folder.
    kvrun.start(QStringLiteral(KVRUN_PATH), {"--set", "n=3", "--values", "v.txt", "--out", "out.txt", "p.kv"});
    ASSERT_TRUE(kvrun.waitForFinished(60000));
    EXPECT_EQ(kvrun.exitCode(), 0);
    QFile values(dir.filePath(QStringLiteral("v.txt")));
    ASSERT_TRUE(values.open(QIODevice::ReadOnly));
    // 1/3 to the last bit, not as printed.
    EXPECT_EQ(values.readAll(), QByteArray("kvrun values 1\n"
                                           "a\t2\n"
                                           "b\t3\n"
                                           "c\t6\n"
                                           "h\t0.3333333333333333\n"
                                           "n\t3\n"));
}

} // namespace
