/*
 * Tests of the process services. PosixProcessService splits a command line at blanks with no
 * quoting, starts real host programs without a shell, raises DOS error codes when a program cannot
 * start, and runs regedit and COMMAND.COM /C COPY itself. The test environment's env.processes
 * records starts, builtins and opened URLs instead of launching anything. Each test builds its own
 * TestEnvironment, with its own prefix, drives, file system and registry.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "platform/RuntimeError.h"
#include "support/TestEnvironment.h"
#include "support/Errors.h"
#include "support/Wait.h"

using namespace kv;
using kv::test::TestEnvironment;

namespace {

using kv::test::errorOf;

// ORs the execute bits into the current permissions, so the read and write bits stay; a file left
// without them is refused with PathFileAccess, as the "not executable" row shows.
void makeExecutable(const QString& host)
{
    QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

} // namespace

TEST(Processes, CommandLineIsSplitAtBlanks)
{
    // Every run of blanks separates words and quotes do not group: "y z" gives the two words "y
    // and z", each keeping its quote character, and leading, doubled or trailing blanks give no
    // empty word.
    EXPECT_EQ(PosixProcessService::splitCommandLine(QStringLiteral("c:\\a.pif  x \"y z\" ")),
              (QStringList{QStringLiteral("c:\\a.pif"), QStringLiteral("x"), QStringLiteral("\"y"),
                           QStringLiteral("z\"")}));
    // A line of blanks yields no words, which start() reports as FileNotFound (the "empty command
    // line" row).
    EXPECT_EQ(PosixProcessService::splitCommandLine(QStringLiteral("   ")), QStringList());
}

// A real program started through the real service: every word reaches it as a plain
// argument, and nothing a shell would act on (; $( ) ` | >) is acted on.
TEST(Processes, ArgumentsReachTheProgramUntouchedAndNoShellRuns)
{
    TestEnvironment env;
    env.makeDir(QStringLiteral("C:\\User"));
    // The script writes to a temporary file and renames it into place, so the polling below never
    // reads a half-written result.
    env.writeFile(QStringLiteral("C:\\tools\\echo-args"),
                  "#!/bin/sh\n"
                  "out=\"$KVWIN_PREFIX/drive_c/result.txt\"\n"
                  "{ printf 'state=%s\\n' \"$KVWIN_WINDOW_STATE\"; printf 'cwd=%s\\n' \"$(pwd -P)\";\n"
                  "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                  "mv \"$out.tmp\" \"$out\"\n");
    makeExecutable(env.host(QStringLiteral("C:\\tools\\echo-args")));
    // This becomes the program's working directory; the script reports it through pwd -P, so the
    // expected value is the canonical host path.
    env.fs->changeDirectory(QStringLiteral("C:\\User"));

    PosixProcessService processes(*env.fs, *env.registry);
    // The folder is spelled in another case than it was created in. Words are cut only at blanks,
    // so "$(touch pwned)" arrives as the two words "…$(touch" and "pwned)…".
    processes.start(QStringLiteral("C:\\TOOLS\\echo-args C:\\User\\a;b$(touch pwned)\"q\".kv 'x' `touch pwned` |more >out"),
                    WindowState::Hidden);

    const QString result = env.host(QStringLiteral("C:\\result.txt"));
    // start() returns without waiting for the program, so the test polls until the result file
    // appears.
    ASSERT_TRUE(kv::test::eventually([&] { return QFileInfo::exists(result); })) << "the program never ran";
    QFile f(result);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the final newline. "state=hidden" is how
    // WindowState::Hidden reaches the program.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("state=hidden"),
                           QStringLiteral("cwd=") + QFileInfo(env.host(QStringLiteral("C:\\User"))).canonicalFilePath(),
                           QStringLiteral("arg=C:\\User\\a;b$(touch"), QStringLiteral("arg=pwned)\"q\".kv"),
                           QStringLiteral("arg='x'"), QStringLiteral("arg=`touch"), QStringLiteral("arg=pwned`"),
                           QStringLiteral("arg=|more"), QStringLiteral("arg=>out")}));
    // Only a shell acting on $( ), backquotes or > would create a file named pwned or out anywhere
    // under the prefix.
    QDirIterator it(env.prefix(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        EXPECT_NE(name, QStringLiteral("pwned"));
        EXPECT_NE(name, QStringLiteral("out"));
    }
}

TEST(Processes, AProgramThatCannotStartRaises)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\tools\\plain.txt"), "not a program");
    env.makeDir(QStringLiteral("C:\\tools\\folder"));
    PosixProcessService processes(*env.fs, *env.registry);

    // Q: is mapped to no folder, which gives DeviceUnavailable. A: was never added in this
    // environment, which gives DiskNotReady. The last three rows fail inside the regedit and COPY
    // builtins.
    struct Row { const char* name; QString commandLine; int error; } rows[] = {
        {"missing program", QStringLiteral("C:\\tools\\run-KV-W9x.pif a b"), Err::FileNotFound},
        {"not executable", QStringLiteral("C:\\tools\\plain.txt"), Err::PathFileAccess},
        {"a folder", QStringLiteral("c:\\TOOLS\\folder"), Err::PathFileAccess},
        {"drive without folder", QStringLiteral("Q:\\plots.exe"), Err::DeviceUnavailable},
        {"empty command line", QStringLiteral(" "), Err::FileNotFound},
        {"regedit without its script", QStringLiteral("regedit /s C:\\none.reg"), Err::FileNotFound},
        {"copy from nowhere", QStringLiteral("COMMAND.COM /C COPY c:\\none.kv c:\\"), Err::FileNotFound},
        {"copy to a floppy drive without medium", QStringLiteral("COMMAND.COM /C COPY c:\\tools\\plain.txt a:"),
         Err::DiskNotReady},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf([&] { processes.start(row.commandLine, WindowState::Normal); }), row.error);
    }
}

TEST(Processes, RegeditImportsItsScriptBeforeStartReturns)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK-Tools\\re-start.reg"),
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce]\r\n"
                  "\"KV-Win startup\"=\"C:\\\\BK-Tools\\\\KV-Win\\\\KV-Win.exe\"\r\n");
    for (const QString& commandLine : {QStringLiteral("regedit /s c:\\bk-tools\\re-start.reg"),
                                       QStringLiteral("C:\\WINDOWS\\REGEDIT.EXE /S C:\\BK-Tools\\re-start.reg")}) {
        SCOPED_TRACE(commandLine.toStdString());
        // The value is deleted before each command, so each iteration proves its own import.
        env.registry->deleteValue(RootKey::CurrentUser,
                                  QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
                                  QStringLiteral("KV-Win startup"));
        // The registry is read as soon as start() returns, which requires the import to finish
        // synchronously.
        env.processes->start(commandLine, WindowState::Hidden);
        EXPECT_EQ(env.registry->value(RootKey::CurrentUser,
                                      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
                                      QStringLiteral("KV-Win startup")),
                  RegistryValue::fromText(QStringLiteral("C:\\BK-Tools\\KV-Win\\KV-Win.exe")));
    }
    // Both spellings, the bare name and the full path with an uppercase /S, are handled as
    // builtins, and no external start is recorded.
    EXPECT_EQ(env.processes->builtins.size(), 2);
    EXPECT_TRUE(env.processes->started.isEmpty());
}

TEST(Processes, CommandComCopiesIntoADriveAFolderOrAFile)
{
    TestEnvironment env;
    // Drive A is added here, so a copy to a: succeeds instead of raising DiskNotReady.
    env.addDrive(QLatin1Char('A'));
    env.writeFile(QStringLiteral("C:\\User\\Test1.KV"), "code\r\n");
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.bnk"), "marker");
    // The target is longer than the source, so only a full replacement leaves exactly "marker".
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.tmp"), "an older, longer copy");
    env.makeDir(QStringLiteral("C:\\Backup"));

    struct Row { const char* name; QString commandLine; QString copy; QByteArray content; } rows[] = {
        {"into a drive root, under the file's own name", QStringLiteral("COMMAND.COM /C COPY c:\\user\\test1.kv a:"),
         QStringLiteral("A:\\Test1.KV"), "code\r\n"},
        {"into a folder", QStringLiteral("command.com /c copy c:\\user\\test1.kv c:\\backup"),
         QStringLiteral("C:\\Backup\\Test1.KV"), "code\r\n"},
        {"over an existing file", QStringLiteral("COMMAND.COM /C COPY c:\\bk-tools\\kv-win\\dosstart.bnk c:\\bk-tools\\kv-win\\dosstart.tmp"),
         QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.tmp"), "marker"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        env.processes->start(row.commandLine, WindowState::Hidden);
        // The copy keeps the stored case of the source name, Test1.KV, although the command
        // spelled it in lowercase.
        EXPECT_EQ(env.readFile(row.copy), row.content);
    }
    EXPECT_EQ(env.processes->builtins.size(), 3);
}

TEST(Processes, ShellOpenHandsFilesAsUrlsAndWebAddressesAsTheyAre)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\kv-manual 1.rtf"), "{\\rtf1}");

    // The local file is found in any case and handed on as a file URL of its host path, in the
    // name's stored case.
    EXPECT_TRUE(env.processes->shellOpen(QStringLiteral("c:\\bk-tools\\kv-win\\KV-MANUAL 1.RTF"), WindowState::Maximized));
    // A web address is passed on unchanged, even without a scheme.
    EXPECT_TRUE(env.processes->shellOpen(QStringLiteral("www.example.com/book"), WindowState::Maximized));
    EXPECT_TRUE(env.processes->shellOpen(QStringLiteral("https://example.com/a?b=1"), WindowState::Maximized));
    // Reported, not opened.
    EXPECT_FALSE(env.processes->shellOpen(QStringLiteral("C:\\missing.txt"), WindowState::Maximized));
    EXPECT_FALSE(env.processes->shellExecute(QStringLiteral("print"), QStringLiteral("C:\\missing.txt"),
                                             WindowState::Normal));

    EXPECT_EQ(env.processes->openedUrls,
              (QStringList{QUrl::fromLocalFile(env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\kv-manual 1.rtf"))).toString(),
                           QStringLiteral("www.example.com/book"), QStringLiteral("https://example.com/a?b=1")}));
    // opened keeps the requests in the caller's spelling with their window state. It has four
    // entries while openedUrls has three, so a request can be recorded without any URL being
    // opened.
    ASSERT_EQ(env.processes->opened.size(), 4);
    EXPECT_EQ(env.processes->opened.first(),
              qMakePair(QStringLiteral("c:\\bk-tools\\kv-win\\KV-MANUAL 1.RTF"), WindowState::Maximized));
}

TEST(RecordingProcesses, RecordsExternalStartsInsteadOfLaunching)
{
    TestEnvironment env;
    env.layInstallation();
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-W9x.pif"), "#!/bin/sh\n");
    makeExecutable(env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-W9x.pif")));
    env.fs->changeDirectory(QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));

    // The program exists and is executable, so the start is only recorded, never launched.
    env.processes->start(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-W9x.pif a b"), WindowState::Minimized);
    // By default a missing program still raises, as with the real service.
    EXPECT_EQ(errorOf([&] { env.processes->start(QStringLiteral("C:\\plots.exe x"), WindowState::Normal); }),
              Err::FileNotFound);
    // With allowMissingPrograms set, the same missing program is recorded under its host path
    // instead of raising.
    env.processes->allowMissingPrograms = true;
    env.processes->start(QStringLiteral("C:\\plots.exe x"), WindowState::Normal);

    // The start that raised left no entry, so only the two successful starts are counted.
    ASSERT_EQ(env.processes->started.size(), 2);
    const auto& run = env.processes->started.first();
    EXPECT_EQ(run.commandLine, QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-W9x.pif a b"));
    EXPECT_EQ(run.hostProgram, env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-W9x.pif")));
    // The arguments exclude the program word itself.
    EXPECT_EQ(run.arguments, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(run.hostWorkingDir, env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\User")));
    EXPECT_EQ(run.state, WindowState::Minimized);
    EXPECT_EQ(env.processes->started.last().hostProgram, env.host(QStringLiteral("C:\\plots.exe")));
    // Neither command is regedit or COPY, so no builtin ran.
    EXPECT_TRUE(env.processes->builtins.isEmpty());
}
