/*
 * Tests how plot arguments, folders and files are handled inside a temporary prefix whose drive_c
 * folder stands for drive C:. resolveTarget turns a DOS-style or host argument into a Target of
 * kind File, Folder or Missing, carrying either a host path or a message. listPlotFiles orders a
 * folder's plot files newest first, and ViewerWindow builds on both when it opens a folder and
 * keeps its list current as files appear. loadPlotFile reads one file into a LoadedFile holding a
 * table and a title taken from a neighbouring .OUT file, or a message. parseArguments is checked
 * on its own for the path and the export options.
 */
#include "PlotsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/FileSystem.h"
#include "plots/CommandLine.h"
#include "plots/PlotFiles.h"
#include "plots/ViewerWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/Wait.h"

namespace kv::plots {
namespace {

// A prefix with drive C: holding an answers folder as the installation lays it.
class PrefixFixture : public ::testing::Test
{
protected:
    // mkpath creates every level; the folder is spelled Answers with a capital, and later
    // arguments in lower case must still reach it.
    PrefixFixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("drive_c/BK-Tools/KV-Win/demos/all/Answers"));
        answers = dir.path() + "/drive_c/BK-Tools/KV-Win/demos/all/Answers";
    }

    // Parent folders are made first, and the modification time is set only after the bytes are
    // written and the file is closed and reopened; ageSeconds 3000 gives a time 50 minutes before
    // now. An ASSERT failure here returns only from this helper, not from the test.
    void write(const QString& hostPath, const QByteArray& bytes, int ageSeconds = 0)
    {
        QDir().mkpath(QFileInfo(hostPath).absolutePath());
        QFile f(hostPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QDateTime when = now.addSecs(-ageSeconds);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }

    // Whole seconds, so that equal ages are equal times.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    QTemporaryDir dir;
    QString answers;
    // Declared after dir, and members are built in declaration order, so dir.path() is ready here.
    FileSystem fs{dir.path()};
};

TEST_F(PrefixFixture, DosPathArgumentsAreMappedAsKvWinPassesThem)
{
    write(answers + "/Pendulum.plt", "t y\n0 1\n");
    write(answers + "/Heat Rod.plt", "t y\n0 1\n");
    // Each case gives the argument, the kind expected, the host path under the prefix and the
    // message; lower-case letters, a short ~1 alias, a trailing backslash and .. steps all resolve
    // to the spellings on disk.
    const struct {
        const char* name;
        QString argument;
        Target::Kind kind;
        QString host; // relative to the prefix
        QString message;
    } cases[] = {
        {"file", "C:\\BK-Tools\\KV-Win\\demos\\all\\Answers\\Pendulum.plt", Target::File,
         "/drive_c/BK-Tools/KV-Win/demos/all/Answers/Pendulum.plt", ""},
        {"lower-case file", "c:\\bk-tools\\kv-win\\demos\\all\\answers\\pendulum.plt", Target::File,
         "/drive_c/BK-Tools/KV-Win/demos/all/Answers/Pendulum.plt", ""},
        // KV-Win passes paths with blanks by their short forms.
        {"short-name alias", "c:\\bk-tools\\kv-win\\demos\\all\\answers\\heatro~1.plt", Target::File,
         "/drive_c/BK-Tools/KV-Win/demos/all/Answers/Heat Rod.plt", ""},
        {"folder with trailing backslash", "C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\", Target::Folder,
         "/drive_c/BK-Tools/KV-Win/demos/all/Answers", ""},
        {"parent folder steps", "C:\\BK-Tools\\KV-Win\\..\\KV-Win\\demos\\all\\answers\\", Target::Folder,
         "/drive_c/BK-Tools/KV-Win/demos/all/Answers", ""},
        {"missing file", "C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\nope.plt", Target::Missing, "",
         "C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\nope.plt does not exist."},
        {"drive without folder", "Q:\\plots\\a.plt", Target::Missing, "",
         "Drive Q: is not available, so Q:\\plots\\a.plt cannot be shown."},
        {"nothing", "", Target::Missing, "", "No plot file or folder was given."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Target t = resolveTarget(fs, c.argument);
        EXPECT_EQ(t.kind, c.kind);
        // An empty host in a case means hostPath must be empty, not the prefix itself.
        EXPECT_EQ(t.hostPath, c.host.isEmpty() ? QString() : dir.path() + c.host);
        EXPECT_EQ(t.message, c.message);
    }
}

// An argument already in host form is used unchanged rather than mapped as a DOS path.
TEST_F(PrefixFixture, AHostPathIsTakenAsItIs)
{
    write(answers + "/a.plt", "t y\n0 1\n");
    const Target t = resolveTarget(fs, answers + "/a.plt");
    EXPECT_EQ(t.kind, Target::File);
    EXPECT_EQ(t.hostPath, answers + "/a.plt");
}

// Ages in seconds: Newest.GIF 10, Middle.PLT 1000, Also.jpg and Same.png 2000, Old.plt 3000,
// giving the expected order, with the tie coming out Also.jpg first. Old.out and notes.txt are
// newer yet not listed, and neither is the folder named folder.plt.
TEST_F(PrefixFixture, ListsPlotFilesNewestFirst)
{
    write(answers + "/Old.plt", "t y\n0 1\n", 3000);
    write(answers + "/Newest.GIF", "GIF89a", 10);
    write(answers + "/Middle.PLT", "t y\n0 1\n", 1000);
    write(answers + "/Same.png", "x", 2000);
    write(answers + "/Also.jpg", "x", 2000);
    write(answers + "/Old.out", "Plot t, y  (1 point)  T\n", 5);
    write(answers + "/notes.txt", "x", 5);
    QDir(answers).mkdir(QStringLiteral("folder.plt"));

    QStringList names;
    for (const PlotEntry& e : listPlotFiles(answers))
        names.append(e.name);
    EXPECT_EQ(names, (QStringList{"Newest.GIF", "Middle.PLT", "Also.jpg", "Same.png", "Old.plt"}));
}

// View Old Plots names the answers folder: the plots the user's own runs left in the user folder are
// listed with the answers, newest first, so a run's new plot is the one shown.
TEST_F(PrefixFixture, OldPlotsListTheUsersRunsBesideTheAnswers)
{
    write(answers + "/Pendulum.plt", "t y\n0 1\n", 3000);
    write(answers + "/CurveFit3L.gif", "GIF89a", 2000);
    // The User folder sits beside demos, not inside the answers folder.
    const QString user = dir.path() + "/drive_c/BK-Tools/KV-Win/User";
    write(user + "/pendulum.plt", "t theta\n0 2.5\n0.1 2.4\n", 10);
    write(user + "/older.plt", "t y\n0 1\n", 5000);
    // ~kv-out.txt is newer than every plot but is not listed, being no plot file.
    write(user + "/~kv-out.txt", "x", 5);

    kv::test::ScriptedDialogs dialogs;
    ViewerWindow window(fs, dialogs);
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\")));
    EXPECT_EQ(window.listedFiles(),
              (QStringList{"User\\pendulum.plt", "CurveFit3L.gif", "Pendulum.plt", "User\\older.plt"}));
    // The newest entry is the one opened, here the user's pendulum.plt.
    EXPECT_EQ(window.currentFile(), user + "/pendulum.plt");

    // A run while the viewer is open: its plot joins the list.
    write(user + "/heatrod.plt", "t u\n0 1\n");
    // The list is polled for up to 5000 ms, since the new file is picked up some time after it is
    // written.
    EXPECT_TRUE(kv::test::eventually([&] { return window.listedFiles().contains("User\\heatrod.plt"); }, 5000))
        << window.listedFiles().join(' ').toStdString();

    // Any other folder lists only its own plots, even with a user folder beside it.
    const QString other = dir.path() + "/drive_c/Work/Answers";
    write(other + "/a.plt", "t y\n0 1\n", 100);
    write(dir.path() + "/drive_c/Work/User/b.plt", "t y\n0 1\n");
    // Work\User holds b.plt, yet only a.plt is listed.
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\Work\\Answers\\")));
    EXPECT_EQ(window.listedFiles(), QStringList{"a.plt"});
}

TEST_F(PrefixFixture, LoadsAPlotWithTheTitleOfTheOutputBesideIt)
{
    // CRLF line ends; RUN.OUT differs from Run.plt in case yet is still found, and its 0xB5 byte
    // reads as the micro sign in the title.
    write(answers + "/Run.plt", "t y\r\n0 1\r\n1 2\r\n");
    write(answers + "/RUN.OUT", " Plot t, y  (2 points)  Growth \xB5m\r\n");
    const LoadedFile loaded = loadPlotFile(answers + "/Run.plt");
    EXPECT_EQ(loaded.kind, LoadedFile::Table);
    EXPECT_EQ(loaded.title, QString::fromUtf8("Growth \u00B5m"));
    EXPECT_EQ(loaded.table.rowCount(), 2);
    EXPECT_TRUE(loaded.problems.isEmpty());
}

TEST_F(PrefixFixture, LoadingSaysWhyAFileCannotBeShown)
{
    write(answers + "/empty.plt", "");
    write(answers + "/header.plt", "t y\r\n");
    write(answers + "/binary.plt", QByteArray("\x00\x01\x02", 3));
    write(answers + "/broken.gif", "not a gif at all");
    // The third line of this file has two numbers against a three-name header, so that row is
    // dropped and named in problems while the table still loads.
    write(answers + "/partial.plt", "t a b\n0 1 2\n1 2\n2 3 4\n");
    write(answers + "/untitled.plt", "t a\n0 1\n");
    // The title falls back to the file's base name when no .out lies beside it, as for "partial"
    // and "untitled"; every message starts with the file's name.
    const struct {
        const char* name;
        QString file;
        LoadedFile::Kind kind;
        QString message;
        QStringList problems;
        QString title;
    } cases[] = {
        {"empty", "empty.plt", LoadedFile::Message, "empty.plt cannot be plotted. The file is empty.", {}, ""},
        {"header only", "header.plt", LoadedFile::Message,
         "header.plt cannot be plotted. The file has a header but no rows of numbers.", {}, ""},
        {"binary", "binary.plt", LoadedFile::Message,
         "binary.plt cannot be plotted. The file holds binary data, not rows of numbers.", {}, ""},
        {"broken image", "broken.gif", LoadedFile::Message, "", {}, ""},
        {"missing", "gone.plt", LoadedFile::Message, "gone.plt does not exist.", {}, ""},
        {"partial", "partial.plt", LoadedFile::Table, "", {"line 3: 2 numbers, the header has 3"}, "partial"},
        {"no output beside it", "untitled.plt", LoadedFile::Table, "", {}, "untitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedFile loaded = loadPlotFile(answers + "/" + c.file);
        EXPECT_EQ(loaded.kind, c.kind);
        // Only the start of the broken image's message is fixed.
        if (c.file == QLatin1String("broken.gif"))
            EXPECT_TRUE(loaded.message.startsWith("broken.gif is not an image that can be shown")) << loaded.message.toStdString();
        else
            EXPECT_EQ(loaded.message, c.message);
        EXPECT_EQ(loaded.problems, c.problems);
        EXPECT_EQ(loaded.title, c.title);
    }
}

TEST(CommandLine, ParsesThePathAndTheExportOptions)
{
    // Path words are joined with one blank, so "C:\My" and "Plots\" give "C:\My Plots\". The size
    // stays 800x600 unless a valid --size is given, each side lying in 16..20000, so 1x1 is
    // refused. Both x and X are taken, and the extension check ignores case, as o.SVG shows.
    const struct {
        const char* name;
        QStringList words;
        QString path;
        QString exportFile;
        QSize size;
        QString error;
    } cases[] = {
        {"file", {"C:\\A\\b.plt"}, "C:\\A\\b.plt", "", {800, 600}, ""},
        {"folder with blanks split by the caller", {"C:\\My", "Plots\\"}, "C:\\My Plots\\", "", {800, 600}, ""},
        {"export", {"--export", "out.png", "C:\\b.plt"}, "C:\\b.plt", "out.png", {800, 600}, ""},
        {"export with size", {"--export", "o.pdf", "x.plt", "--size", "1024x768"}, "x.plt", "o.pdf", {1024, 768}, ""},
        {"equals forms", {"--export=o.SVG", "--size=640X480", "x.plt"}, "x.plt", "o.SVG", {640, 480}, ""},
        {"bad size", {"--export", "o.png", "x.plt", "--size", "big"}, "x.plt", "o.png", {800, 600},
         "--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"big\"."},
        {"tiny size", {"--export", "o.png", "x.plt", "--size", "1x1"}, "x.plt", "o.png", {800, 600},
         "--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"1x1\"."},
        {"export without a file", {"--export"}, "", "", {800, 600}, "--export needs a value."},
        {"export without a path", {"--export", "o.png"}, "", "o.png", {800, 600},
         "--export needs the plot file to export."},
        {"export to another format", {"--export", "o.jpg", "x.plt"}, "x.plt", "o.jpg", {800, 600},
         "The export file o.jpg must end in .png, .svg or .pdf."},
        {"unknown option", {"--colour", "x.plt"}, "x.plt", "", {800, 600}, "Unknown option --colour."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Arguments a = parseArguments(c.words);
        EXPECT_EQ(a.path, c.path);
        EXPECT_EQ(a.exportFile, c.exportFile);
        EXPECT_EQ(a.size, c.size);
        // A parse error still leaves the fields read before it, such as exportFile o.png beside
        // the bad size.
        EXPECT_EQ(a.error, c.error);
    }
}

} // namespace
} // namespace kv::plots
