/*
 * Checks that every way of reaching a command in frmMain (toolbar keys, menu items, keyboard
 * shortcuts and Alt access keys) runs exactly the command named after its menu item, and nothing
 * when the item is off. recordCommands swaps each command in Commands for a lambda that appends
 * its name to a list. A test clears that list, fires one input and compares the list with a single
 * expected name. Item effects are checked through the fixture's env: dialogs scripted with
 * expectMessage or expectForm and confirmed with allUsed, and launches recorded in processes.
 * Further tests cover the About window, the Window menu layouts, and whether the manual on disk
 * names every menu caption.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <ostream>

#include "MainWindowFixture.h"
#include "runs/RunWatch.h"
#include "shell/frmAbout.h"

namespace kv {
// Writes s between double quotes after converting it with toStdString, in the shape googletest
// expects of a PrintTo overload (value, then an ostream pointer).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
} // namespace kv

namespace kv::test {
namespace {

using CommandDispatch = MainWindowFixture;

// Every command name the toolbar and the shortcuts can reach.
const QStringList Commands{"mnuFileNew",  "mnuFileOpen", "mnuFileSave", "mnuFilePrint", "mnuEditUndo",
                           "mnuEditCut",  "mnuEditCopy", "mnuEditPaste", "mnuEditFind", "mnuEditFindNext",
                           "mnuKV_Submit", "mnuKV_Data", "mnuKV_Demo",  "mnuKV_Output", "mnuKV_Run",
                           "mnuKV_Stop",  "mnuEditRedo", "mnuEditSelectAll", "mnuEditReplace", "mnuEditGoToLine"};

// Replaces the commands by recorders, so a test sees which one ran.
QStringList& recordCommands(frmMain& main, QStringList& ran)
{
    // Each lambda copies its own name but holds ran by reference, so ran has to outlive every
    // later trigger of these commands; here each test's local list lives as long as its window is
    // used.
    for (const QString& name : Commands)
        main.setCommand(name, [&ran, name] { ran << name; });
    // Returns ran itself rather than a copy; the tests here ignore the result.
    return ran;
}

TEST_F(CommandDispatch, EveryToolbarKeyRunsItsMenuItemsCommand)
{
    frmMain& main = mainWindow();
    // Collects the names of the recorded commands that run, in order, so a key that ran two
    // commands shows both.
    QStringList ran;
    recordCommands(main, ran);
    // A run is going, so the Stop button is on too.
    main.runWatch()->programStarted(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif m c:\\u c: c:\\bk-tools "));
    // Fifteen toolbar captions, each paired with the one command it must run; FindNext, Redo,
    // SelectAll, Replace and GoToLine have no row.
    const struct { const char* key; const char* command; } rows[] = {
        {"New", "mnuFileNew"},   {"Open", "mnuFileOpen"},     {"Save", "mnuFileSave"},
        {"Print", "mnuFilePrint"}, {"Undo", "mnuEditUndo"},   {"Cut", "mnuEditCut"},
        {"Copy", "mnuEditCopy"}, {"Paste", "mnuEditPaste"},   {"Find", "mnuEditFind"},
        {"Submit", "mnuKV_Submit"}, {"Data", "mnuKV_Data"},   {"Demo", "mnuKV_Demo"},
        {"Output", "mnuKV_Output"}, {"Run", "mnuKV_Run"},     {"Stop", "mnuKV_Stop"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // Cleared before each key, so the comparison below sees only what this one key ran.
        ran.clear();
        main.toolbarAction(QString::fromLatin1(row.key))->trigger();
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(row.command)});
    }
    ran.clear();
    // No name here matches a caption in rows exactly: wrong case ("new", "SAVE"), a trailing space
    // ("Submit "), a command name ("mnuFileNew"), an empty string, or "Exit". None of them may
    // reach a recorded command.
    for (const char* key : {"", "new", "SAVE", "Exit", "Submit ", "mnuFileNew"})
        main.toolbarButtonClick(QString::fromLatin1(key));
    // On failure, prints the commands that did run, comma-separated.
    EXPECT_TRUE(ran.isEmpty()) << ran.join(',').toStdString();
}

// --- Menu items reach their commands ------------------------------------------------------

struct ItemCase
{
    // The action's object name; the instantiation below also uses it as the test's name suffix.
    const char* item;
    std::function<void(TestEnvironment&)> expect; // scripts the effect before the item runs
    std::function<void(TestEnvironment&)> check;  // looks at the effect afterwards
};

// Parameterised fixture, so each ItemCase becomes its own test of ChoosingTheItemRunsItsCommand.
class MenuItemCommands : public CommandDispatch, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MenuItemCommands, ChoosingTheItemRunsItsCommand)
{
    frmMain& main = mainWindow();
    // ASSERT ends the test here if Start_Path returns false, before any expectation is scripted.
    ASSERT_TRUE(main.Start_Path());
    // An empty std::function converts to false, so cases given {} skip this step (and likewise the
    // check at the end).
    if (GetParam().expect)
        GetParam().expect(env);

    main.action(QString::fromLatin1(GetParam().item))->trigger();

    // Fails if a dialog scripted by expect was never requested while the item ran.
    EXPECT_TRUE(env.dialogs.allUsed());
    if (GetParam().check)
        GetParam().check(env);
}

// Scripts one message box with an exclamation icon and only an OK button, answered with OK.
void expectBox(TestEnvironment& t, const QString& title, const QString& text)
{
    t.dialogs.expectMessage(title, text, MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
}

// The process recorder must hold no started program and no shell-executed target.
void nothingStartedOrOpened(TestEnvironment& t)
{
    EXPECT_TRUE(t.processes->started.isEmpty());
    EXPECT_TRUE(t.processes->executed.isEmpty());
}

// The name generator turns each case into a test named after its item, for example
// Items/MenuItemCommands.ChoosingTheItemRunsItsCommand/mnuKV_eMail.
INSTANTIATE_TEST_SUITE_P(
    Items, MenuItemCommands,
    ::testing::Values(
        ItemCase{"mnuKV_eMail",
                 [](TestEnvironment& t) {
                     // An email.txt is put in ProgramDir first, so the same retired message is
                     // expected even with that file present.
                     t.writeFile(ProgramDir + "\\email.txt", "batch\r\n");
                     // Compared exactly: this item's text ends with one exclamation mark,
                     // mnuHelpEmail's with two.
                     expectBox(t, "KV-Win", "Sorry, we retired!");
                 },
                 nothingStartedOrOpened},
        ItemCase{"mnuHelpEmail", [](TestEnvironment& t) { expectBox(t, "KV-Win", "Sorry, we retired!!"); },
                 nothingStartedOrOpened},
        ItemCase{"mnuHelpManual", {},
                 [](TestEnvironment& t) {
                     // ASSERT on the count first, so indexing [0] below only happens when exactly
                     // one target was executed.
                     ASSERT_EQ(t.processes->executed.size(), 1);
                     // The operation is compared case-sensitively: "open" here, while mnuWebLink3
                     // expects "Open".
                     EXPECT_EQ(t.processes->executed[0].operation, QStringLiteral("open"));
                     EXPECT_EQ(t.processes->executed[0].target, ProgramDir + "\\kv-manual 1.rtf");
                 }},
        ItemCase{"mnuHelpSearch",
                 [](TestEnvironment& t) {
                     // The only expectation for this item; its check is {}, so allUsed is what
                     // confirms the box appeared.
                     t.dialogs.expectMessage("Searching with Tamsel's List.com.",
                                                 "Commands once a file apears:\r\n"
                                                 "            \\ ---> Find\r\n"
                                                 "    <Alt>A ---> Find Again\r\n"
                                                 "  <Cntl>N ---> Next File\r\n"
                                                 "  <Cntl>U ---> Prev. File\r\n"
                                                 "     <Esc> ---> Exit",
                                                 MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
                 },
                 {}},
        ItemCase{"mnuWebLink3", {},
                 [](TestEnvironment& t) {
                     ASSERT_EQ(t.processes->executed.size(), 1);
                     EXPECT_EQ(t.processes->executed[0].operation, QStringLiteral("Open"));
                     // Only part of the address is checked, so any URL containing ".example.org/"
                     // passes.
                     EXPECT_TRUE(t.processes->executed[0].target.contains(QStringLiteral(".example.org/")));
                 }},
        ItemCase{"mnuWebLink4",
                 [](TestEnvironment& t) { t.dialogs.expectForm("frmBuyKV", [](QDialog& f) { f.reject(); }); },
                 nothingStartedOrOpened},
        ItemCase{"mnuHelpAbout",
                 [](TestEnvironment& t) { t.dialogs.expectForm("frmAbout", [](QDialog&) {}); },
                 nothingStartedOrOpened},
        ItemCase{"mnuWebLink", {}, nothingStartedOrOpened},
        ItemCase{"mnuWebLink2", {}, nothingStartedOrOpened}),
    [](const auto& info) { return std::string(info.param.item); });

// Triggering either web item must leave everything as it was: no dialog request at all, the same
// number of documents, and the main window still shown.
TEST_F(CommandDispatch, RemoteBatchItemsArePresentEnabledAndDoNothing)
{
    frmMain& main = mainWindow();
    // Taken before the triggers, so the later comparison shows that no window was opened or
    // closed.
    const int documents = windowCount();
    for (const char* item : {"mnuWebLink", "mnuWebLink2"}) {
        QAction* act = main.action(QString::fromLatin1(item));
        ASSERT_NE(act, nullptr);
        EXPECT_TRUE(act->isEnabled() && act->isVisible());
        act->trigger();
    }
    // Zero requests means no dialog was asked for, scripted or not.
    EXPECT_EQ(env.dialogs.requestCount(), 0);
    EXPECT_EQ(windowCount(), documents);
    EXPECT_TRUE(main.isVisible());
}

// --- About window -------------------------------------------------------------------------

QString labelText(QDialog& form, const char* name)
{
    // For a missing label this returns "<no Label3>" (for name "Label3") rather than crashing on
    // null, so an EXPECT_EQ failure names the absent label.
    auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

TEST_F(CommandDispatch, AboutShowsItsTextsModallyOverTheMainWindow)
{
    frmMain& main = mainWindow();
    // The callback runs while the form is shown, which is why isVisible is still true before the
    // OK click below.
    env.dialogs.expectForm("frmAbout", [&](QDialog& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("About ..."));
        EXPECT_EQ(labelText(form, "txtTitle"), QStringLiteral("KV-Win "));
        EXPECT_EQ(labelText(form, "txtTitle2"), QStringLiteral("Version 5.12.5"));
        EXPECT_TRUE(labelText(form, "lblNotice").contains(QStringLiteral("2007")));
        EXPECT_EQ(labelText(form, "Label3"), QStringLiteral("www.example.org/kv-win"));
        const QString rule = labelText(form, "Label4");
        EXPECT_FALSE(rule.isEmpty());
        // Compares rule with a string of dashes of its own length: "-----" passes, "--x-" fails.
        // The emptiness check above is needed because an empty string would also pass this one.
        EXPECT_EQ(rule, QString(rule.size(), QLatin1Char('-')));
        auto* ok = form.findChild<QPushButton*>(QStringLiteral("cmdOkay"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
        EXPECT_TRUE(form.isModal());
        EXPECT_EQ(form.parentWidget(), &main);
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
        // Clicking OK must hide the form, not merely return from the callback.
        EXPECT_FALSE(form.isVisible());
    });

    main.action(QStringLiteral("mnuHelpAbout"))->trigger();
    EXPECT_TRUE(env.dialogs.allUsed());
}

// Opening About twice must reuse the same QDialog object and must not reset its labels.
TEST_F(CommandDispatch, AboutOpensTheSameWindowAgainWithoutSettingItsTexts)
{
    frmMain& main = mainWindow();
    QDialog* first = nullptr;
    env.dialogs.expectForm("frmAbout", [&](QDialog& form) {
        first = &form;
        // Changed while shown: a second open that set the texts anew would undo this.
        form.findChild<QLabel*>(QStringLiteral("txtTitle2"))->setText(QStringLiteral("changed"));
        // The label's new text is kept only if the second open does not set the texts again; the
        // second callback checks this.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdOkay")), Qt::LeftButton);
    });
    main.mnuHelpAbout_Click();
    // A non-null pointer proves the first scripted form callback actually ran.
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isVisible());

    env.dialogs.expectForm("frmAbout", [&](QDialog& form) {
        // Same address as the first time, so the form was kept, not rebuilt.
        EXPECT_EQ(&form, first);
        EXPECT_EQ(labelText(form, "txtTitle2"), QStringLiteral("changed"));
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdOkay")), Qt::LeftButton);
    });
    main.mnuHelpAbout_Click();
    EXPECT_TRUE(env.dialogs.allUsed());
}

// --- Window menu --------------------------------------------------------------------------

TEST_F(CommandDispatch, CascadeAndTilingPlaceThreeChildren)
{
    frmMain& main = mainWindow();
    // Adds documents until there are three, whether the window started with none or one; more than
    // three is caught by the ASSERT below.
    while (windowCount() < 3)
        main.mnuFileNew_Click();
    // Kept in subWindowList order; tiling is expected to place child i in slot i of that order.
    const QList<QMdiSubWindow*> children = main.mdiArea()->subWindowList();
    ASSERT_EQ(children.size(), 3);
    const QRect area = main.mdiArea()->viewport()->rect();
    // Integer division: a viewport 601 pixels high gives third = 200, so the rows start at y 0,
    // 200 and 400, and the last pixel row stays empty.
    const int third = area.height() / 3;
    const int column = area.width() / 3;

    // Horizontal tiling stacks full-width rows; vertical tiling (below) puts full-height columns
    // side by side.
    main.action(QStringLiteral("mnuWindowTileHorizontal"))->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(children[i]->geometry(), QRect(0, i * third, area.width(), third)) << i;

    main.action(QStringLiteral("mnuWindowTileVertical"))->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(children[i]->geometry(), QRect(i * column, 0, column, area.height())) << i;

    main.action(QStringLiteral("mnuWindowCascade"))->trigger();
    // Cascaded: each child further right and down than the one before, all of the same size,
    // every one's caption in sight, all inside the area.
    QList<QMdiSubWindow*> byTop = children;
    // Sorted by top edge, so the cascade checks compare neighbours in screen order rather than
    // list order.
    std::sort(byTop.begin(), byTop.end(),
              [](QMdiSubWindow* a, QMdiSubWindow* b) { return a->geometry().top() < b->geometry().top(); });
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(byTop[i]->geometry().left(), byTop[i - 1]->geometry().left()) << i;
        EXPECT_GT(byTop[i]->geometry().top(), byTop[i - 1]->geometry().top()) << i;
        EXPECT_EQ(byTop[i]->size(), byTop[0]->size()) << i;
    }
    for (QMdiSubWindow* child : children)
        EXPECT_TRUE(area.contains(child->geometry())) << child->geometry().x() << "," << child->geometry().y();
}

// --- Shortcuts ----------------------------------------------------------------------------

struct ShortcutCase
{
    const char* item;
    QKeySequence keys;
};

// Seventeen items with their primary shortcut; each is a single key combination, which press
// relies on.
const ShortcutCase Shortcuts[] = {
    {"mnuFileNew", QKeySequence(Qt::CTRL | Qt::Key_N)},   {"mnuFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
    {"mnuFileSave", QKeySequence(Qt::CTRL | Qt::Key_S)},  {"mnuFilePrint", QKeySequence(Qt::CTRL | Qt::Key_P)},
    {"mnuEditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},  {"mnuEditCut", QKeySequence(Qt::CTRL | Qt::Key_X)},
    {"mnuEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},  {"mnuEditPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
    {"mnuEditFind", QKeySequence(Qt::CTRL | Qt::Key_F)},  {"mnuEditFindNext", QKeySequence(Qt::Key_F3)},
    {"mnuKV_Run", QKeySequence(Qt::Key_F5)},              {"mnuKV_Stop", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
    {"mnuKV_Data", QKeySequence(Qt::CTRL | Qt::Key_F5)},  {"mnuEditRedo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
    {"mnuEditSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)}, {"mnuEditReplace", QKeySequence(Qt::CTRL | Qt::Key_H)},
    {"mnuEditGoToLine", QKeySequence(Qt::CTRL | Qt::Key_G)},
};

void press(QWidget* target, const QKeySequence& keys)
{
    // Only the first combination of the sequence is pressed; this is enough for every entry in
    // Shortcuts.
    const QKeyCombination combination = keys[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

TEST_F(CommandDispatch, MenusShowTheUsualShortcutsWithoutChangingCaptions)
{
    frmMain& main = mainWindow();
    QStringList shown;
    for (const ShortcutCase& c : Shortcuts)
        EXPECT_EQ(main.action(QString::fromLatin1(c.item))->shortcut(), c.keys) << c.item;
    EXPECT_EQ(main.action(QStringLiteral("mnuEditRedo"))->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
    // Walks one level of each top-level menu and collects every non-separator item that has a
    // shortcut.
    for (QAction* top : main.menuBar()->actions())
        for (QAction* item : top->menu()->actions())
            if (!item->isSeparator() && !item->shortcut().isEmpty())
                shown << item->objectName();
    // Matching the count means no menu item beyond these seventeen shows a shortcut.
    EXPECT_EQ(shown.size(), int(std::size(Shortcuts)));
    // Captions keep their & mnemonic and gain no shortcut text.
    EXPECT_EQ(main.action(QStringLiteral("mnuFileSave"))->text(), QStringLiteral("&Save"));
    EXPECT_EQ(main.action(QStringLiteral("mnuEditFindNext"))->text(), QStringLiteral("Find &Next"));
}

TEST_F(CommandDispatch, ShortcutsRunTheirItemsWhereTheMenuWouldAllowIt)
{
    frmMain& main = mainWindow();
    // Clipboard text keeps Paste enabled.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    // A dirty document with a selection: the menus allow every item.
    auto* doc = static_cast<frmDocument*>(main.mnuFileNew_Click());
    doc->setText(QStringLiteral("x = 1\r\n"));
    // A selection in a changed document keeps Cut, Copy and Save enabled as well.
    doc->setSelection(0, 1);
    QStringList ran;
    recordCommands(main, ran);
    QApplication::setActiveWindow(&main);
    // The test stops here if the window never becomes active, since shortcuts are only pressed
    // once it is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.setFocus(); // the keys meet the window, not the editor's own key bindings
    // A run is going, so Stop is on too.
    main.runWatch()->programStarted(QStringLiteral("C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif m c:\\u c: c:\\bk-tools "));
    // Focus is set again after the run starts, so each key below is pressed with the main window
    // focused.
    main.setFocus();

    // Each of the seventeen keys must run exactly its own item and nothing else.
    for (const ShortcutCase& c : Shortcuts) {
        SCOPED_TRACE(c.item);
        ran.clear();
        press(&main, c.keys);
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(c.item)});
    }
}

TEST_F(CommandDispatch, ShortcutOfAnItemTheMenuWouldDisableDoesNothing)
{
    frmMain& main = mainWindow();
    // An empty clipboard keeps Paste off.
    QApplication::clipboard()->clear();
    // Precondition: ChildFormType must return 0 before any key is pressed.
    ASSERT_EQ(main.ChildFormType(), 0);
    QStringList ran;
    recordCommands(main, ran);
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // All seventeen keys are pressed into one list. Besides the items named below, Redo,
    // SelectAll, Replace and GoToLine must also stay silent, since the expected list holds only
    // seven names, in Shortcuts order.
    main.setFocus();

    // No document: Save, Print, Cut, Copy and Paste are off; New, Undo and Find stay on.
    for (const ShortcutCase& c : Shortcuts)
        press(&main, c.keys);
    // No run is going: Stop is off too; the run commands themselves are on.
    EXPECT_EQ(ran, (QStringList{"mnuFileNew", "mnuFileOpen", "mnuEditUndo", "mnuEditFind", "mnuEditFindNext",
                                "mnuKV_Run", "mnuKV_Data"}));

    // A document comes: the same key now reaches Save, without the menu being opened.
    CodeDocument* doc = main.mnuFileNew_Click();
    // Changed text is what turns Save on for this document.
    doc->setText(QStringLiteral("changed"));
    main.setFocus();
    ran.clear();
    // Only Ctrl+S is pressed, so the single expected name also shows that no other command ran.
    press(&main, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(ran, QStringList{"mnuFileSave"});
}

TEST_F(CommandDispatch, FileAndFindShortcutsWorkFromTheEditor)
{
    frmMain& main = mainWindow();
    auto* doc = static_cast<frmDocument*>(main.mnuFileNew_Click());
    doc->setText(QStringLiteral("changed"));
    QStringList ran;
    recordCommands(main, ran);
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    doc->rtfText()->setFocus();
    // Waits up to 2000 ms for the editor to report focus before any key is sent to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->rtfText()->hasFocus(); }, 2000));

    // The editor's own keys (undo and the clipboard) stay the editor's; these are not its.
    for (const ShortcutCase& c : Shortcuts) {
        const QString item = QString::fromLatin1(c.item);
        // The mnuEditFind prefix also matches mnuEditFindNext, so six keys are pressed: the four
        // File keys, Find and FindNext.
        if (item.startsWith(QLatin1String("mnuFile")) || item.startsWith(QLatin1String("mnuEditFind")))
            press(doc->rtfText(), c.keys);
    }
    EXPECT_EQ(ran, (QStringList{"mnuFileNew", "mnuFileOpen", "mnuFileSave", "mnuFilePrint", "mnuEditFind",
                                "mnuEditFindNext"}));
    // Unchanged text shows that none of those six keys reached the editor as input.
    EXPECT_EQ(doc->text(), QStringLiteral("changed"));
}

// --- The manual ---------------------------------------------------------------------------

TEST_F(CommandDispatch, ManualNamesTheMenusAsTheyStand)
{
    frmMain& main = mainWindow();
    // Opened from the installation tree under the same file name that mnuHelpManual passes to the
    // shell.
    QFile file(QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/kv-manual 1.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw RTF is searched, control words included, so each caption has to appear in the file
    // as one unbroken run of characters.
    const QString manual = QString::fromLatin1(file.readAll());
    // Confirms the bytes read are RTF before any caption is searched for.
    ASSERT_TRUE(manual.startsWith(QStringLiteral("{\\rtf1")));

    QStringList missing;
    for (QAction* top : main.menuBar()->actions()) {
        // The top-level menu title is checked along with its items.
        QList<QAction*> captions{top};
        captions += top->menu()->actions();
        for (QAction* item : captions) {
            // Mnemonic markers are dropped first: "&Save" becomes "Save", "Find &Next" becomes
            // "Find Next".
            const QString caption = QString(item->text()).remove(QLatin1Char('&'));
            if (!item->isSeparator() && !manual.contains(caption))
                missing << caption;
        }
    }
    // On failure, lists every missing caption, separated by " | ".
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(" | ")).toStdString();
    // Items that do not exist.
    for (const char* wrong : {"View Output", "View Plots"})
        EXPECT_FALSE(manual.contains(QLatin1String(wrong))) << wrong;
}

// --- The shared access key W ----------------------------------------------------------------

TEST_F(CommandDispatch, AltWOpensWebLinksThenMovesToWindow)
{
    frmMain& main = mainWindow();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.setFocus();
    QMenu* web = main.menu(QStringLiteral("mnuWeb"));
    QMenu* window = main.menu(QStringLiteral("mnuWindow"));

    // "&Web Links" and "&Window" share W. The first Alt+W must open Web Links, the next one inside
    // the popup moves to Window, and a third wraps back to Web Links.
    QTest::keyClick(&main, Qt::Key_W, Qt::AltModifier);
    // Waits up to 2000 ms; on failure the message names whichever popup opened, or "nothing".
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == web; }, 2000))
        << "Alt+W opened " << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->objectName().toStdString() : "nothing");

    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == window; }, 2000))
        << "then " << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->objectName().toStdString() : "nothing");

    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == web; }, 2000))
        << "then " << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->objectName().toStdString() : "nothing");

    // After Escape the two titles must still carry their & on W; cycling must not rename either
    // menu.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_EQ(main.menu(QStringLiteral("mnuWeb"))->title(), QStringLiteral("&Web Links"));
    EXPECT_EQ(main.menu(QStringLiteral("mnuWindow"))->title(), QStringLiteral("&Window"));
}

TEST_F(CommandDispatch, AltKeysReachTheMenusFromTheEditor)
{
    frmMain& main = mainWindow();
    auto* doc = static_cast<frmDocument*>(main.mnuFileNew_Click());
    doc->setText(QStringLiteral("x = 1\r\n"));
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    doc->rtfText()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->rtfText()->hasFocus(); }, 2000));

    // Alt+F is sent to the editor, not to the window, and must still open the File menu.
    QTest::keyClick(doc->rtfText(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == main.menu("mnuFile"); }, 2000));
    if (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    (void)QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 2000);
    // Alt+F must not insert an "f" into the document.
    EXPECT_EQ(doc->text(), QStringLiteral("x = 1\r\n")) << "no letter typed into the text";

    // Typing and the editor's own keys are untouched.
    doc->rtfText()->setFocus();
    // Plain typing still reaches the editor after the menu was opened and closed.
    QTest::keyClicks(doc->rtfText(), QStringLiteral("y"));
    EXPECT_TRUE(doc->text().contains(QLatin1Char('y')));
}

} // namespace
} // namespace kv::test
