// kvrun's command line, run as a process in a folder of real files: an unknown option is
// a usage error that writes nothing, "--" lets a file be named like an option, and
// --check reports a program's errors without running it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// AddressSanitizer needs the address space a memory limit takes away: kvrun sets none there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature instead of defining the GCC macro checked
// first, so both ways are tried before a run counts as unsanitized.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
// A compiler that has neither the GCC macro nor __has_feature is taken to build without
// AddressSanitizer, and the memory-limit row runs.
constexpr bool Sanitized = false;
#endif

// Two elements summing to 3 give the " sum            3" line RunsAProgram looks for. The Plot is
// the statement that makes the table expect a .plt file named after the program. Lines end in CR
// LF, as kvrun writes its own output.
const char *const kGood = "Global all\r\nProblem P\r\n  Array a(2)\r\n  Data a / 1, 2 /\r\n"
                          "  Print \"sum\", a(1) + a(2)\r\n  Plot a, a\r\nEnd Problem\r\n";
// Ten million elements of 64 bytes: far over a 100 MB memory limit.
const char *const kBig = "Global all\r\nProblem P\r\n  Array a(1e7)\r\n  Print \"a1\", a(1)\r\nEnd Problem\r\n";
const char *const kFaulty = "Global all\r\nProblem P\r\n  x 1\r\n  Print x\r\n  y = (2\r\nEnd Problem\r\n";

// One kvrun invocation and everything it must leave behind: exit code, standard output, standard
// error and the files it wrote.
struct Call {
    const char *name;
    QStringList args;
    const char *input;      // standard input
    int exitCode;
    const char *out;        // standard output whole, or the line it must hold (contains)
    // True compares standard output with out exactly; false only requires out to appear somewhere
    // in it.
    bool wholeOut;
    // Checked with find, so an empty string always matches and places no demand on standard error.
    const char *err;        // a text standard error must hold
    // Compared exactly, in the name order QDir::Name gives, so a stray extra file fails the row as
    // surely as a missing one.
    QStringList written;    // files the run leaves in the folder, besides the programs
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const Call &c, std::ostream *os) { *os << c.name; }

class KvrunCommandLine : public ::testing::TestWithParam<Call> {};

TEST_P(KvrunCommandLine, DoesWhatItSays)
{
    const Call &c = GetParam();
    // Under AddressSanitizer kvrun sets no memory limit, so this row could not reach its expected
    // exit code and is skipped.
    if (Sanitized && std::string(c.name) == "MemoryLimitStopsTheRunCleanly")
        GTEST_SKIP() << "no memory limit under AddressSanitizer";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // kvrun in a folder of its own, so that anything it writes beside itself shows.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    // kvrun runs from a copy inside the temporary folder, so any file it writes beside its own
    // executable shows up in the check on bin at the end.
    const QString kvrun = dir.filePath(QStringLiteral("bin/kvrun"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVRUN_PATH), kvrun));
    // The owner-execute bit is set explicitly so the copy can be started whatever permissions
    // copying left on it.
    QFile::setPermissions(kvrun, QFile::permissions(kvrun) | QFileDevice::ExeOwner);
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    // The names beginning with "--" test that "--" makes kvrun read the next argument as a file,
    // not an option. All five programs are written in every case so each row finds its input, and
    // they are removed from the listing before the written files are compared.
    const QStringList programs = {QStringLiteral("good.kv"), QStringLiteral("--help.kv"), QStringLiteral("--out.kv"),
                                  QStringLiteral("faulty.kv"), QStringLiteral("big.kv")};
    for (const QString &name : programs) {
        QFile f(work + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name == QLatin1String("faulty.kv") ? kFaulty : name == QLatin1String("big.kv") ? kBig : kGood);
    }

    QProcess p;
    p.setWorkingDirectory(work);
    p.start(kvrun, c.args);
    ASSERT_TRUE(p.waitForStarted());
    // Input is written before the write channel closes, so a program read from "-" sees all of it
    // followed by end of input; without the close, kvrun could wait for input forever.
    if (c.input)
        p.write(c.input);
    p.closeWriteChannel();
    // The 60-second wait only guards against a hung run; the big.kv memory row needs time to reach
    // its limit.
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), c.exitCode) << out << err;
    if (c.wholeOut)
        EXPECT_EQ(out, c.out);
    else
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;

    // What remains after the five programs are removed is exactly what the run created.
    QStringList left = QDir(work).entryList(QDir::Files, QDir::Name);
    for (const QString &name : programs)
        left.removeOne(name);
    EXPECT_EQ(left, c.written);
    // bin must hold only the kvrun copy: no run writes anything beside the executable.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kvrun")});
}

// Exit codes in this table: 0 for a successful run or clean check, 1 when --check finds errors, 2
// when the memory limit stops a run, and 64 for any usage error. Every usage-error row expects no
// standard output and no files written.
INSTANTIATE_TEST_SUITE_P(
    Table, KvrunCommandLine,
    ::testing::Values(
        Call{"RunsAProgram", {"good.kv"}, nullptr, 0, " sum            3\r\n", false, "", {"good.plt"}},
        Call{"UnknownOptionIsAUsageError", {"--bogus", "good.kv"}, nullptr, 64, "", true,
             "kvrun: unknown option --bogus\nusage: kvrun", {}},
        Call{"UnknownOptionAfterTheFile", {"good.kv", "-x"}, nullptr, 64, "", true, "kvrun: unknown option -x\n", {}},
        Call{"OptionWithoutItsValue", {"good.kv", "--out"}, nullptr, 64, "", true, "kvrun: --out needs a value\n", {}},
        Call{"HelpIsNoRun", {"--help"}, nullptr, 0, "", true, "usage: kvrun", {}},
        Call{"FileNamedLikeHelpAfterDashes", {"--", "--help.kv"}, nullptr, 0, " Normal end of P.\r\n", false, "",
             {"--help.plt"}},
        Call{"FileNamedLikeOutAfterDashes", {"--max-seconds", "9", "--", "--out.kv"}, nullptr, 0,
             " Program : --out.kv\r\n", false, "", {"--out.plt"}},
        Call{"MemoryLimitStopsTheRunCleanly", {"--max-memory", "100", "big.kv"}, nullptr, 2,
             "\r\nbig.kv(3): the run needed more memory than its limit of 100 MB (--max-memory) and was stopped\r\n", false,
             "big.kv(3): the run needed more memory than its limit of 100 MB (--max-memory) and was stopped\n", {}},
        Call{"MemoryLimitIsANumber", {"--max-memory", "lots", "big.kv"}, nullptr, 64, "", true,
             "--max-memory lots: 'lots' is not a number of MB", {}},
        Call{"OutputLimitIsANumber", {"--max-output", "-1", "good.kv"}, nullptr, 64, "", true,
             "--max-output -1: '-1' is not a number of MB", {}},
        Call{"CheckOfACleanProgramSaysNothing", {"--check", "good.kv"}, nullptr, 0, "", true, "", {}},
        Call{"CheckListsTheErrors", {"--check", "faulty.kv"}, nullptr, 1,
             "faulty.kv(3): expected '=' after 'x', found '1'\n"
             "faulty.kv(5): expected ')', found the end of the statement\n",
             true, "", {}},
        Call{"CheckReadsStandardInput", {"--check", "--shown-path", "c:\\user\\typed.kv", "-"}, kFaulty, 1,
             "c:\\user\\typed.kv(3): expected '=' after 'x', found '1'\n"
             "c:\\user\\typed.kv(5): expected ')', found the end of the statement\n",
             true, "", {}},
        Call{"CheckTakesOneProgram", {"--check", "good.kv", "faulty.kv"}, nullptr, 64, "", true, "usage: kvrun", {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
