// The loop a modelling user repeats all day: write, save, run, read, fix, run again, stop,
// exit and come back; and the keys that drive it.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>

#include "MainWindowFixture.h"
#include "demos/frmDemo.h"
#include "runs/OutputPane.h"
#include "runs/RunWatch.h"
#include "services/AppState.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

const QString UserDir = QStringLiteral("C:\\BK-Tools\\KV-Win\\User");
const QString ClosingText = QStringLiteral("The text in this window has been modified.\rDo you wish to save it?");

class EditRunLoop : public MainWindowFixture
{
protected:
    // A main window loaded over an installation whose compiler commands are on; the
    // launchers are recorded, not started.
    frmMain& loaded()
    {
        writeSettingsFile();
        env.system.env.insert(QStringLiteral("bnk-KV"), QStringLiteral("C:\\BK-Tools"));
        env.processes->allowMissingPrograms = true;
        frmMain& main = mainWindow();
        main.Form_Load();
        return main;
    }
    QString programValue(const QString& name)
    {
        const auto value = env.registry->value(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey, name);
        return value ? value->text : QStringLiteral("<none>");
    }
};

// After a run the shared state holds the launcher's short base name ("damped"); what
// Exit stores must still open the file at the next start. The launcher's line is as before.
TEST_F(EditRunLoop, ARunThenExitThenAStartOpensTheFileThatRan)
{
    const QString file = UserDir + QStringLiteral("\\Damped.kv");
    env.writeFile(file, "Global all\r\n");
    frmMain& main = loaded();
    ASSERT_NE(main.openDocument(file), nullptr);

    main.action(QStringLiteral("mnuKV_Submit"))->trigger();
    EXPECT_EQ(env.processes->commandLines(),
              QStringList{QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif damped c:\\bk-tools\\kv-win\\user c: "
                                         "c:\\bk-tools ")});
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("damped"));
    main.mnuFileExit_Click();
    EXPECT_EQ(programValue(QStringLiteral("fileIn")), QStringLiteral("Damped.kv"));
    EXPECT_EQ(programValue(QStringLiteral("fileInPath")), UserDir);

    window.reset();
    env.state = AppState{};
    frmMain& again = mainWindow();
    again.Form_Load();
    ASSERT_NE(activeDocument(), nullptr);
    EXPECT_EQ(activeDocument()->FilePath(), file);
    EXPECT_EQ(windowCount(), 1);
}

// At Exit each modified window asks in turn, titled with its caption: that window comes to
// the front first, so the user sees which text the question is about.
TEST_F(EditRunLoop, TheClosingPromptBringsItsWindowToTheFront)
{
    frmMain& main = loaded();
    frmDocument* changed = activeDocument();
    changed->setText(QStringLiteral("changed\r\n"));
    frmDocument* front = main.fileCommands().mnuFileNew_Click();
    front->setFilename(QStringLiteral("C:\\Work\\b.kv"));
    ASSERT_EQ(activeDocument(), front);

    frmDocument* inFront = nullptr;
    env.dialogs.expectMessage(QStringLiteral("Curvefit example using 3 Lorentzians"), ClosingText,
                              MsgIcon::Information, MsgButtons::YesNoCancel, MsgAnswer::Cancel,
                              [&] { inFront = activeDocument(); });
    main.mnuFileExit_Click();

    EXPECT_EQ(inFront, changed);
    EXPECT_TRUE(main.isVisible());
}

// Stop is offered only while a run of this program is going, in the menu and on the bar.
TEST_F(EditRunLoop, StopIsThereOnlyWhileARunIsGoing)
{
    frmMain& main = loaded();
    QAction* stop = main.action(QStringLiteral("mnuKV_Stop"));
    QAction* button = main.toolbarAction(QStringLiteral("Stop"));
    const QString launcher =
        QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif model c:\\bk-tools\\kv-win\\user c: c:\\bk-tools ");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isVisible());

    main.runWatch()->programStarting(launcher);
    main.runWatch()->programStarted(launcher);
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(button->isEnabled());

    main.runWatch()->programStopping(launcher);
    main.runWatch()->programEnded(launcher, 0, true, 900);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(main.runLabel()->text(), QStringLiteral("model.kv: stopped by the user"));
    EXPECT_TRUE(main.outputPane()->view()->toPlainText().endsWith(QStringLiteral("\nStopped by the user.")))
        << main.outputPane()->view()->toPlainText().toStdString();
}

// F5 saves a changed file that has a name, silently, then submits it; a clean one goes
// straight to the run.
TEST_F(EditRunLoop, RunSavesANamedFileSilentlyThenSubmitsIt)
{
    const QString file = UserDir + QStringLiteral("\\m.kv");
    env.writeFile(file, "x = 1\r\n");
    frmMain& main = loaded();
    frmDocument* doc = main.openDocument(file);
    ASSERT_NE(doc, nullptr);
    doc->setText(QStringLiteral("x = 2\r\n"));

    main.action(QStringLiteral("mnuKV_Run"))->trigger();
    EXPECT_EQ(env.readFile(file), QByteArray("x = 2\r\n\r\n"));
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_EQ(env.processes->commandLines().size(), 1);
    EXPECT_EQ(env.dialogs.requestCount(), 0) << env.dialogs.log().join(QLatin1Char('\n')).toStdString();
}

// A new window fits the document area, its own buttons in sight; in front of a maximised
// one it comes maximised too.
TEST_F(EditRunLoop, NewWindowsFitTheAreaAndFollowAMaximisedOne)
{
    frmMain& main = loaded();
    QApplication::processEvents();
    const QRect room = main.mdiArea()->viewport()->rect();
    frmDocument* doc = main.fileCommands().mnuFileNew_Click();
    auto* child = qobject_cast<QMdiSubWindow*>(doc->parentWidget());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(room.contains(child->geometry())) << child->width() << "x" << child->height() << " in "
                                                  << room.width() << "x" << room.height();
    // The Output pane takes room from the documents: the window still fits below it.
    main.showOutputPane();
    EXPECT_TRUE(eventually([&] { return main.mdiArea()->viewport()->rect().contains(child->geometry()); }, 5000));
    EXPECT_LT(main.mdiArea()->viewport()->height(), room.height());
    child->showMaximized();
    frmDocument* next = main.fileCommands().mnuFileNew_Click();
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(next->parentWidget())->isMaximized());
}

// What the user left at Exit is there again at the next start: the Output pane and its
// height, and maximised documents.
TEST_F(EditRunLoop, TheOutputPaneAndMaximisedDocumentsComeBackAtTheNextStart)
{
    frmMain& main = loaded();
    main.setWindowState(Qt::WindowMaximized);
    main.showOutputPane();
    main.resizeDocks({main.outputDock()}, {180}, Qt::Vertical);
    main.mdiArea()->currentSubWindow()->showMaximized();
    QApplication::processEvents();
    const int height = main.outputDock()->height();
    main.mnuFileExit_Click();

    window.reset();
    env.state = AppState{};
    frmMain& again = mainWindow();
    again.setWindowState(Qt::WindowMaximized);
    again.Form_Load();
    QApplication::processEvents();
    EXPECT_FALSE(again.outputDock()->isHidden());
    EXPECT_NEAR(again.outputDock()->height(), height, 2);
    ASSERT_NE(again.mdiArea()->currentSubWindow(), nullptr);
    EXPECT_TRUE(again.mdiArea()->currentSubWindow()->isMaximized());
}

// The main window is hidden while the demo browser is up: the browser shows the run's
// state in its own status line, and the output when the run ends.
TEST_F(EditRunLoop, TheDemoBrowserShowsTheRunsStateAndOutput)
{
    frmMain& main = loaded();
    main.openDemoWindow();
    frmDemo* demo = main.findChild<DemoBrowserHost*>()->window();
    ASSERT_NE(demo, nullptr);
    auto* state = demo->findChild<QLabel*>(QStringLiteral("lblRunState"));
    auto* output = demo->findChild<QPlainTextEdit*>(QStringLiteral("txtRunOutput"));
    ASSERT_TRUE(state && output);
    EXPECT_FALSE(state->isVisible());
    const QString launcher =
        QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif pendulum c:\\bk-tools\\kv-win\\demos\\all c: c:\\bk-tools ");

    main.runWatch()->programStarting(launcher);
    main.runWatch()->programStarted(launcher);
    EXPECT_TRUE(state->isVisible());
    EXPECT_EQ(state->text(), QStringLiteral("Running pendulum.kv ..."));
    env.writeFile(UserDir + QStringLiteral("\\~kv-out.txt"), " Normal end of Pendulum.\r\n");
    main.runWatch()->programEnded(launcher, 0, false, 1200);
    EXPECT_EQ(state->text(), QStringLiteral("pendulum.kv: finished in 1.2 s"));
    EXPECT_TRUE(output->isVisible());
    EXPECT_EQ(output->toPlainText(), QStringLiteral(" Normal end of Pendulum.\n"));
}

// --- Keys ---------------------------------------------------------------------------------

struct KeyCase
{
    const char* item;
    QKeySequence keys;
};

// Every key of the menus, with the item it runs.
const KeyCase Keys[] = {
    {"mnuFileNew", QKeySequence(Qt::CTRL | Qt::Key_N)},    {"mnuFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
    {"mnuFileSave", QKeySequence(Qt::CTRL | Qt::Key_S)},   {"mnuFilePrint", QKeySequence(Qt::CTRL | Qt::Key_P)},
    {"mnuEditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},   {"mnuEditCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
    {"mnuEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},   {"mnuEditPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
    {"mnuEditFind", QKeySequence(Qt::CTRL | Qt::Key_F)},   {"mnuEditFindNext", QKeySequence(Qt::Key_F3)},
    {"mnuKV_Run", QKeySequence(Qt::Key_F5)},               {"mnuKV_Data", QKeySequence(Qt::CTRL | Qt::Key_F5)},
};

enum class Where { Editor, AfterMenuEscaped, OutputPane };

struct PlaceCase
{
    const char* name;
    Where where;
};

class MenuKeys : public EditRunLoop, public ::testing::WithParamInterface<PlaceCase>
{
};

// Each key runs its item exactly once wherever the user is: in the text, on the menu bar
// after Alt+letter and Esc, and in the Output pane. The Output pane keeps its own Copy.
TEST_P(MenuKeys, EachKeyRunsItsItemOnce)
{
    frmMain& main = loaded();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    auto* doc = static_cast<frmDocument*>(main.mnuFileNew_Click());
    doc->setText(QStringLiteral("x = 1\r\n"));
    doc->setSelection(0, 1);
    main.showOutputPane();
    QStringList ran;
    for (const KeyCase& k : Keys) {
        const QString name = QString::fromLatin1(k.item);
        main.setCommand(name, [&ran, name] { ran << name; });
    }
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    for (const KeyCase& k : Keys) {
        SCOPED_TRACE(k.item);
        // The pane's own Copy, and the editor's own undo and clipboard keys, act there
        // (see EditorKeysActOnceInTheText).
        const bool paneOwnsIt = GetParam().where == Where::OutputPane && k.keys == QKeySequence::Copy;
        const bool editorOwnsIt = GetParam().where == Where::Editor
            && (k.keys == QKeySequence::Undo || k.keys == QKeySequence::Cut || k.keys == QKeySequence::Copy
                || k.keys == QKeySequence::Paste);
        if (paneOwnsIt || editorOwnsIt)
            continue;
        QWidget* target = nullptr;
        switch (GetParam().where) {
        case Where::Editor:
            target = doc->rtfText();
            target->setFocus();
            break;
        case Where::AfterMenuEscaped:
            QTest::keyClick(&main, Qt::Key_E, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
            target = QApplication::focusWidget() ? QApplication::focusWidget() : &main;
            break;
        case Where::OutputPane:
            target = main.outputPane()->view();
            target->setFocus();
            break;
        }
        ran.clear();
        const QKeyCombination combination = k.keys[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(k.item)});
        doc->setSelection(0, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, MenuKeys,
                         ::testing::Values(PlaceCase{"Editor", Where::Editor},
                                           PlaceCase{"AfterMenuEscaped", Where::AfterMenuEscaped},
                                           PlaceCase{"OutputPane", Where::OutputPane}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the text the control's own undo and clipboard keys act, each once: one step undone,
// the clipboard pasted once, the selection cut and copied.
TEST_F(EditRunLoop, EditorKeysActOnceInTheText)
{
    frmMain& main = loaded();
    auto* doc = static_cast<frmDocument*>(main.mnuFileNew_Click());
    QsciScintilla* sci = doc->rtfText();
    doc->setText(QStringLiteral("abc"));
    sci->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // Two edits apart from each other, so the control keeps them as two steps.
    sci->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 1UL, "1");
    sci->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "2");
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    sci->setFocus();

    QTest::keyClick(sci, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->text(), QStringLiteral("abc1"));
    QApplication::clipboard()->setText(QStringLiteral("P"));
    sci->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClick(sci, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(doc->text(), QStringLiteral("abc1P"));
    doc->setSelection(0, 1);
    QTest::keyClick(sci, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a"));
    doc->setSelection(1, 2);
    QTest::keyClick(sci, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(doc->text(), QStringLiteral("a1P"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bc"));
}

} // namespace
} // namespace kv::test
