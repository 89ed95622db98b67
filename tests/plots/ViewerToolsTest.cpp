/*
 * Exercises the plot viewer's tools through ViewerWindow on two file systems: one rooted in a
 * temporary folder whose drive_c/Runs is writable as C:\Runs, and one on the shipped installation
 * for its stored answers. Each test writes or opens a file, then acts through named QActions,
 * keys, the mouse wheel, drags or scripted dialogs. It then checks PlotView state such as axis
 * limits, curves, legend place and columns. ScriptedDialogs answers each form or file dialog a
 * test expects, and the fixture checks at its end that every expectation was met. Changes noticed
 * by the file watcher are awaited with eventually.
 */
#include "PlotsTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <cmath>

#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "plots/ImageView.h"
#include "plots/PlotView.h"
#include "plots/ViewerWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/Wait.h"

namespace kv::plots {
namespace {

using kv::test::eventually;

// The trailing backslash lets a file name be appended directly.
const QString Answers = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\");

// The window, shown, on a prefix of the test's own (drive C: writable) or on the shipped
// installation (read only).
class ToolsFixture : public ::testing::Test
{
protected:
    ToolsFixture()
    {
        // C:\Runs maps onto this folder, so it must exist before any file is written or opened.
        QDir(dir.path()).mkpath(QStringLiteral("drive_c/Runs"));
        window.resize(1000, 700);
        window.show();
    }
    // Fails the test if a dialog it expected was never shown.
    ~ToolsFixture() override { dialogs.verify(); }

    // Maps a name in C:\Runs to its real path in the temporary folder.
    QString host(const QString& name) const { return dir.path() + "/drive_c/Runs/" + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(host(name));
        // ASSERT in a void helper ends only the helper, not the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void openShipped(const QString& name)
    {
        shippedWindow.resize(1000, 700);
        shippedWindow.show();
        ASSERT_TRUE(shippedWindow.openArgument(Answers + name));
        ASSERT_EQ(shippedWindow.page(), ViewerWindow::Page::Plot);
        // Replotting first makes pixel positions, legend rectangles and axis ranges current before
        // the test measures them.
        shippedWindow.plotView()->replot();
    }
    QAction* action(ViewerWindow& w, const char* name) const
    {
        // Actions are found by object name. EXPECT rather than ASSERT lets the caller go on, and
        // it then gets null.
        QAction* a = w.findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Members are built in this order: the folder before its FileSystem, and each FileSystem and
    // the dialogs before the window that uses them.
    QTemporaryDir dir;
    FileSystem fs{dir.path()};
    kv::test::ScriptedDialogs dialogs;
    ViewerWindow window{fs, dialogs};
    FileSystem shippedFs{QStringLiteral(KVWIN_INSTALLATION_DIR)};
    ViewerWindow shippedWindow{shippedFs, dialogs};
};

// The rows of a table whose points lie within a rectangle on screen.
int pointsWithin(const PlotView& view, const QRectF& rect)
{
    int n = 0;
    // Counts the points of every curve, hidden ones too.
    for (int c = 0; c < view.curveCount(); ++c) {
        const CurvePlot* curve = view.curve(c);
        for (std::size_t r = 0; r < curve->xs().size(); ++r) {
            // y goes through the curve's own value axis, so curves on the right-hand axis land
            // where they are drawn.
            const QPointF p(view.xAxis->coordToPixel(curve->xs()[r]), curve->valueAxis()->coordToPixel(curve->ys()[r]));
            n += rect.contains(p) ? 1 : 0;
        }
    }
    return n;
}

TEST_F(ToolsFixture, AShownFileThatChangesIsReadAgainKeepingTheZoom)
{
    // y = t², so the last value is 9.
    write("run.plt", "t y\n0 0\n1 1\n2 4\n3 9\n");
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\Runs\\run.plt")));
    PlotView& plot = *window.plotView();
    // Zooms to x 1..2 and y 0..5 and keeps the right-hand axis as it is.
    plot.typeAxisLimits({QCPRange(1, 2), QCPRange(0, 5), plot.axisLimits().y2});
    const AxisLimits zoomed = plot.axisLimits();

    // The next run replaces the file, as the run-time writes it: same columns, new values.
    ASSERT_EQ(safefile::writeFile(host("run.plt"), "t y\n0 0\n1 2\n2 8\n3 18\n"), 0);
    // With the same columns, y = 2t² ends at 18. The zoom must survive the reload.
    ASSERT_TRUE(eventually([&] { return plot.table().columns.at(1).back() == 18; }, 10000))
        << "the new values were not shown";
    EXPECT_EQ(plot.axisLimits(), zoomed);

    // Written over in place with other columns: the view starts over on them.
    write("run.plt", "t a b\n0 1 2\n10 3 4\n");
    ASSERT_TRUE(eventually([&] { return plot.columnNames() == QStringList{"t", "a", "b"}; }, 10000));
    EXPECT_LE(plot.xAxis->range().lower, 0);
    EXPECT_GE(plot.xAxis->range().upper, 10);

    // F5 reads it at once, whatever the watcher has seen.
    {
        // A plain overwrite, with the last b changed to 5.
        QFile f(host("run.plt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("t a b\n0 1 2\n10 3 5\n");
    }
    action(window, "reload")->trigger();
    // No wait is needed: the reload action reads the file at once.
    EXPECT_EQ(plot.table().columns.at(2).back(), 5);
}

TEST_F(ToolsFixture, ThePendulumLegendHidesNoPointAndCanBeDragged)
{
    // The shipped pendulum plot has two curves, theta and omega.
    openShipped(QStringLiteral("pendulum.plt"));
    PlotView& plot = *shippedWindow.plotView();
    ASSERT_TRUE(plot.legend->visible());
    const QRectF legend = plot.legendRect();
    EXPECT_TRUE(QRectF(plot.axisRect()->rect()).contains(legend));
    // In the Best place the legend stays inside the axis rectangle and covers no point, even with
    // a 2-pixel margin.
    EXPECT_EQ(pointsWithin(plot, legend.adjusted(-2, -2, 2, 2)), 0);
    // Where the legend used to stand, it hid the curves.
    plot.setLegendPlace(LegendPlace::TopRight);
    plot.replot();
    EXPECT_GT(pointsWithin(plot, plot.legendRect()), 0);
    plot.setLegendPlace(LegendPlace::Best);
    plot.replot();
    // Best always chooses the same place for the same plot.
    EXPECT_EQ(plot.legendRect(), legend);

    // A drag moves it, and hides no curve on the way.
    const QPoint grab = legend.center().toPoint();
    // The drag offset takes the legend's centre to the middle of the axis rectangle.
    const QPoint by = plot.axisRect()->rect().center() - grab;
    QTest::mousePress(&plot, Qt::LeftButton, {}, grab);
    QTest::mouseMove(&plot, grab + by);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, grab + by);
    plot.replot();
    EXPECT_EQ(plot.legendPlace(), LegendPlace::Moved);
    // It went with the hand: the point it was held by is under the mouse again.
    EXPECT_TRUE(plot.legendRect().adjusted(-3, -3, 3, 3).contains(grab + by));
    EXPECT_FALSE(plot.legendRect().intersects(legend));
    EXPECT_TRUE(plot.isCurveVisible(0) && plot.isCurveVisible(1));

    // A click on an entry still hides its curve.
    plot.setLegendPlace(LegendPlace::TopLeft);
    plot.replot();
    auto* item = plot.legend->itemWithPlottable(plot.curve(1));
    ASSERT_NE(item, nullptr);
    // A click on curve 1's legend entry switches that curve off and leaves the other as it was.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, item->rect().center());
    EXPECT_TRUE(plot.isCurveVisible(0));
    EXPECT_FALSE(plot.isCurveVisible(1));
}

TEST_F(ToolsFixture, KeysWheelDragAndTypedLimitsAreEachOneStepBack)
{
    openShipped(QStringLiteral("pendulum.plt"));
    PlotView& plot = *shippedWindow.plotView();
    // The starting limits that Backspace must bring back after each case.
    const AxisLimits home = plot.axisLimits();
    QAction* back = action(shippedWindow, "back");
    EXPECT_FALSE(back->isEnabled());

    const QPoint middle = plot.axisRect()->rect().center();
    const struct {
        const char* name;
        std::function<void()> act;
        std::function<bool(const AxisLimits&)> changed;
    } cases[] = {
        {"keys + + and Right",
         [&] {
             plot.setFocus();
             QTest::keyClick(&plot, Qt::Key_Plus);
             QTest::keyClick(&plot, Qt::Key_Plus);
             QTest::keyClick(&plot, Qt::Key_Right);
         },
         [&](const AxisLimits& l) {
             // Two + presses shrink x by 1.5625 = 1.25², so each press zooms by 1.25. Right moves
             // the centre to larger x.
             return std::abs(l.x.size() - home.x.size() / 1.5625) < 1e-9 && l.x.center() > home.x.center();
         }},
        {"two wheel notches",
         [&] {
             for (int i = 0; i < 2; ++i) {
                 // A delta of 120 is one wheel notch, sent with the pointer over the middle of the
                 // plot.
                 QWheelEvent wheel(middle, plot.mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                                   false);
                 QApplication::sendEvent(&plot, &wheel);
             }
         },
         [&](const AxisLimits& l) { return l.x.size() < home.x.size() * 0.9; }},
        {"a drag",
         [&] {
             // Dragging right and down moves the content with the hand, so the view shows smaller
             // x and larger y.
             QTest::mousePress(&plot, Qt::LeftButton, {}, middle);
             QTest::mouseMove(&plot, middle + QPoint(80, 40));
             QTest::mouseRelease(&plot, Qt::LeftButton, {}, middle + QPoint(80, 40));
         },
         [&](const AxisLimits& l) { return l.x.center() < home.x.center() && l.y.center() > home.y.center(); }},
        {"typed limits",
         [&] {
             dialogs.expectForm(QStringLiteral("AxisLimitsDialog"), [](QDialog& d) {
                 d.findChild<QLineEdit*>(QStringLiteral("xFrom"))->setText(QStringLiteral("2"));
                 // Accepts "4,5" as 4.5 and, below, "1e0" as 1.
                 d.findChild<QLineEdit*>(QStringLiteral("xTo"))->setText(QStringLiteral("4,5"));
                 d.findChild<QLineEdit*>(QStringLiteral("yFrom"))->setText(QStringLiteral("-1"));
                 d.findChild<QLineEdit*>(QStringLiteral("yTo"))->setText(QStringLiteral("1e0"));
                 d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
             });
             action(shippedWindow, "axisLimits")->trigger();
         },
         [&](const AxisLimits& l) { return l.x == QCPRange(2, 4.5) && l.y == QCPRange(-1, 1); }},
    };
    // The cases run one after another on the same plot, each relying on the last one's Backspace
    // to have restored home.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(c.changed(plot.axisLimits()))
            << plot.xAxis->range().lower << ".." << plot.xAxis->range().upper;
        EXPECT_TRUE(back->isEnabled());
        plot.setFocus();
        QTest::keyClick(&plot, Qt::Key_Backspace);
        EXPECT_EQ(plot.axisLimits(), home);
        EXPECT_FALSE(back->isEnabled());
    }
}

TEST_F(ToolsFixture, TypedLimitsThatCannotBeShownAreRefusedInTheDialog)
{
    openShipped(QStringLiteral("pendulum.plt"));
    const AxisLimits before = shippedWindow.plotView()->axisLimits();
    // Each bad entry must show its problem in the dialog's label, leave the dialog open or not
    // accepted, and change no limits once cancelled.
    const struct {
        const char* name;
        QString xFrom, xTo;
        QString problem;
    } cases[] = {
        {"reversed", "5", "1", "x: the first limit must be below the second."},
        {"not a number", "abc", "1", "x from: \"abc\" is not a number."},
        {"infinite", "0", "inf", "x to: \"inf\" is not a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        dialogs.expectForm(QStringLiteral("AxisLimitsDialog"), [&](QDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("xFrom"))->setText(c.xFrom);
            d.findChild<QLineEdit*>(QStringLiteral("xTo"))->setText(c.xTo);
            auto* box = d.findChild<QDialogButtonBox*>();
            box->button(QDialogButtonBox::Ok)->click();
            shown = d.findChild<QLabel*>(QStringLiteral("problem"))->text();
            EXPECT_TRUE(d.isVisible() || d.result() != QDialog::Accepted);
            box->button(QDialogButtonBox::Cancel)->click();
        });
        // Called directly rather than through the axisLimits action.
        shippedWindow.chooseAxisLimits();
        EXPECT_EQ(shown, c.problem);
        EXPECT_EQ(shippedWindow.plotView()->axisLimits(), before);
    }
}

TEST_F(ToolsFixture, ColumnsChooseTheXAxisAndTheRightHandAxis)
{
    openShipped(QStringLiteral("pendulum.plt"));
    PlotView& plot = *shippedWindow.plotView();
    // The pendulum columns are t, theta and omega. With theta as x, the other two become the
    // listed curves. Check column 1 of the curves list is shown and column 2 is the right-hand
    // axis.
    dialogs.expectForm(QStringLiteral("ColumnsDialog"), [](QDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("xColumn"))->setCurrentText(QStringLiteral("theta"));
        auto* curves = d.findChild<QTreeWidget*>(QStringLiteral("curves"));
        ASSERT_EQ(curves->topLevelItemCount(), 2);
        EXPECT_EQ(curves->topLevelItem(0)->text(0), QStringLiteral("t"));
        EXPECT_EQ(curves->topLevelItem(1)->text(0), QStringLiteral("omega"));
        curves->topLevelItem(0)->setCheckState(1, Qt::Unchecked);
        curves->topLevelItem(1)->setCheckState(2, Qt::Checked);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    action(shippedWindow, "columns")->trigger();

    // Column index 1 is theta.
    EXPECT_EQ(plot.xColumn(), 1);
    EXPECT_EQ(plot.xAxis->label(), QStringLiteral("theta"));
    ASSERT_EQ(plot.curveCount(), 2);
    EXPECT_EQ(plot.curveName(0), QStringLiteral("t"));
    EXPECT_FALSE(plot.isCurveVisible(0));
    EXPECT_EQ(plot.curveName(1), QStringLiteral("omega"));
    EXPECT_TRUE(plot.isOnSecondAxis(1));
    EXPECT_TRUE(plot.yAxis2->visible());
    EXPECT_EQ(plot.yAxis2->label(), QStringLiteral("omega"));
    // omega against theta goes back and forth: a path, scaled to its own values on the right.
    EXPECT_FALSE(plot.curve(1)->isFunctionOfX());
    const auto [lowest, highest] = std::minmax_element(plot.curve(1)->ys().begin(), plot.curve(1)->ys().end());
    EXPECT_LE(plot.yAxis2->range().lower, *lowest);
    EXPECT_GE(plot.yAxis2->range().upper, *highest);
}

TEST_F(ToolsFixture, CopyValuesTakesTheRowUnderTheMouse)
{
    openShipped(QStringLiteral("pendulum.plt"));
    PlotView& plot = *shippedWindow.plotView();
    // 300 pixels into the axis rectangle, at its vertical middle.
    const QPoint at(plot.axisRect()->rect().left() + 300, plot.axisRect()->rect().center().y());
    QTest::mouseMove(&plot, at);

    // The row whose t is nearest the mouse, looked up here by a plain scan.
    const double t = plot.xAxis->pixelToCoord(at.x());
    const PlotTable& table = plot.table();
    std::size_t row = 0;
    // Strict < keeps the earliest row on a tie.
    for (std::size_t r = 0; r < table.columns[0].size(); ++r)
        if (std::abs(table.columns[0][r] - t) < std::abs(table.columns[0][row] - t))
            row = r;
    // The clipboard values must read back as the same doubles as the table, which 17 significant
    // digits guarantee.
    const auto text = [](double v) { return QString::number(v, 'g', 17).toDouble(); };
    shippedWindow.copyValues();
    // A header line and exactly one data row, separated by tabs.
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("t\ttheta\tomega"));
    const QStringList values = lines[1].split('\t');
    ASSERT_EQ(values.size(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(values[c].toDouble(), text(table.columns[std::size_t(c)][row])) << c;
}

TEST_F(ToolsFixture, ExportDataWritesTheShownCurvesInView)
{
    // Holds a value small enough for exponent notation, and a nan at t = 4.
    write("data.plt", "t a b\n0 1 2\n1 1.5 3\n2 2.5e-7 4\n3 3 5\n4 nan 6\n");
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\Runs\\data.plt")));
    PlotView& plot = *window.plotView();
    plot.setCurveVisible(1, false);
    // With b hidden and x limited to 0.5..3.5, only the rows t = 1, 2 and 3 and the columns t and
    // a should be written.
    plot.typeAxisLimits({QCPRange(0.5, 3.5), plot.axisLimits().y, plot.axisLimits().y2});
    // The expected Save dialog: title, filter, filter index 1, suggested name data.csv, starting
    // folder C:\Runs and an overwrite prompt. Its answer is C:\Runs\out.csv.
    dialogs.expectFileDialog({FileDialogKind::Save, "Export Data", "CSV files (*.csv)|*.csv", 1, "data.csv",
                              "C:\\Runs", OFN::OverwritePrompt},
                             QStringLiteral("C:\\Runs\\out.csv"));
    action(window, "exportData")->trigger();
    QFile out(host("out.csv"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // 2.5e-7 is written in the form 2.5e-07.
    EXPECT_EQ(out.readAll(), QByteArray("t,a\n1,1.5\n2,2.5e-07\n3,3\n"));
}

TEST_F(ToolsFixture, LogarithmicAxesStayWhenAnotherFileIsShown)
{
    write("a.plt", "t y\n1 10\n2 100\n");
    // b.plt holds −1, which a logarithmic axis cannot show.
    write("b.plt", "t y\n1 -1\n2 1000\n");
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\Runs\\a.plt")));
    QAction* logY = nullptr;
    // This action is found by its menu text, accelerator included, rather than by object name.
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QStringLiteral("Logarithmic &Y Axis"))
            logY = a;
    ASSERT_NE(logY, nullptr);
    logY->trigger();
    ASSERT_TRUE(window.plotView()->isLogarithmic(Qt::Vertical));
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\Runs\\b.plt")));
    // Opening another file keeps logarithmic mode and the action's check mark.
    EXPECT_TRUE(window.plotView()->isLogarithmic(Qt::Vertical));
    EXPECT_TRUE(logY->isChecked());
    // Only the positive values count on it.
    EXPECT_GT(window.plotView()->yAxis->range().lower, 0);
    EXPECT_GE(window.plotView()->yAxis->range().upper, 1000);
}

TEST_F(ToolsFixture, AStoredImageFillsThePaneSmoothly)
{
    // A larger window, so that the stored GIF has to be scaled up by more than 1.2.
    shippedWindow.resize(1200, 900);
    shippedWindow.show();
    ASSERT_TRUE(shippedWindow.openArgument(Answers + "curvefit3l.gif"));
    ASSERT_EQ(shippedWindow.page(), ViewerWindow::Page::Image);
    ImageView& image = *shippedWindow.imageView();
    const QSize room = image.viewport()->size();
    // The smaller of the two ratios, so the whole image fits in the viewport.
    const double fit = std::min(double(room.width()) / image.image().width(), double(room.height()) / image.image().height());
    ASSERT_GT(fit, 1.2);
    EXPECT_DOUBLE_EQ(image.scale(), fit);
    EXPECT_TRUE(image.renderHints().testFlag(QPainter::SmoothPixmapTransform));
}

TEST_F(ToolsFixture, TheRunsTitleAndColoursReachThePlot)
{
    write("colours.plt", "# Title: Damped waves in colour\r\n# Colour: Red, DarkGreen, Nonesuch\r\n"
                         "t y1 y2 y3\r\n0 1 2 3\r\n1 2 3 4\r\n");
    ASSERT_TRUE(window.openArgument(QStringLiteral("C:\\Runs\\colours.plt")));
    PlotView& plot = *window.plotView();
    EXPECT_EQ(plot.title(), QStringLiteral("Damped waves in colour"));
    ASSERT_EQ(plot.curveCount(), 3);
    // Red maps to (255, 0, 0) and DarkGreen to (0, 100, 0).
    EXPECT_EQ(plot.curve(0)->style().colour, QColor(255, 0, 0));
    EXPECT_EQ(plot.curve(1)->style().colour, QColor(0, 100, 0));
    // A name no one knows keeps the curve's own colour.
    EXPECT_EQ(plot.curve(2)->style().colour, curveStyle(2).colour);
}

TEST_F(ToolsFixture, SeveralFilesInOnePlotNameEachCurveByItsFile)
{
    write("first.plt", "t y\n0 1\n1 2\n");
    write("second.plt", "t y\n0 3\n1 5\n2 8\n");
    // Both files are shown in one plot.
    ASSERT_TRUE(window.openOverlay({QStringLiteral("C:\\Runs\\first.plt"), QStringLiteral("C:\\Runs\\second.plt")}));
    PlotView& plot = *window.plotView();
    ASSERT_EQ(plot.curveCount(), 2);
    // With several files, each curve's name carries its file's name in brackets.
    EXPECT_EQ(plot.curveName(0), QStringLiteral("y (first.plt)"));
    EXPECT_EQ(plot.curveName(1), QStringLiteral("y (second.plt)"));
    // One column, one colour; each file its own line.
    EXPECT_EQ(plot.curve(0)->style().colour, plot.curve(1)->style().colour);
    EXPECT_NE(plot.curve(0)->style().line, plot.curve(1)->style().line);
    EXPECT_GE(plot.xAxis->range().upper, 2);
    EXPECT_GE(plot.yAxis->range().upper, 8);
    // shownFiles gives real paths, not C: paths.
    EXPECT_EQ(window.shownFiles(), QStringList({host("first.plt"), host("second.plt")}));

    // Choosing one file in the list shows it alone; Ctrl+click adds another to the plot.
    auto* list = window.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    // Returns a null point when no row has that name.
    const auto rowOf = [&](const QString& name) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                return list->visualItemRect(list->topLevelItem(i)).center();
        return QPoint();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowOf("first.plt"));
    EXPECT_EQ(window.shownFiles(), QStringList{host("first.plt")});
    // Shown alone, the curve loses its file suffix.
    EXPECT_EQ(plot.curveName(0), QStringLiteral("y"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowOf("second.plt"));
    EXPECT_EQ(window.shownFiles().size(), 2);
    EXPECT_EQ(plot.curveCount(), 2);
}

} // namespace
} // namespace kv::plots
