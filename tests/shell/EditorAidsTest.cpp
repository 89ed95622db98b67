#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "MainWindowFixture.h"
#include "platform/Processes.h"
#include "runs/ErrorLines.h"
#include "runs/OutputPane.h"
#include "runs/RunWatch.h"
#include "services/AppState.h"
#include "services/RecentFiles.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

const QString UserFile = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Model.kv");

class EditorAids : public MainWindowFixture
{
protected:
    // The program started as a returning user: settings file, no greeting, featured demo.
    frmMain& started()
    {
        writeSettingsFile();
        mainWindow().Form_Load();
        return *window;
    }
    QStringList captions()
    {
        QStringList list;
        for (QMdiSubWindow* child : window->mdiArea()->subWindowList())
            list << child->windowTitle();
        return list;
    }
    QStringList menuTexts(const QString& menuName)
    {
        QStringList list;
        for (QAction* act : window->menu(menuName)->actions())
            list << (act->isSeparator() ? QStringLiteral("-") : act->text());
        return list;
    }
    void drop(const QStringList& hostPaths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : hostPaths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &dropped);
    }
};

TEST_F(EditorAids, FilesNamedOrDroppedOpenAfterTheStart)
{
    env.writeFile(UserFile, "Problem P\r\nEnd Problem\r\n");
    started();
    ASSERT_EQ(captions(), QStringList{QStringLiteral("Curvefit example using 3 Lorentzians")});

    // Named on the command line: the host path becomes the document's DOS path.
    window->openFiles({env.host(UserFile)});
    EXPECT_EQ(activeDocument()->Filename(), UserFile);
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("Model.kv"));
    EXPECT_EQ(env.state.CodeFileDir, QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    EXPECT_EQ(activeDocument()->dialogInitialDir(), QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));

    // The same file again is the window already open, not a second one.
    const QString other = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Other.kv");
    env.writeFile(other, "x = 1\r\n");
    drop({env.host(other), env.host(UserFile)});
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Curvefit example using 3 Lorentzians"), UserFile, other}));
    EXPECT_EQ(activeDocument()->Filename(), UserFile);
}

// The demo browser hides the main window; when it comes back the window system may make
// another child active. The document the user had active, or one opened meanwhile, stays active,
// so the next run is of the file in front of the user.
TEST_F(EditorAids, TheActiveDocumentSurvivesHidingTheMainWindow)
{
    env.writeFile(UserFile, "Problem P\r\nEnd Problem\r\n");
    started();
    window->show();
    window->openFiles({env.host(UserFile)});
    ASSERT_EQ(activeDocument()->Filename(), UserFile);
    QMdiSubWindow* featured = window->mdiArea()->subWindowList(QMdiArea::CreationOrder).first();

    window->hideMainWindow();
    window->mdiArea()->setActiveSubWindow(featured); // the window system's choice on return
    window->showMainWindow();
    EXPECT_EQ(activeDocument()->Filename(), UserFile);

    const QString other = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Other.kv");
    env.writeFile(other, "x = 1\r\n");
    window->hideMainWindow();
    window->openFiles({env.host(other)});
    window->mdiArea()->setActiveSubWindow(featured);
    window->showMainWindow();
    EXPECT_EQ(activeDocument()->Filename(), other);
}

TEST_F(EditorAids, AMissingFileShowsTheLoadErrorOnce)
{
    started();
    const QString missing = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\gone.kv");
    env.dialogs.expectMessage(QStringLiteral("Open"),
                              QStringLiteral("Can't open '") + missing + QStringLiteral("'.\r\nError # 53: File not found"),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    window->openFiles({env.host(missing)});
    env.dialogs.verify();
    EXPECT_EQ(env.dialogs.requestCount(), 1);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Curvefit example using 3 Lorentzians")});
}

TEST_F(EditorAids, AnErrorLinePutsTheCaretOnItsLine)
{
    QByteArray code;
    for (int i = 1; i <= 40; ++i)
        code += "x" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\r\n";
    env.writeFile(UserFile, code);
    started();

    window->openErrorLocation(*parseErrorLine(QStringLiteral("c:\\bk-tools\\kv-win\\user\\model.kv(27): no value")));
    frmDocument* doc = activeDocument();
    EXPECT_EQ(doc->Filename().compare(UserFile, Qt::CaseInsensitive), 0);
    EXPECT_EQ(doc->caretLine(), 27);

    // Again, with the file already open: the same window, another line.
    window->openErrorLocation(*parseErrorLine(QStringLiteral("model.kv(3): x")));
    EXPECT_EQ(activeDocument(), doc);
    EXPECT_EQ(doc->caretLine(), 3);
    EXPECT_EQ(windowCount(), 2);

    // A file that is not there: nothing happens, no box, no window.
    window->openErrorLocation(*parseErrorLine(QStringLiteral("c:\\bk-tools\\kv-win\\user\\nothere.kv(3): x")));
    EXPECT_EQ(activeDocument(), doc);
    EXPECT_EQ(doc->caretLine(), 3);
    EXPECT_EQ(windowCount(), 2);
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

TEST_F(EditorAids, RecentFilesSitAboveExitAndSurviveARestart)
{
    env.writeFile(UserFile, "a\r\n");
    const QString second = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Second.kv");
    env.writeFile(second, "b\r\n");
    started();
    window->openFiles({env.host(UserFile)});
    window->openFiles({env.host(second)});
    const QStringList expected = {QStringLiteral("&1 ") + second, QStringLiteral("&2 ") + UserFile,
                                  QStringLiteral("&3 ") + FeaturedDemoPath};
    QStringList file = menuTexts(QStringLiteral("mnuFile"));
    ASSERT_GE(file.size(), 5);
    EXPECT_EQ(file.mid(file.size() - 5), expected + (QStringList{QStringLiteral("-"), QStringLiteral("E&xit")}));

    // A new program run over the same settings store (which opens the featured demo again).
    window.reset();
    started();
    file = menuTexts(QStringLiteral("mnuFile"));
    EXPECT_EQ(file.mid(file.size() - 5, 3),
              (QStringList{QStringLiteral("&1 ") + FeaturedDemoPath, QStringLiteral("&2 ") + second,
                           QStringLiteral("&3 ") + UserFile}));

    // A file that has gone is taken off with a note in the status bar.
    QFile::remove(env.host(second));
    window->recentFileActions().at(1)->trigger();
    EXPECT_FALSE(window->recentFiles().files().contains(second, Qt::CaseInsensitive));
    EXPECT_EQ(window->statusBar()->currentMessage(),
              second + QStringLiteral(" is no longer there; it was taken off the recent files."));
    EXPECT_EQ(window->recentFileActions().first()->data().toString(), window->recentFiles().files().first());
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

// The start's first file is on the File menu at once, and in the settings store once the
// start has handed over to the event loop.
TEST_F(EditorAids, TheStartsFileIsRememberedOnceTheStartIsOver)
{
    started();
    const QString expected = QStringLiteral("&1 ") + FeaturedDemoPath;
    const QStringList file = menuTexts(QStringLiteral("mnuFile"));
    ASSERT_GE(file.size(), 3);
    EXPECT_EQ(file.at(file.size() - 3), expected);

    QCoreApplication::processEvents();
    EXPECT_EQ(env.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"), QStringLiteral("RecentFile1")),
              FeaturedDemoPath);
}

TEST_F(EditorAids, WindowMenuListsTheWindowsAndTheOutput)
{
    env.writeFile(UserFile, "a\r\n");
    started();
    window->openFiles({env.host(UserFile)});
    window->updateWindowList();
    const QStringList items = menuTexts(QStringLiteral("mnuWindow"));
    EXPECT_EQ(items.mid(0, 3), (QStringList{QStringLiteral("&Cascade"), QStringLiteral("Tile &Horizontal"),
                                           QStringLiteral("Tile &Vertical")}));
    EXPECT_EQ(items.mid(3), (QStringList{QStringLiteral("-"), QStringLiteral("Output"), QStringLiteral("-"),
                                        QStringLiteral("&1 Curvefit example using 3 Lorentzians"),
                                        QStringLiteral("&2 ") + UserFile}));
    QList<QAction*> actions = window->menu(QStringLiteral("mnuWindow"))->actions();
    EXPECT_FALSE(actions.at(actions.size() - 2)->isChecked());
    EXPECT_TRUE(actions.last()->isChecked());

    // Choosing one makes it the active window; the menu shows it checked next time.
    actions.at(actions.size() - 2)->trigger();
    EXPECT_EQ(activeDocument()->Filename(), QStringLiteral("Curvefit example using 3 Lorentzians"));
    window->updateWindowList();
    actions = window->menu(QStringLiteral("mnuWindow"))->actions();
    EXPECT_TRUE(actions.at(actions.size() - 2)->isChecked());

    // The output pane is hidden and shown from here.
    QAction* output = actions.at(4);
    EXPECT_FALSE(window->outputDock()->isVisible());
    output->trigger();
    EXPECT_TRUE(window->outputDock()->isVisible());
    output->trigger();
    EXPECT_FALSE(window->outputDock()->isVisible());
}

// Nothing of the Output window's pane is built at start-up; the window first opened from
// the Window menu has it, laid out at the pane's own size.
TEST_F(EditorAids, TheOutputPaneIsBuiltWhenItsWindowFirstOpens)
{
    started();
    QApplication::sendPostedEvents();
    QDockWidget* dock = window->outputDock();
    EXPECT_EQ(window->outputPane(), nullptr);
    EXPECT_EQ(dock->widget(), nullptr);
    EXPECT_TRUE(dock->findChildren<QWidget*>(QStringLiteral("outputView")).isEmpty());

    dock->toggleViewAction()->trigger();
    QApplication::sendPostedEvents();

    ASSERT_NE(window->outputPane(), nullptr);
    EXPECT_EQ(dock->widget(), window->outputPane());
    EXPECT_TRUE(window->outputPane()->isVisible());
    EXPECT_EQ(dock->height(), dock->sizeHint().height());
    EXPECT_GE(window->outputPane()->height(), window->outputPane()->sizeHint().height());
}

TEST_F(EditorAids, StatusBarShowsCaretModifiedAndTheRun)
{
    env.writeFile(UserFile, "abc\r\ndef\r\n");
    started();
    window->openFiles({env.host(UserFile)});
    frmDocument* doc = activeDocument();
    EXPECT_EQ(window->caretLabel()->text(), QStringLiteral("Ln 1, Col 1"));
    EXPECT_EQ(window->modifiedLabel()->text(), QString());
    // The control tells of caret moves when it next updates its view.
    auto caretShows = [&](const QString& text) {
        return eventually([&] { return window->caretLabel()->text() == text; }, 5000);
    };
    doc->goToLine(2);
    QTest::keyClick(doc->rtfText(), Qt::Key_End);
    EXPECT_TRUE(caretShows(QStringLiteral("Ln 2, Col 4"))) << window->caretLabel()->text().toStdString();
    QTest::keyClicks(doc->rtfText(), "g");
    EXPECT_EQ(window->modifiedLabel()->text(), QStringLiteral("Modified"));
    EXPECT_TRUE(caretShows(QStringLiteral("Ln 2, Col 5"))) << window->caretLabel()->text().toStdString();

    // The first run shows the output pane and its state.
    EXPECT_FALSE(window->outputDock()->isVisible());
    RunWatch* watch = window->runWatch();
    const QString launcher = QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif model c:\\bk-tools\\kv-win\\user c: c:\\bk-tools ");
    watch->programStarted(launcher);
    EXPECT_TRUE(window->outputDock()->isVisible());
    EXPECT_EQ(window->runLabel()->text(), QStringLiteral("Running model.kv ..."));
    EXPECT_TRUE(window->outputPane()->view()->toPlainText().startsWith(
        QStringLiteral("Run of c:\\bk-tools\\kv-win\\user\\model.kv at ")));
    watch->programEnded(launcher, 2, false, 800);
    EXPECT_EQ(window->runLabel()->text(), QStringLiteral("model.kv: stopped by a run-time error, see Output"));
    EXPECT_EQ(env.ctx->processes.observer(), watch);
}

} // namespace
} // namespace kv::test
