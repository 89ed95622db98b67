/*
 * Tests the plot viewer window from start to finish. ViewerWindow::openArgument takes a path as
 * the program receives it, lists the plot files in that folder and switches to a plot, image or
 * message page. These tests check that page together with the PlotView or ImageView it holds. The
 * window fixture reads the installation folder the build points at, while the failure cases write
 * their own files into a temporary folder. PlotView is also tested alone on a small three-column
 * table, and nearestRow is checked as a plain function.
 */
#include "PlotsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/FileSystem.h"
#include "plots/ImageView.h"
#include "plots/PlotView.h"
#include "plots/ViewerWindow.h"
#include "support/ScriptedDialogs.h"

namespace kv::plots {
namespace {

using Page = ViewerWindow::Page;

// A DOS-style path with a trailing backslash. Tests append file names to it, and opening it bare
// asks for the folder itself.
const QString Answers = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\");

// The window on the shipped installation, as the program sees it when installed there.
class WindowFixture : public ::testing::Test
{
protected:
    // A fixed size gives the plot and image views room to lay out, so fitted and zoomed scales are
    // measured against a known area.
    WindowFixture() { window.resize(1000, 700); }

    // Members are built in declaration order, and the window takes the file system and the dialogs
    // by reference, so both must come before it.
    FileSystem fs{QStringLiteral(KVWIN_INSTALLATION_DIR)};
    kv::test::ScriptedDialogs dialogs;
    ViewerWindow window{fs, dialogs};
};

TEST_F(WindowFixture, ViewAnswerOnAPltShowsItsCurvesWithTheRunsTitle)
{
    // Each case names a .plt in the answers folder, the curve names in their expected order, the x
    // label, the title and the number of data rows.
    const struct {
        const char* name;
        QString argument;
        QStringList curves;
        QString x;
        QString title;
        qsizetype rows;
    } cases[] = {
        {"Pendulum", Answers + "pendulum.plt", {"theta", "omega"}, "t", "Pendulum released at 2.5 rad", 501},
        {"CurveFit3L", Answers + "CurveFit3L.plt", {"y", "yFit"}, "x", "Three Lorentzian peaks", 46},
        {"HeatRod", Answers + "heatrod.plt", {"u(6)", "u(11)", "u(21)"}, "t", "Rod temperature at x = 0.25, 0.5, 1",
         401},
    };
    // The same window is reused, so each openArgument replaces the file the previous case opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window.openArgument(c.argument));
        ASSERT_EQ(window.page(), Page::Plot);
        PlotView& plot = *window.plotView();
        QStringList curves;
        // Curves are collected by index, so the comparison checks their order as well as their
        // names.
        for (int i = 0; i < plot.curveCount(); ++i)
            curves.append(plot.curveName(i));
        EXPECT_EQ(curves, c.curves);
        EXPECT_EQ(plot.xAxis->label(), c.x);
        // The y label is the curve names joined, so theta and omega give "theta, omega".
        EXPECT_EQ(plot.yAxis->label(), c.curves.join(", "));
        EXPECT_EQ(plot.title(), c.title);
        EXPECT_EQ(plot.table().rowCount(), c.rows);
        EXPECT_TRUE(plot.legend->visible());
        EXPECT_EQ(window.problemsText(), QString());
        // The file opens with its folder listed and itself chosen.
        EXPECT_GE(window.listedFiles().size(), 20);
        // The names are compared in lowercase because the argument's case (pendulum.plt) need not
        // match the listed name (Pendulum.plt). section('\\', -1) keeps the text after the last
        // backslash.
        EXPECT_EQ(QFileInfo(window.currentFile()).fileName().toLower(), c.argument.section('\\', -1).toLower());
    }
}

TEST_F(WindowFixture, ViewOldPlotsListsTheAnswersFolderAndShowsTheFirst)
{
    ASSERT_TRUE(window.openArgument(Answers));
    // QDir::Time with QDir::Reversed gives the reverse of the time-sorted listing. Only the count
    // is compared with the window's list, not the order.
    const QStringList expected = QDir(kv::test::shippedAnswersDir())
                                     .entryList({"*.plt", "*.gif"}, QDir::Files, QDir::Time | QDir::Reversed);
    EXPECT_EQ(window.listedFiles().size(), expected.size());
    EXPECT_TRUE(window.listedFiles().contains("Pendulum.plt"));
    EXPECT_TRUE(window.listedFiles().contains("CurveFit3L.gif"));
    // Only plot and image files are listed, even when other output files share the folder.
    EXPECT_FALSE(window.listedFiles().contains("Pendulum.out"));
    EXPECT_EQ(QFileInfo(window.currentFile()).fileName(), window.listedFiles().first());
    // Opening a folder lands on its first file's plot or image, never on the message page.
    EXPECT_NE(window.page(), Page::Message);
}

TEST_F(WindowFixture, AnImageIsShownToFitAndZooms)
{
    // The lowercase name checks that the lookup ignores case.
    ASSERT_TRUE(window.openArgument(Answers + "curvefit3l.gif"));
    ASSERT_EQ(window.page(), Page::Image);
    ImageView& image = *window.imageView();
    EXPECT_FALSE(image.image().isNull());
    EXPECT_TRUE(image.isFitted());
    const double fitted = image.scale();
    image.zoomBy(2);
    // zoomBy multiplies the fitted scale, so zooming by 2 from a fitted scale s gives exactly 2s
    // and leaves fitted mode.
    EXPECT_DOUBLE_EQ(image.scale(), fitted * 2);
    EXPECT_FALSE(image.isFitted());
    // With the window size unchanged, fitting again returns to the same scale.
    image.fitToWindow();
    EXPECT_DOUBLE_EQ(image.scale(), fitted);
}

TEST_F(WindowFixture, AMissingPathIsSaidInTheWindow)
{
    // A missing file makes openArgument return false. The message is the argument exactly as
    // given, followed by " does not exist.".
    EXPECT_FALSE(window.openArgument(Answers + "nothing.plt"));
    EXPECT_EQ(window.page(), Page::Message);
    EXPECT_EQ(window.messageText(), Answers + "nothing.plt does not exist.");
    // Its folder is there, so its plots are listed to choose from.
    EXPECT_TRUE(window.listedFiles().contains("Pendulum.plt"));
    // Listing the folder's files does not replace the message page.
    EXPECT_EQ(window.page(), Page::Message);
}

TEST(ViewerWindow, SaysWhyAFileOrFolderShowsNoPlot)
{
    // The FileSystem is rooted at the temporary folder, so its drive_c subfolder serves as C:.
    // "C:\Runs" therefore reaches dir/drive_c/Runs.
    QTemporaryDir dir;
    const FileSystem fs(dir.path());
    const QString folder = dir.path() + "/drive_c/Runs";
    QDir().mkpath(folder);
    QDir().mkpath(dir.path() + "/drive_c/Empty");
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("empty.plt", "");
    // The explicit length of 8 makes QByteArray keep every byte of the literal instead of stopping
    // at the first zero byte.
    write("binary.plt", QByteArray("\x7f" "ELF\x02\x01\x01\x00", 8));
    write("partial.plt", "t a b\r\n0 1 2\r\n1 2\r\n2 3 x\r\n3 4 5\r\n");

    const struct {
        const char* name;
        QString argument;
        bool usable;
        Page page;
        QString message;
        QString problems;
    } cases[] = {
        {"empty file", "C:\\Runs\\EMPTY.PLT", true, Page::Message, "empty.plt cannot be plotted. The file is empty.", ""},
        {"binary file", "c:\\runs\\binary.plt", true, Page::Message,
         "binary.plt cannot be plotted. The file holds binary data, not rows of numbers.", ""},
        {"malformed lines", "C:\\Runs\\partial.plt", true, Page::Plot, "",
         "2 line(s) of partial.plt could not be read and are left out:\n"
         "line 3: 2 numbers, the header has 3\nline 4: \"x\" is not a number"},
        {"folder without plots", "C:\\Empty\\", true, Page::Message,
         "The folder C:\\Empty holds no plot files (.plt, .gif, .png, .jpg, .bmp).", ""},
        {"no argument", "", false, Page::Message, "No plot file or folder was given.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window and dialogs for each case, so no page or message from one case carries
        // into the next.
        kv::test::ScriptedDialogs dialogs;
        ViewerWindow window(fs, dialogs);
        EXPECT_EQ(window.openArgument(c.argument), c.usable);
        EXPECT_EQ(window.page(), c.page);
        EXPECT_EQ(window.messageText(), c.message);
        EXPECT_EQ(window.problemsText(), c.problems);
    }
}

class PlotViewFixture : public ::testing::Test
{
protected:
    PlotViewFixture()
    {
        PlotTable t;
        t.names = QStringList{"t", "a", "b"};
        // The column a rises from 1 to 10000 and b runs from -5 to -1. Together they need a y
        // range spanning several orders of magnitude and crossing zero.
        t.columns = {{0, 1, 2, 3, 4}, {1, 10, 100, 1000, 10000}, {-5, -4, -3, -2, -1}};
        view.resize(800, 600);
        view.setTable(t, QStringLiteral("T"));
        // Replotting here computes the axis ranges that the tests read first.
        view.replot();
    }
    PlotView view;
};

TEST_F(PlotViewFixture, ResetBringsBackEveryPointAfterZoomAndPan)
{
    // The initial ranges must cover every point: x from 0 to 4, and y from -5 to 10000.
    const QCPRange x = view.xAxis->range();
    const QCPRange y = view.yAxis->range();
    EXPECT_LE(x.lower, 0);
    EXPECT_GE(x.upper, 4);
    EXPECT_LE(y.lower, -5);
    EXPECT_GE(y.upper, 10000);
    // This zooms x in and shifts y away. resetView must then restore both ranges exactly, not
    // approximately.
    view.xAxis->scaleRange(0.1);
    view.yAxis->moveRange(500);
    view.resetView();
    EXPECT_EQ(view.xAxis->range(), x);
    EXPECT_EQ(view.yAxis->range(), y);
}

TEST_F(PlotViewFixture, AHiddenCurveLeavesTheViewAndTheValues)
{
    // Hiding curve 0 (a) removes it from the reset's rescale, so the y range drops below a's large
    // values, and removes it from the read-out.
    view.setCurveVisible(0, false);
    EXPECT_FALSE(view.isCurveVisible(0));
    view.resetView();
    EXPECT_LT(view.yAxis->range().upper, 10);
    // The point is at x = 2.1 and y = -3. valuesAt snaps to the nearest row, t = 2, and lists each
    // visible curve's value there: first b = -3 alone, then a = 100 as well once a is shown again.
    const QPointF at(view.xAxis->coordToPixel(2.1), view.yAxis->coordToPixel(-3));
    EXPECT_TRUE(view.valuesAt(at).startsWith("t = 2   b = -3      at (")) << view.valuesAt(at).toStdString();
    view.setCurveVisible(0, true);
    EXPECT_TRUE(view.valuesAt(at).startsWith("t = 2   a = 100   b = -3      at (")) << view.valuesAt(at).toStdString();
}

TEST_F(PlotViewFixture, LogarithmicAxisShowsOnlyPositiveValues)
{
    // On the log scale the lower bound must be positive and at most 1, so a's smallest value 1
    // stays in view while b's negative values cannot. Turning the log scale off brings -5 back.
    view.setLogarithmic(Qt::Vertical, true);
    EXPECT_TRUE(view.isLogarithmic(Qt::Vertical));
    EXPECT_EQ(view.yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_GT(view.yAxis->range().lower, 0);
    EXPECT_LE(view.yAxis->range().lower, 1);
    EXPECT_GE(view.yAxis->range().upper, 10000);
    view.setLogarithmic(Qt::Vertical, false);
    EXPECT_LE(view.yAxis->range().lower, -5);
}

TEST(PlotValues, NearestRowOfAnAscendingColumn)
{
    // Row 2 and row 3 both hold 2. For x = 2 the first of them is expected. For 3.4, the value 2
    // (distance 1.4) beats 5 (distance 1.6), giving row 2. For 3.6, 5 is nearer, giving row 4.
    // Values outside the column clamp to the first or last row.
    const std::vector<double> xs{0, 1, 2, 2, 5};
    const struct {
        double x;
        qsizetype row;
    } cases[] = {{-3, 0}, {0.4, 0}, {0.6, 1}, {2, 2}, {3.4, 2}, {3.6, 4}, {99, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(nearestRow(xs, c.x), c.row) << c.x;
    // An empty column has no nearest row and gives -1.
    EXPECT_EQ(nearestRow({}, 1), -1);
}

} // namespace
} // namespace kv::plots
