#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "DemoTestSupport.h"
#include "demos/DemoCatalogue.h"

namespace kv::test {
namespace {

// The keyboard and mouse habits of a list window, each carried out by the same button
// a click would press.
class DemoBrowserHabitsTest : public DemoFixture
{
protected:
    // What the browser left behind, as one line to compare.
    std::string outcome(frmDemo& window) const
    {
        QStringList parts;
        parts << (window.isVisible() ? QStringLiteral("browser shown") : QStringLiteral("browser hidden"));
        parts << (main.visible ? QStringLiteral("main shown") : QStringLiteral("main hidden"));
        for (const auto& document : main.documents)
            parts << QStringLiteral("loaded %1").arg(document->Filename());
        for (const QString& line : startedCommandLines())
            parts << QStringLiteral("started %1").arg(line);
        return parts.join(QStringLiteral(" | ")).toStdString();
    }

    static QTreeWidgetItem* row(frmDemo& window, int tab, const QString& filename)
    {
        const auto found = list(window, tab).findItems(filename, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

    // As the window system delivers a double-click: a click, then a second press that is
    // the double-click, then its release.
    static void doubleClickAt(frmDemo& window, int tab, const QPoint& at)
    {
        QWidget* viewport = list(window, tab).viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    }

    // Hovers the cell as the window system asks for a tooltip: what the tooltip shows, or
    // nothing when none is shown.
    static std::string hover(QTreeWidget& l, QTreeWidgetItem* item, int column)
    {
        l.scrollToItem(item);
        const QPoint at = l.visualRect(l.indexFromItem(item, column)).center();
        QHelpEvent event(QEvent::ToolTip, at, l.viewport()->mapToGlobal(at));
        QApplication::sendEvent(l.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string("<none>");
    }

    // The browser opened anew on the featured demo with the focus on the named control; the
    // widget that holds the focus (the tab control hands it to its tab bar), or null.
    QWidget* openFocusedOn(const char* name, frmDemo*& window)
    {
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        window = &open();
        clickRow(*window, 0, FeaturedDemo);
        auto* target = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (!target)
            return nullptr;
        target->setFocus();
        QWidget* focused = target->focusProxy() ? target->focusProxy() : target;
        return window->focusWidget() == focused ? focused : nullptr;
    }
};

const QString Shown = QStringLiteral("browser shown | main hidden");

TEST_F(DemoBrowserHabitsTest, DoubleClickOnARowRunsEditDemo)
{
    const QString Solvers = QStringLiteral("^Initiate-stmt");
    const struct {
        const char* name;
        int tab;
        QString row; // empty: below the last row
        QStringList files; // laid before the double-click
        QString expected;
    } cases[] = {
        {"featured demo", 0, FeaturedDemo, {DemoDir + "\\CurveFit3L.kv"},
         "browser hidden | main shown | loaded " + DemoDir + "\\CurveFit3L.kv"},
        {"guide row opens its text", 6, Solvers, {DemoDir + "\\^Initiate-stmt.txt"},
         "browser hidden | main shown | loaded " + DemoDir + "\\^Initiate-stmt.txt"},
        // Edit Demo is disabled for a row whose file is missing: nothing happens, no box.
        {"demo not on disk", 6, Solvers, {}, Shown},
        {"below the rows", 5, QString(), {DemoDir + "\\" + demoCatalogue()[5].rows[0].Filename + ".kv"}, Shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : c.files)
            layDemo(f, "Find x\r\n");
        main.documents.clear();
        main.active = nullptr;
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        frmDemo& window = open();
        tabs(window).setCurrentIndex(c.tab);
        QTreeWidget& l = list(window, c.tab);
        QPoint at;
        if (c.row.isEmpty()) {
            const QRect last = l.visualItemRect(l.topLevelItem(l.topLevelItemCount() - 1));
            ASSERT_LT(last.bottom() + 20, l.viewport()->height());
            at = QPoint(last.center().x(), last.bottom() + 10);
        } else {
            QTreeWidgetItem* item = row(window, c.tab, c.row);
            ASSERT_NE(item, nullptr);
            l.scrollToItem(item);
            at = l.visualItemRect(item).center();
        }

        doubleClickAt(window, c.tab, at);

        EXPECT_EQ(outcome(window), c.expected.toStdString());
        if (!main.documents.empty()) {
            EXPECT_EQ(main.active->text(), QStringLiteral("Find x\r\n"));
        }
        EXPECT_EQ(env.dialogs.requestCount(), 0);
        for (const QString& f : c.files)
            env.fs->removeFile(f);
    }
}

TEST_F(DemoBrowserHabitsTest, EscapeIsCancelWhereverTheFocusIs)
{
    const struct { const char* name; const char* focus; } cases[] = {
        {"on the tabs", "ODE_tabs"},
        {"on the list", "ListViewAlg"},
        {"on a button", "cmdRunDemo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frmDemo* shown = nullptr;
        QWidget* focused = openFocusedOn(c.focus, shown);
        ASSERT_NE(focused, nullptr);
        frmDemo& window = *shown;

        QTest::keyClick(focused, Qt::Key_Escape);

        EXPECT_EQ(outcome(window), "browser hidden | main shown");
        // Hidden, not closed: the next Open shows the same window and selection.
        EXPECT_EQ(&open(), &window);
        EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.kv"));
    }
}

TEST_F(DemoBrowserHabitsTest, EnterPressesTheFocusedButtonAndNoneFromTheListOrTabs)
{
    const QString Featured = DemoDir + "\\CurveFit3L.kv";
    const QString Answer = AnswersDir + "\\CurveFit3L.out";
    // CurveFit3L.kv is longer than 8.3: the run names it by its short name.
    const QString DemoRun = QStringLiteral(
        "C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif curvef~1 c:\\bk-tools\\kv-win\\demos\\all c: c:\\bk-tools ");
    const struct {
        const char* name;
        const char* focus;
        Qt::Key key;
        QString expected;
    } cases[] = {
        {"Submit Demo by Return", "cmdRunDemo", Qt::Key_Return, Shown + " | started " + DemoRun},
        {"Edit Demo by Return", "cmdEditDemo", Qt::Key_Return, "browser hidden | main shown | loaded " + Featured},
        {"Edit Demo by keypad Enter", "cmdEditDemo", Qt::Key_Enter,
         "browser hidden | main shown | loaded " + Featured},
        // No plot viewer is installed: the answer loads and the browser stays.
        {"View Answer by Return", "cmdViewAnswer", Qt::Key_Return, Shown + " | loaded " + Answer},
        {"Cancel by Return", "cmdCancelDemo", Qt::Key_Return, "browser hidden | main shown"},
        // No button is the default one: Enter on the list or the tabs starts nothing.
        {"the list", "ListViewAlg", Qt::Key_Return, Shown},
        {"the list by keypad Enter", "ListViewAlg", Qt::Key_Enter, Shown},
        {"the tabs", "ODE_tabs", Qt::Key_Return, Shown},
    };
    env.processes->allowMissingPrograms = true;
    layDemo(Featured);
    layDemo(Answer, "x = 1.5\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.processes->started.clear();
        main.documents.clear();
        main.active = nullptr;
        frmDemo* shown = nullptr;
        QWidget* focused = openFocusedOn(c.focus, shown);
        ASSERT_NE(focused, nullptr);
        frmDemo& window = *shown;

        QTest::keyClick(focused, c.key);

        EXPECT_EQ(outcome(window), c.expected.toStdString());
        EXPECT_EQ(env.dialogs.requestCount(), 0);
    }
}

TEST_F(DemoBrowserHabitsTest, ACutCellShowsItsWholeTextAsTooltip)
{
    frmDemo& window = open();
    QApplication::processEvents();
    QTreeWidget& l = list(window, 0);
    QTreeWidgetItem* featured = row(window, 0, FeaturedDemo); // bold cells
    ASSERT_NE(featured, nullptr);
    // The catalogue's shortest and longest descriptions on the list.
    QTreeWidgetItem* shortest = featured;
    QTreeWidgetItem* longest = featured;
    for (int i = 0; i < l.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = l.topLevelItem(i);
        if (item->text(1).size() < shortest->text(1).size())
            shortest = item;
        if (item->text(1).size() > longest->text(1).size())
            longest = item;
    }
    ASSERT_NE(longest, featured);
    ASSERT_FALSE(QToolTip::isVisible());

    // The window's own size shows every cell whole: no tooltip anywhere.
    for (QTreeWidgetItem* item : {featured, shortest, longest})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(hover(l, item, c), "<none>") << item->text(c).toStdString();

    // Narrowed, the Description column cuts the long descriptions but not the short one; the
    // other columns keep their contents' width.
    const int shortWidth = QFontMetrics(shortest->font(1)).horizontalAdvance(shortest->text(1));
    const int featuredWidth = QFontMetrics(featured->font(1)).horizontalAdvance(featured->text(1));
    while (l.columnWidth(1) > (shortWidth + featuredWidth) / 2 && window.width() > 100) {
        window.resize(window.width() - 10, window.height());
        QApplication::processEvents();
    }
    ASSERT_LT(l.columnWidth(1), featuredWidth);
    ASSERT_GT(l.columnWidth(1), shortWidth + 20);
    for (int c : {0, 2, 3})
        EXPECT_EQ(hover(l, featured, c), "<none>") << c;
    EXPECT_EQ(hover(l, shortest, 1), "<none>");

    EXPECT_EQ(hover(l, featured, 1), featured->text(1).toStdString());
    EXPECT_EQ(hover(l, longest, 1), longest->text(1).toStdString());
    QToolTip::hideText();
}

} // namespace
} // namespace kv::test
