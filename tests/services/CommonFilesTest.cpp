/*
 * Tests the path and file helpers against a simulated file system with drives, a current
 * directory, scripted dialogs and a process recorder. SplitPath, ShortPath and CommandLineWord
 * reshape paths; FileExists and dirExists probe them and handle drive trouble through message
 * boxes; ShellCopy runs a COMMAND.COM COPY built from those shapes. An error the probes do not
 * expect shows a critical box and closes the main window, counted in mainWindowCloses. Each
 * expected box is queued with its answer, and optionally an action run when it is answered, before
 * the call.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "services/CommonFiles.h"
#include "support/TestEnvironment.h"

using namespace kv;
using namespace kv::mdlCommonFiles;
using kv::test::TestEnvironment;

namespace {

// Box titles each probe uses and the floppy prompt; the expectations compare them character for
// character.
const QString kFileExistsTitle = QStringLiteral("In 'FileExists' routine ...");
const QString kDirExistsTitle = QStringLiteral("In 'dirExists' routine ...");
const QString kFloppyPrompt = QStringLiteral("Put a floppy disk in the drive and cloce the drive door.");

} // namespace

// SplitPath returns the file part and writes the folder part through its out-parameter, without a
// trailing backslash; a bare name takes the current directory and a trailing backslash gives an
// empty file part.
TEST(CommonFiles, SplitPath)
{
    TestEnvironment env;
    env.makeDir(QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    // The name-only row depends on this current directory.
    env.fs->changeDirectory(QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    struct Row { const char* name; QString path; QString file; QString dir; } rows[] = {
        {"full path", QStringLiteral("c:\\a\\b\\c.kv"), QStringLiteral("c.kv"), QStringLiteral("c:\\a\\b")},
        {"name only: the current directory", QStringLiteral("test1.kv"), QStringLiteral("test1.kv"),
         QStringLiteral("C:\\BK-Tools\\KV-Win\\User")},
        {"file in a drive root", QStringLiteral("a:\\x.kv"), QStringLiteral("x.kv"), QStringLiteral("a:")},
        {"trailing backslash", QStringLiteral("c:\\dir\\"), QString(), QStringLiteral("c:\\dir")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Preset so that a call leaving the folder untouched would fail the check.
        QString dir = QStringLiteral("unchanged");
        EXPECT_EQ(SplitPath(*env.ctx, row.path, dir), row.file);
        EXPECT_EQ(dir, row.dir);
    }
}

// ShortPath gives the lower-cased short form of an existing path, or empty when the file or drive
// is missing or the result would be longer than 164 characters.
TEST(CommonFiles, ShortPath)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\Program Files\\X.kv"), "x");
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), "x");
    // 2 + 16 * 9 + 7 + 1 + 10 = 164 characters of short names fit; one more does not.
    QString longFolder = QStringLiteral("C:");
    // Eight-letter folder names are already short names, so the short form equals the lower-cased
    // long path and its length is exact.
    for (int i = 0; i < 16; ++i)
        longFolder += QStringLiteral("\\") + QString(8, QLatin1Char('f'));
    // A blank plus six letters makes the seven characters counted for the last folder.
    longFolder += QStringLiteral("\\") + QString(6, QLatin1Char('f'));
    env.writeFile(longFolder + QStringLiteral("\\1234567.kv"), "x");
    // The eight-digit name adds one character, giving 165.
    env.writeFile(longFolder + QStringLiteral("\\12345678.kv"), "x");

    struct Row { const char* name; QString path; QString shortForm; } rows[] = {
        {"existing path, short and lower-cased", QStringLiteral("C:\\Program Files\\X.kv"), QStringLiteral("c:\\progra~1\\x.kv")},
        {"mixed case found in any case", QStringLiteral("C:\\bk-tools\\kv-win\\user\\test1.kv"),
         QStringLiteral("c:\\bk-tools\\kv-win\\user\\test1.kv")},
        {"missing file", QStringLiteral("C:\\Program Files\\Y.kv"), QString()},
        {"missing drive", QStringLiteral("Q:\\x.kv"), QString()},
        {"164 characters", longFolder + QStringLiteral("\\1234567.kv"), (longFolder + QStringLiteral("\\1234567.kv")).toLower()},
        {"165 characters do not fit", longFolder + QStringLiteral("\\12345678.kv"), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShortPath(*env.ctx, row.path), row.shortForm);
    }
}

// The probes tell files from folders, ignore case and show no box for ordinary present or absent
// paths.
TEST(CommonFiles, FileExistsAndDirExistsOnTheSameFolder)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), "x");
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\.hidden.kv"), "x");
    const QString folder = QStringLiteral("C:\\BK-Tools\\KV-Win\\User");

    EXPECT_FALSE(FileExists(*env.ctx, folder));
    EXPECT_TRUE(dirExists(*env.ctx, folder));
    EXPECT_TRUE(dirExists(*env.ctx, QStringLiteral("c:\\bk-tools\\kv-win\\USER")));
    EXPECT_TRUE(dirExists(*env.ctx, QStringLiteral("c:")));
    EXPECT_TRUE(FileExists(*env.ctx, folder + QStringLiteral("\\test1.kv")));
    // A name that starts with a dot is not reported, though the file was written.
    EXPECT_FALSE(FileExists(*env.ctx, folder + QStringLiteral("\\.hidden.kv")));
    EXPECT_FALSE(FileExists(*env.ctx, folder + QStringLiteral("\\none.kv")));
    EXPECT_FALSE(dirExists(*env.ctx, folder + QStringLiteral("\\Test1.KV")));
    EXPECT_FALSE(dirExists(*env.ctx, QStringLiteral("C:\\none")));
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

// Drive Q is not present: each probe shows an exclamation box quoting the path as given and
// returns false without closing the main window.
TEST(CommonFiles, ADriveWithoutFolderIsReported)
{
    TestEnvironment env;
    env.dialogs.expectMessage(kFileExistsTitle, QStringLiteral("This drive or path does not exist: Q:\\x.kv"),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    env.dialogs.expectMessage(kDirExistsTitle, QStringLiteral("This drive or path does not exist: q:\\data"),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    EXPECT_FALSE(FileExists(*env.ctx, QStringLiteral("Q:\\x.kv")));
    EXPECT_FALSE(dirExists(*env.ctx, QStringLiteral("q:\\data")));
    EXPECT_EQ(env.mainWindowCloses, 0);
}

// Drive A starts absent; the action adds it before the OK answer, so the retry finds it and
// dirExists returns true.
TEST(CommonFiles, FloppyPromptRetriesOnOkAfterTheDiskIsIn)
{
    TestEnvironment env;
    env.dialogs.expectMessage(kDirExistsTitle, kFloppyPrompt, MsgIcon::Exclamation, MsgButtons::OKCancel,
                              MsgAnswer::OK, [&] { env.addDrive(QLatin1Char('A')); });
    EXPECT_TRUE(dirExists(*env.ctx, QStringLiteral("a:")));
}

// No disk appears, so each OK brings the prompt back; only Cancel ends it, with false.
TEST(CommonFiles, FloppyPromptKeepsAskingUntilCancel)
{
    TestEnvironment env;
    env.dialogs.expectMessage(kFileExistsTitle, kFloppyPrompt, MsgIcon::Exclamation, MsgButtons::OKCancel, MsgAnswer::OK);
    env.dialogs.expectMessage(kFileExistsTitle, kFloppyPrompt, MsgIcon::Exclamation, MsgButtons::OKCancel,
                              MsgAnswer::Cancel);
    EXPECT_FALSE(FileExists(*env.ctx, QStringLiteral("A:\\test1.kv")));
    EXPECT_EQ(env.mainWindowCloses, 0);
}

TEST(CommonFiles, AnUnexpectedErrorIsShownAndClosesTheMainWindow)
{
    TestEnvironment env;
    // A plain file where drive D's folder would be makes D unreadable, which FileExists meets as
    // error 75.
    QFile(env.prefix() + QStringLiteral("/drive_d")).open(QIODevice::WriteOnly); // D: cannot be read
    env.dialogs.expectMessage(kFileExistsTitle, QStringLiteral("Unexpected error # 75 occured: Path/File access error"),
                              MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);
    env.dialogs.expectMessage(kDirExistsTitle, QStringLiteral("Unexpected error # 52 occured: Bad file name or number"),
                              MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);

    EXPECT_FALSE(FileExists(*env.ctx, QStringLiteral("D:\\x.kv")));
    EXPECT_EQ(env.mainWindowCloses, 1);
    // The '|' in the name gives error 52; each unexpected error closes the main window once, so
    // the count goes from 1 to 2.
    EXPECT_FALSE(dirExists(*env.ctx, QStringLiteral("C:\\a|b")));
    EXPECT_EQ(env.mainWindowCloses, 2);
}

// Non-negative numbers get a leading blank where a minus sign would stand, which produces the "#
// 75" spacing in the error boxes.
TEST(CommonFiles, ErrorNumbersHaveALeadingBlank)
{
    EXPECT_EQ(formatErrorNumber(53), QStringLiteral(" 53"));
    EXPECT_EQ(formatErrorNumber(0), QStringLiteral(" 0"));
    EXPECT_EQ(formatErrorNumber(-5), QStringLiteral("-5"));
}

// GetWindowsVer pads the minor number to two digits rather than reading it as a fraction: "5.1"
// becomes "5.01", not "5.10", and "4.0" becomes "4.00".
TEST(CommonFiles, GetWindowsVerHasTwoDecimals)
{
    TestEnvironment env;
    struct Row { QString winver; QString shown; } rows[] = {
        {QStringLiteral("4.0"), QStringLiteral("4.00")},  {QStringLiteral("4.10"), QStringLiteral("4.10")},
        {QStringLiteral("4.90"), QStringLiteral("4.90")}, {QStringLiteral("5.0"), QStringLiteral("5.00")},
        {QStringLiteral("5.1"), QStringLiteral("5.01")},  {QStringLiteral("6.2"), QStringLiteral("6.02")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.winver.toStdString());
        env.system.winver = row.winver;
        EXPECT_EQ(GetWindowsVer(*env.ctx), row.shown);
    }
}

// ShellCopy hands COPY to COMMAND.COM /C, recorded in builtins, and the simulated copy really
// happens.
TEST(CommonFiles, ShellCopyStartsTheCopyWithShortPaths)
{
    TestEnvironment env;
    env.addDrive(QLatin1Char('A'));
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.bnk"), "marker");
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), "code");

    ShellCopy(*env.ctx, QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.bnk"),
              QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.tmp"));
    ShellCopy(*env.ctx, QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), QStringLiteral("A:\\"));

    EXPECT_EQ(env.processes->builtins,
              (QStringList{QStringLiteral("COMMAND.COM /C COPY c:\\bk-tools\\kv-win\\dosstart.bnk C:\\BK-Tools\\KV-Win\\DOSstart.tmp"),
                           QStringLiteral("COMMAND.COM /C COPY c:\\bk-tools\\kv-win\\user\\test1.kv a:\\")}));
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.tmp")), QByteArray("marker"));
    EXPECT_EQ(env.readFile(QStringLiteral("A:\\Test1.KV")), QByteArray("code"));
}

// Blanks in the source's or the destination's folder: the copy's command line stays four
// clean words and the copy is made (the source used to be split and not found, error 53).
TEST(CommonFiles, ShellCopyWithBlanksInThePaths)
{
    TestEnvironment env;
    env.addDrive(QLatin1Char('A'));
    env.writeFile(QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.bnk"), "marker");
    env.writeFile(QStringLiteral("C:\\My Models\\curve data.dat"), "data");

    ShellCopy(*env.ctx, QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.bnk"),
              QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.tmp"));
    ShellCopy(*env.ctx, QStringLiteral("C:\\My Models\\curve data.dat"), QStringLiteral("A:\\"));
    ShellCopy(*env.ctx, QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.bnk"),
              QStringLiteral("C:\\My Models\\DOSstart.tmp"));

    // Each blank-containing folder or name becomes its short form, for example "C:\\My
    // Models\\curve data.dat" becoming "c:\\mymode~1\\curved~1.dat", so no path splits on a blank.
    EXPECT_EQ(env.processes->builtins,
              (QStringList{QStringLiteral("COMMAND.COM /C COPY c:\\bktool~1\\kv-win\\dosstart.bnk c:\\bktool~1\\kv-win\\DOSstart.tmp"),
                           QStringLiteral("COMMAND.COM /C COPY c:\\mymode~1\\curved~1.dat a:\\"),
                           QStringLiteral("COMMAND.COM /C COPY c:\\bktool~1\\kv-win\\dosstart.bnk c:\\mymode~1\\DOSstart.tmp")}));
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\BK Tools\\KV-Win\\DOSstart.tmp")), QByteArray("marker"));
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\My Models\\DOSstart.tmp")), QByteArray("marker"));
    // The copy into a folder keeps the file's own (long) name.
    EXPECT_EQ(env.readFile(QStringLiteral("A:\\curve data.dat")), QByteArray("data"));
}

// A path as one word of a command line: left alone without blanks, else its short form.
TEST(CommonFiles, CommandLineWord)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK Tools\\KV-Win\\demos\\all\\Answers\\x.plt"), "x");
    // Only the existing part of the path is shortened, so a new name or a trailing backslash is
    // kept as written, and a path with no existing part is returned unchanged even with blanks.
    struct Row { const char* name; QString path; QString word; } rows[] = {
        {"no blank: as given", QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe"),
         QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe")},
        {"existing folder", QStringLiteral("C:\\BK Tools\\KV-Win"), QStringLiteral("c:\\bktool~1\\kv-win")},
        {"trailing backslash kept", QStringLiteral("C:\\BK Tools\\KV-Win\\demos\\all\\answers\\"),
         QStringLiteral("c:\\bktool~1\\kv-win\\demos\\all\\answers\\")},
        {"new name in an existing folder", QStringLiteral("C:\\BK Tools\\new.txt"), QStringLiteral("c:\\bktool~1\\new.txt")},
        {"nothing there", QStringLiteral("C:\\No Such\\x"), QStringLiteral("C:\\No Such\\x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CommandLineWord(*env.ctx, row.path), row.word);
    }
}

// A missing source gives a plain box titled KV-Win with the path in quotes, and no COPY is run or
// started.
TEST(CommonFiles, ShellCopyOfAMissingFileSaysSoAndStartsNothing)
{
    TestEnvironment env;
    env.dialogs.expectMessage(QStringLiteral("KV-Win"), QStringLiteral("\"C:\\User\\None.kv\" is not a valid file name."),
                              MsgIcon::None, MsgButtons::OK, MsgAnswer::OK);
    ShellCopy(*env.ctx, QStringLiteral("C:\\User\\None.kv"), QStringLiteral("A:"));
    EXPECT_TRUE(env.processes->builtins.isEmpty());
    EXPECT_TRUE(env.processes->started.isEmpty());
}
