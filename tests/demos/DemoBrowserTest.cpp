/*
 * Checks how the demo browser window is built and how it behaves: its title, labels and
 * introductory texts, the eight tabs with their lists, which buttons are enabled for a selected
 * row, header sorting, column widths, and what Cancel, the close box and shutdown do to it and to
 * the main window. Every test opens the browser through open(), after which the browser is shown
 * and the main window hidden. Cancel only hides the browser, so the next open() returns the same
 * window with its tab, sort order and selection. The close box destroys the window, and the next
 * open() rebuilds it from its defaults. Opening also writes a settings marker file, but only when
 * none exists yet.
 */
#include <QApplication>
#include <QDate>
#include <QFontMetrics>
#include <QStyle>
#include <QLabel>
#include <QPointer>

#include "DemoTestSupport.h"
#include "demos/DemoCatalogue.h"

namespace kv::test {
namespace {

using DemoBrowserTest = DemoFixture;

// The settings marker file whose creation and preservation are checked by the last test.
const QString SettingsFile = QStringLiteral("C:\\BK-Tools\\KV-Win\\KV-Win.ini");

TEST_F(DemoBrowserTest, FreshWindowShowsTheFeaturedDemoWithEditAndViewEnabled)
{
    // An unset variable and an empty value both leave Submit disabled; only a non-empty bnk-KV
    // enables it.
    const struct { const char* name; std::optional<QString> bnkKV; bool submitEnabled; } cases[] = {
        {"bnk-KV unset", std::nullopt, false},
        {"bnk-KV empty", QString(), false},
        {"bnk-KV set", QStringLiteral("C:\\BK-Tools\\bnk"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so that every case starts from an unset variable before its own value is
        // put in.
        env.system.env.remove(QStringLiteral("bnk-KV"));
        if (c.bnkKV)
            env.system.env.insert(QStringLiteral("bnk-KV"), *c.bnkKV);
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        // Set to shown so that the test can observe open() hiding the main window.
        main.visible = true;

        // No demo or answer on disk: the build does not refresh the buttons.
        frmDemo& window = open();

        EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.kv"));
        EXPECT_EQ(window.browser().browserDirectory(), DemoDir);
        EXPECT_EQ(button(window, "cmdRunDemo").isEnabled(), c.submitEnabled);
        EXPECT_TRUE(button(window, "cmdEditDemo").isEnabled());
        EXPECT_TRUE(button(window, "cmdViewAnswer").isEnabled());
        EXPECT_TRUE(button(window, "cmdCancelDemo").isEnabled());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(main.visible);
        // A fresh window starts on the first tab with the featured demo's row current.
        EXPECT_EQ(tabs(window).currentIndex(), 0);
        ASSERT_NE(list(window, 0).currentItem(), nullptr);
        EXPECT_EQ(list(window, 0).currentItem()->text(0), FeaturedDemo);
    }
}

TEST_F(DemoBrowserTest, WindowCarriesItsTextsTabsAndLists)
{
    frmDemo& window = open();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Edit or View KV Demos"));
    QStringList labels;
    for (QLabel* label : window.findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Korvane\u2122  Demos")));
    EXPECT_TRUE(labels.contains(
        QStringLiteral("Select a demo file and submit it for a run or editing on your mainframe computer.")));
    // Doubled ampersands show as one.
    EXPECT_TRUE(labels.contains(QStringLiteral(
        "Solvers are built-in numerical methods for solving various types of math problems.  Most solvers can be "
        "nested; i.e. one solver can execute a routine where another solver becomes activated.  This allows one to "
        "simulate several R&D projects, manufacturing processes, and distribution ALL in one run.")));

    const QStringList captions = {"&Algebraic Equations", "&Initial Value Problems", "&Boundary Value Problems",
                                  "In&verse Problems", "&PDE", "&Statistics", "S&olvers", "&Templates"};
    const QStringList names = {"ListViewAlg", "ListViewIVP", "ListViewBVP", "ListViewIP",
                               "ListViewPDE", "ListViewStat", "ListViewSolv", "ListViewTemp"};
    // The expected row count of each tab's list, in tab order.
    const int rows[] = {39, 22, 12, 5, 3, 1, 18, 7};
    ASSERT_EQ(tabs(window).count(), 8);
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(tabs(window).tabText(tab), captions[tab]);
        EXPECT_EQ(list(window, tab).objectName(), names[tab]);
        EXPECT_EQ(list(window, tab).topLevelItemCount(), rows[tab]);
        // Only the list on the shown tab accepts input; the other seven are disabled.
        EXPECT_EQ(list(window, tab).isEnabled(), tab == 0);
    }
    const QStringList buttons = {button(window, "cmdRunDemo").text(), button(window, "cmdEditDemo").text(),
                                 button(window, "cmdViewAnswer").text(), button(window, "cmdCancelDemo").text()};
    // View Answer is the only button caption without a mnemonic.
    EXPECT_EQ(buttons, QStringList({"S&ubmit Demo", "&Edit Demo", "View Answer", "&Cancel"}));
}

TEST_F(DemoBrowserTest, EachTabCarriesItsIntroductoryTexts)
{
    // As shown: doubled ampersands appear as one "&". An empty entry is the line that names
    // the two starter demos of the catalogue.
    const struct { const char* name; QStringList texts; } cases[] = {
        {"Algebraic Equations",
         {QStringLiteral("See the Korvane (KV) manual for general questions. These files listed on this page are demo "
                         "programs showing simple code structures to give users code to edit.  Modify ones equations, "
                         "parameters names & values and initial conditions in order to get you up and running."),
          QString(),
          QStringLiteral("The -Find- statement is key to KV.  A Find statement calls a routine until its objective "
                         "function (see the -To- phase) is satisfied. There are several solvers  to choose from; all "
                         "are in a library (you just reference a solver by name ... no code necessary)!")}},
        {"Initial Value Problems",
         {QStringLiteral("Initial-Value-Problem (IVP) demo files are listed to the right.  Each file demonstrates how "
                         "to integrate some Partial or Ordinary Differential Equations (PDEs or ODEs) in just a few "
                         "lines of code.  IVPs must have a set of Initial Conditions where as "
                         "Boundary-Value-Problems (BVPs)  find their Initial Conditions.")}},
        {"Boundary Value Problems",
         {QStringLiteral("Boundary-Value-Problem (IVP) demo files are listed to the right.  Each file demonstrates "
                         "how to find their Initial Conditions while integrating some Partial or Ordinary Differential "
                         "Equations (PDEs or ODEs) in just a few lines of code.  Most demos require less than 100 "
                         "lines of code.")}},
        {"Inverse Problems",
         {QStringLiteral("Inverse Problems (IPs) are problems where the user knowns the target but not how to get "
                         "their.  For example, an airplane crashes at point XYZ but how the plane got to this position "
                         "is NOT known.  Create a math model in order to simulate the airplane flying and set the "
                         "objective to hit the XYZ point.  Now you have a IP problem that KV can solve.")}},
        {"PDE",
         {QStringLiteral("These Partial Differential Equation (PDE) example files listed on this page are demo "
                         "programs showing simple code structures to give users code to edit.  Modify one's "
                         "equations, parameters names & values and initial conditions in order to get you up and "
                         "running quickly.")}},
        {"Statistics",
         {QStringLiteral("Statistic problems can be helped by KV when one remembers the total derivative definition; "
                         "i.e. dF = sum over i ( partial( F, x_i ) * dx_i ).  KV calculates the partial exactly thus "
                         "improving ones estimate of dF, total variance.")}},
        {"Solvers",
         {QStringLiteral("Solvers are built-in numerical methods for solving various types of math problems.  Most "
                         "solvers can be nested; i.e. one solver can execute a routine where another solver becomes "
                         "activated.  This allows one to simulate several R&D projects, manufacturing processes, and "
                         "distribution ALL in one run.")}},
        {"Templates",
         {QStringLiteral("These template files are for you to modify in order that you save time in developing your "
                         "KV soultions to your math problems.  Use Windows Explore and NotePad to edit these files.")}},
    };
    frmDemo& window = open();
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(cases[tab].name);
        QStringList shown;
        for (QLabel* label : tabs(window).widget(tab)->findChildren<QLabel*>())
            shown.append(label->text());
        // The number of labels must match first: only the first tab carries three texts, the
        // others one each.
        ASSERT_EQ(shown.size(), cases[tab].texts.size());
        for (int i = 0; i < shown.size(); ++i) {
            if (cases[tab].texts[i].isEmpty()) {
                // Only the two starter file names are checked in this line, not its exact wording.
                EXPECT_TRUE(shown[i].contains(plotStarterDemo() + ".kv")) << shown[i].toStdString();
                EXPECT_TRUE(shown[i].contains(colourStarterDemo() + ".kv")) << shown[i].toStdString();
            } else {
                EXPECT_EQ(shown[i], cases[tab].texts[i]);
            }
        }
    }
}

TEST_F(DemoBrowserTest, RowClickSelectsItsFileAndRefreshesTheButtons)
{
    const struct {
        const char* name;
        int tab;
        QString row;
        // Each listed file is laid before the click and removed after the case, so row states
        // never carry over.
        QStringList files; // laid before the click
        QString selected;
        bool editEnabled, viewEnabled;
    } cases[] = {
        {"guide with answer", 6, "^FIND-stmt", {DemoDir + "\\^FIND-stmt.txt", AnswersDir + "\\^FIND-stmt.out"},
         "^FIND-stmt.txt", true, true},
        {"guide answer only under its .txt name", 6, "^FIND-stmt", {AnswersDir + "\\^FIND-stmt.txt"},
         "^FIND-stmt.txt", false, false},
        {"featured demo with answer", 0, FeaturedDemo, {DemoDir + "\\CurveFit3L.kv", AnswersDir + "\\CurveFit3L.out"},
         "CurveFit3L.kv", true, true},
        {"featured demo without answer", 0, FeaturedDemo, {DemoDir + "\\CurveFit3L.kv"}, "CurveFit3L.kv", true, false},
        {"integration guide on Templates", 7, "^Initiate-stmt", {}, "^Initiate-stmt.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : c.files)
            layDemo(f);
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        frmDemo& window = open();

        clickRow(window, c.tab, c.row);

        EXPECT_EQ(window.browser().selectedDemoFile(), c.selected);
        EXPECT_EQ(button(window, "cmdEditDemo").isEnabled(), c.editEnabled);
        EXPECT_EQ(button(window, "cmdViewAnswer").isEnabled(), c.viewEnabled);
        // Removed again because later cases expect a disk without these files when the buttons are
        // refreshed.
        for (const QString& f : c.files)
            env.fs->removeFile(f);
    }
}

TEST_F(DemoBrowserTest, TabChangeEnablesOnlyTheShownListAndTakesItsSelection)
{
    layDemo(DemoDir + "\\^FIND-stmt.txt");
    frmDemo& window = open();

    tabs(window).setCurrentIndex(6);

    for (int tab = 0; tab < 8; ++tab)
        EXPECT_EQ(list(window, tab).isEnabled(), tab == 6) << tab;
    // Changing the tab also moves the keyboard focus to the list that is now shown.
    EXPECT_EQ(window.focusWidget(), &list(window, 6));
    // The Solvers list starts with its guide row selected.
    EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("^FIND-stmt.txt"));
    EXPECT_TRUE(button(window, "cmdEditDemo").isEnabled());
    // Disabled because no .out answer was laid for the guide.
    EXPECT_FALSE(button(window, "cmdViewAnswer").isEnabled());
}

TEST_F(DemoBrowserTest, HeaderClicksSortAscendingThenDescendingThenAnotherColumnAscending)
{
    frmDemo& window = open();
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        tabs(window).setCurrentIndex(tab);
        QTreeWidget& l = list(window, tab);

        // clickHeader numbers headers from one, so header 3 sorts section 2, and header 2 sorts
        // section 1 (Description).
        clickHeader(window, tab, 3);
        QStringList levels = columnTexts(l, 2);
        EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end())) << levels.join(',').toStdString();
        EXPECT_EQ(l.header()->sortIndicatorOrder(), Qt::AscendingOrder);

        clickHeader(window, tab, 3);
        levels = columnTexts(l, 2);
        // A second click on the same header reverses the order.
        EXPECT_TRUE(std::is_sorted(levels.rbegin(), levels.rend())) << levels.join(',').toStdString();
        EXPECT_EQ(l.header()->sortIndicatorOrder(), Qt::DescendingOrder);

        // A click on another header restarts in ascending order on that column.
        clickHeader(window, tab, 2);
        const QStringList descriptions = columnTexts(l, 1);
        // Ascending regardless of case.
        EXPECT_TRUE(std::is_sorted(descriptions.begin(), descriptions.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        })) << descriptions.join('|').toStdString();
        EXPECT_EQ(l.header()->sortIndicatorSection(), 1);
        EXPECT_EQ(l.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    }
    // The Algebraic list holds "00", "10" and "20": the orders are real, not the catalogue's.
    tabs(window).setCurrentIndex(0);
    // On tab 0 an ascending sort puts "00" first and a descending sort puts "20" first, so the
    // sort really follows the cell texts.
    clickHeader(window, 0, 3);
    EXPECT_EQ(list(window, 0).topLevelItem(0)->text(2), QStringLiteral("00"));
    clickHeader(window, 0, 3);
    EXPECT_EQ(list(window, 0).topLevelItem(0)->text(2), QStringLiteral("20"));
}

TEST_F(DemoBrowserTest, ColumnsShowEveryCellWholeInTheDefaultWindow)
{
    frmDemo& window = open();
    QApplication::processEvents();
    QString longest;
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        tabs(window).setCurrentIndex(tab);
        QApplication::processEvents();
        QTreeWidget& l = list(window, tab);
        // The item view's text margin on each side of a cell.
        const int margin = l.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &l) + 1;
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += l.columnWidth(c);
        // Together these two checks hold the column total to the viewport width or one pixel less.
        EXPECT_LE(total, l.viewport()->width()) << "the columns need no horizontal scrolling";
        EXPECT_GE(total, l.viewport()->width() - 1) << "the Description column takes the free width";
        for (int c = 0; c < 4; ++c)
            EXPECT_GE(l.columnWidth(1), c == 1 ? 0 : l.columnWidth(c)) << "Description is the widest column";
        for (int i = 0; i < l.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = l.topLevelItem(i);
            if (item->text(1).size() > longest.size())
                longest = item->text(1);
            for (int c = 0; c < 4; ++c) {
                // A cell fits when its column is at least the text's advance plus the margin on
                // both sides.
                const int needed = QFontMetrics(item->font(c)).horizontalAdvance(item->text(c)) + 2 * margin;
                EXPECT_GE(l.columnWidth(c), needed) << item->text(c).toStdString();
            }
        }
    }
    // A description may be 62 characters long: one made of the catalogue's own words shows whole too.
    ASSERT_GE(longest.size(), 40);
    // The longest description is doubled with a space and cut to 62 characters; the check above
    // guarantees at least 40 characters, so the doubled text (81 or more) always reaches 62.
    const QString sixtyTwo = (longest + QLatin1Char(' ') + longest).left(62);
    // The Templates list, the last tab shown by the loop, is measured against this made-up
    // description.
    QTreeWidget& l = list(window, 7);
    const int margin = l.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &l) + 1;
    EXPECT_GE(l.columnWidth(1), QFontMetrics(l.font()).horizontalAdvance(sixtyTwo) + 2 * margin)
        << sixtyTwo.toStdString();
}

TEST_F(DemoBrowserTest, CancelHidesTheWindowAndKeepsItsState)
{
    frmDemo& window = open();
    tabs(window).setCurrentIndex(2);
    // Two clicks on header 3 leave the Boundary Value list sorted descending on section 2.
    clickHeader(window, 2, 3);
    clickHeader(window, 2, 3);
    const QString lastRow = list(window, 2).topLevelItem(list(window, 2).topLevelItemCount() - 1)->text(0);
    clickRow(window, 2, lastRow);
    const QStringList order = columnTexts(list(window, 2), 0);

    QTest::mouseClick(&button(window, "cmdCancelDemo"), Qt::LeftButton);

    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(main.visible);

    frmDemo& again = open();
    EXPECT_EQ(&again, &window);
    EXPECT_TRUE(again.isVisible());
    EXPECT_FALSE(main.visible);
    EXPECT_EQ(tabs(again).currentIndex(), 2);
    EXPECT_EQ(columnTexts(list(again, 2), 0), order);
    EXPECT_EQ(list(again, 2).header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The selection keeps the row's .kv file name, and the descending order and the tab survive
    // being hidden.
    EXPECT_EQ(again.browser().selectedDemoFile(), lastRow + ".kv");
}

TEST_F(DemoBrowserTest, CloseBoxActsAsCancelAndTheNextOpenRebuilds)
{
    // A guarded pointer, so the test can tell whether the close box destroyed the window.
    QPointer<frmDemo> first = &open();
    tabs(*first).setCurrentIndex(7);
    clickHeader(*first, 7, 3);
    clickRow(*first, 7, QStringLiteral("^FIND-stmt"));

    closeByCloseBox(*first);

    // Unlike Cancel, the close box deletes the window, and the main window comes back.
    EXPECT_TRUE(first.isNull()) << "the close box destroys the window";
    EXPECT_TRUE(main.visible);

    frmDemo& rebuilt = open();
    EXPECT_EQ(tabs(rebuilt).currentIndex(), 0);
    EXPECT_EQ(rebuilt.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.kv"));
    // Sorted by file name again: the two guides lead, the templates follow regardless of case.
    const QStringList names = columnTexts(list(rebuilt, 7), 0);
    ASSERT_EQ(names.size(), 7);
    // After the rebuild the list is sorted ascending by file name again, with the two guide rows
    // first.
    EXPECT_EQ(names.mid(0, 2), (QStringList{"^FIND-stmt", "^Initiate-stmt"}));
    EXPECT_TRUE(std::is_sorted(names.begin() + 2, names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    })) << names.join(',').toStdString();
    EXPECT_EQ(list(rebuilt, 7).header()->sortIndicatorSection(), 0);
    EXPECT_EQ(list(rebuilt, 7).header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(DemoBrowserTest, ShutdownClosingTheHiddenBrowserDoesNotBringBackTheMainWindow)
{
    QPointer<frmDemo> window = &open();
    QTest::mouseClick(&button(*window, "cmdCancelDemo"), Qt::LeftButton);
    // Simulates the main window already closing before the hidden browser receives its close.
    main.visible = false; // the main window is closing

    window->close(); // the program closing all its windows
    // Runs the deferred deletion posted by the close, so that the guarded pointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Closing an already hidden browser during shutdown must leave the main window hidden.
    EXPECT_FALSE(main.visible);
    EXPECT_TRUE(window.isNull());
}

TEST_F(DemoBrowserTest, SettingsMarkerIsCreatedOnceAndNeverRewritten)
{
    // Created: "KV-Win™ Program", 17 blanks, the short date, CR LF, in Windows-1252.
    ASSERT_FALSE(env.exists(SettingsFile));
    open();
    // The expected bytes are built from the test system's short date format for today, so the
    // check does not depend on the machine's locale.
    const QByteArray expected = QByteArray("KV-Win\x99 Program") + QByteArray(17, ' ')
                                + env.system.shortDate(QDate::currentDate()).toLatin1() + "\r\n";
    EXPECT_EQ(env.readFile(SettingsFile), expected);

    // An existing marker stays byte for byte, also across a rebuild.
    const QByteArray own("my own settings\r\n\x99\xff no newline");
    // Replaces the marker with arbitrary bytes, including a line without an ending, to prove it is
    // never rewritten.
    env.writeFile(SettingsFile, own);
    // The close box destroys the window, so the following open() goes through a full rebuild.
    closeByCloseBox(*host->window());
    open();
    EXPECT_EQ(env.readFile(SettingsFile), own);
}

} // namespace
} // namespace kv::test
