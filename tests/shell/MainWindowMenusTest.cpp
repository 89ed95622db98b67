/*
 * Tests the main window's menus and toolbar. Checks cover the caption, the menu tree's object
 * names and texts, and the toolbar buttons' tooltips and icons. Other tests cover File and Edit
 * enabling recomputed when a menu is about to show, toolbar buttons dispatching to menu handlers
 * by name, New and Open, tiling, and closing through each document's save prompt. No test here
 * calls Form_Load; each works on a freshly built window.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <functional>

#include "MainWindowFixture.h"

namespace kv::test {
namespace {

using MainWindowMenus = MainWindowFixture;

TEST_F(MainWindowMenus, CaptionMenuTreeAndToolbar)
{
    frmMain& main = mainWindow();
    // The caption is set at construction, before any load.
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Calculus-level Software Editor"));

    QStringList tree;
    // Flattens the menu bar to "name=text" lines, indenting items by two spaces and writing
    // separators as "  -". One comparison then checks order, names, texts and accelerator marks.
    for (QAction* top : main.menuBar()->actions()) {
        tree << top->menu()->objectName() + QLatin1Char('=') + top->text();
        for (QAction* item : top->menu()->actions())
            tree << (item->isSeparator() ? QStringLiteral("  -") : QStringLiteral("  ") + item->objectName()
                                                                        + QLatin1Char('=') + item->text());
    }
    const QStringList expected{
        "mnuFile=&File", "  mnuFileNew=&New", "  mnuFileOpen=&Open", "  mnuFileClose=&Close",
        "  mnuFileDelete=&Delete ...", "  -", "  mnuFileSave=&Save", "  mnuFileSaveAs=Save &As...", "  -",
        "  mnuFilePrint=&Print ...", "  mnuFilePrinterSetup=Printer Set&up...", "  -", "  mnuFileExit=E&xit",
        "mnuEdit=&Edit", "  mnuEditUndo=&Undo", "  mnuEditRedo=&Redo", "  -", "  mnuEditCut=Cu&t",
        "  mnuEditCopy=&Copy", "  mnuEditPaste=&Paste", "  mnuEditSelectAll=Select &All", "  -",
        "  mnuEditFind=&Find...", "  mnuEditFindNext=Find &Next", "  mnuEditReplace=R&eplace...",
        "  mnuEditGoToLine=&Go to Line...",
        "mnuKV=&Korvane", "  mnuKV_Plots=View Old Plots ...", "  mnuKV_Output=View &Last Output ...",
        "  mnuKV_Demo=Run a &Demo ...", "  -", "  mnuKV_Submit=Submit file for &Run",
        "  mnuKV_Data=Submit with Data file", "  mnuKV_Sweep=S&weep ...", "  mnuKV_eMail=eMail file for &Batch Run",
        "  mnuKV_Run=Save and R&un", "  mnuKV_Stop=&Stop Run", "  -",
        "  mnuKV_SubmitFromA=Submit &From A: Drive", "  mnuKV_OutputToA=Output &To A: Drive",
        "mnuWeb=&Web Links", "  mnuWebLink3=Parameter 'Tweaking' Textbook Website",
        "  mnuWebLink4=Support Calculus Problem-Solving", "  -",
        "  mnuWebLink=Remote Batch Job 'Cards' - Algebra", "  mnuWebLink2=Remote Batch Job 'Cards' - ODEs",
        "mnuWindow=&Window", "  mnuWindowCascade=&Cascade", "  mnuWindowTileHorizontal=Tile &Horizontal",
        "  mnuWindowTileVertical=Tile &Vertical",
        "mnuHelp=&Help", "  mnuHelpSearch=Search Demo &Codes ...", "  mnuHelpManual=&Manual ...", "  -",
        "  mnuHelpEmail=&E-mail Support ...", "  -", "  mnuHelpAbout=&About ..."};
    EXPECT_EQ(tree, expected);

    QStringList buttons;
    // Buttons are listed as objectName=toolTip in toolbar order, and each must carry an icon.
    for (QAction* button : main.toolBar()->actions()) {
        buttons << button->objectName() + QLatin1Char('=') + button->toolTip();
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }
    EXPECT_EQ(main.toolBar()->objectName(), QStringLiteral("tbToolBar"));
    EXPECT_EQ(buttons, (QStringList{"New=New", "Open=Open", "Save=Save", "Print=Print", "Undo=Undo", "Cut=Cut",
                                    "Copy=Copy", "Paste=Paste", "Find=Find", "Submit=Submit for Execution",
                                    "Data=Submit with Data file", "Demo=Run a Demo", "Output=View Last Output",
                                    "Run=Save and Run (F5)", "Stop=Stop Run (Shift+F5)"}));
}

// arrange builds the child state; enabled lists which of DecidedItems should be on once the menus
// show.
struct EnablingCase
{
    const char* name;
    std::function<void(frmMain&)> arrange;
    QStringList enabled; // of the items the menus decide
};

// DecidedItems are the items the menus recompute; the cases expect UntouchedItems to stay enabled
// whatever the child.
const QStringList DecidedItems{"mnuFileClose", "mnuFileSave",  "mnuFileSaveAs", "mnuFilePrint",
                               "mnuEditCut",   "mnuEditCopy", "mnuEditPaste"};
const QStringList UntouchedItems{"mnuFileNew",  "mnuFileOpen", "mnuFileDelete",   "mnuFilePrinterSetup",
                                 "mnuFileExit", "mnuEditUndo", "mnuEditFind", "mnuEditFindNext"};

class MenuEnabling : public MainWindowFixture, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(MenuEnabling, FollowsTheActiveChildWhenTheMenuOpens)
{
    frmMain& main = mainWindow();
    // The clipboard is cleared so Paste depends only on what the case puts there.
    QApplication::clipboard()->clear();
    GetParam().arrange(main);

    // Emitting aboutToShow runs the recompute that opening the menus would, without showing them.
    emit main.menu(QStringLiteral("mnuFile"))->aboutToShow();
    emit main.menu(QStringLiteral("mnuEdit"))->aboutToShow();

    for (const QString& item : DecidedItems)
        EXPECT_EQ(main.action(item)->isEnabled(), GetParam().enabled.contains(item)) << item.toStdString();
    for (const QString& item : UntouchedItems)
        EXPECT_TRUE(main.action(item)->isEnabled()) << item.toStdString();
}

// The cases trace the rule. Any document enables Close and Save As, text enables Print, unsaved
// changes enable Save, a selection enables Cut and Copy, and clipboard text enables Paste. A child
// that is not a document enables none.
INSTANTIATE_TEST_SUITE_P(
    Children, MenuEnabling,
    ::testing::Values(
        EnablingCase{"NoDocument", [](frmMain&) {}, {}},
        EnablingCase{"CleanEmptyDocument", [](frmMain& m) { m.mnuFileNew_Click(); },
                     {"mnuFileClose", "mnuFileSaveAs"}},
        EnablingCase{"CleanDocumentWithText",
                     [](frmMain& m) {
                         CodeDocument* doc = m.mnuFileNew_Click();
                         doc->setText(QStringLiteral("x = 1\r\n"));
                         // setText marks the document modified, so the flag is cleared to get a
                         // clean document with text.
                         doc->setIsDirty(false);
                     },
                     {"mnuFileClose", "mnuFileSaveAs", "mnuFilePrint"}},
        EnablingCase{"DirtyDocumentWithSelectionAndClipboard",
                     [](frmMain& m) {
                         // The cast is needed because setSelection belongs to frmDocument, while
                         // mnuFileNew_Click returns a CodeDocument*.
                         auto* doc = static_cast<frmDocument*>(m.mnuFileNew_Click());
                         doc->setText(QStringLiteral("x = 1\r\n"));
                         doc->setSelection(0, 1);
                         QApplication::clipboard()->setText(QStringLiteral("y"));
                     },
                     {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFilePrint", "mnuEditCut",
                      "mnuEditCopy", "mnuEditPaste"}},
        EnablingCase{"CleanDocumentWithSelectionEmptyClipboard",
                     [](frmMain& m) {
                         auto* doc = static_cast<frmDocument*>(m.mnuFileNew_Click());
                         doc->setText(QStringLiteral("x = 1\r\n"));
                         doc->setIsDirty(false);
                         doc->setSelection(2, 3);
                     },
                     {"mnuFileClose", "mnuFileSaveAs", "mnuFilePrint", "mnuEditCut", "mnuEditCopy"}},
        EnablingCase{"DirtyDocumentWithoutSelectionWithClipboard",
                     [](frmMain& m) {
                         CodeDocument* doc = m.mnuFileNew_Click();
                         doc->setText(QStringLiteral("x = 1\r\n"));
                         QApplication::clipboard()->setText(QStringLiteral("y"));
                     },
                     {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFilePrint", "mnuEditPaste"}},
        EnablingCase{"AnotherKindOfChild",
                     [](frmMain& m) {
                         // A plain widget child stands for a child of another kind.
                         QMdiSubWindow* child = m.mdiArea()->addSubWindow(new QWidget);
                         child->show();
                         m.mdiArea()->setActiveSubWindow(child);
                     },
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowMenus, ToolbarRunsTheMenuItemsHandlerEvenWhenTheItemIsDisabled)
{
    frmMain& main = mainWindow();
    int saves = 0;
    // The Save handler is replaced with a counter so dispatches can be counted.
    main.setCommand(QStringLiteral("mnuFileSave"), [&] { ++saves; });
    // With no document the recompute leaves Save disabled.
    emit main.menu(QStringLiteral("mnuFile"))->aboutToShow();
    ASSERT_FALSE(main.action(QStringLiteral("mnuFileSave"))->isEnabled());

    // Both the click and the action's trigger run the handler, and the toolbar action stays
    // enabled while the menu item is not.
    main.toolbarButtonClick(QStringLiteral("Save"));
    main.toolbarAction(QStringLiteral("Save"))->trigger();
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(main.toolbarAction(QStringLiteral("Save"))->isEnabled());

    // Keys match case-sensitively: "save" and an unknown key run nothing.
    main.toolbarButtonClick(QStringLiteral("save"));
    main.toolbarButtonClick(QStringLiteral("Unknown"));
    EXPECT_EQ(saves, 2);
}

TEST_F(MainWindowMenus, ToolbarSaveWithoutADocumentCopes)
{
    frmMain& main = mainWindow();
    main.toolbarButtonClick(QStringLiteral("Save"));
    main.toolbarButtonClick(QStringLiteral("Print")); // no document: nothing to print
    // ChildFormType is 0 here, and becomes 1 once New makes a document.
    EXPECT_EQ(env.dialogs.requestCount(), 0);
    EXPECT_EQ(main.ChildFormType(), 0);
}

TEST_F(MainWindowMenus, ToolbarNewAndOpenRunTheFileCommands)
{
    frmMain& main = mainWindow();
    main.toolbarButtonClick(QStringLiteral("New"));
    EXPECT_EQ(main.ChildFormType(), 1);
    EXPECT_EQ(activeDocument()->windowTitle(), QStringLiteral("(untitled)"));

    // Open's dialog is answered with the demo path. The count stays at one, so the fresh untitled
    // document does not remain beside the opened file.
    env.dialogs.expectFileDialogMatching([](const FileDialogRequest& r) { EXPECT_EQ(r.kind, FileDialogKind::Open); },
                                         FeaturedDemoPath);
    main.toolbarButtonClick(QStringLiteral("Open"));
    EXPECT_EQ(windowCount(), 1);
    EXPECT_EQ(activeDocument()->windowTitle(), FeaturedDemoPath);
}

TEST_F(MainWindowMenus, TilingArrangesTheDocumentsInBandsOrColumns)
{
    frmMain& main = mainWindow();
    main.mnuFileNew_Click();
    main.mnuFileNew_Click();
    // The viewport is measured before tiling. With two documents, horizontal tiling gives each the
    // full width and half the height (600 high gives two bands of 300); vertical tiling does the
    // reverse.
    const QRect area = main.mdiArea()->viewport()->rect();

    main.action(QStringLiteral("mnuWindowTileHorizontal"))->trigger();
    QList<QMdiSubWindow*> children = main.mdiArea()->subWindowList();
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(children[1]->geometry(), QRect(0, area.height() / 2, area.width(), area.height() / 2));

    main.action(QStringLiteral("mnuWindowTileVertical"))->trigger();
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(children[1]->geometry(), QRect(area.width() / 2, 0, area.width() / 2, area.height()));
}

TEST_F(MainWindowMenus, ClosingTheMainWindowAsksEachDocument)
{
    frmMain& main = mainWindow();
    CodeDocument* doc = main.mnuFileNew_Click();
    doc->setText(QStringLiteral("unsaved"));
    // Each close attempt prompts for the one unsaved document, and the queued answer decides the
    // outcome.
    const auto expectPrompt = [&](MsgAnswer answer) {
        env.dialogs.expectMessage(QStringLiteral("(untitled)"),
                                  QStringLiteral("The text in this window has been modified.\rDo you wish to save it?"),
                                  MsgIcon::Information, MsgButtons::YesNoCancel, answer);
    };

    expectPrompt(MsgAnswer::Cancel);
    // Cancel refuses the close: close returns false and the window stays visible with its child.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(windowCount(), 1);

    // No discards the text, so the close succeeds and the child is gone.
    expectPrompt(MsgAnswer::No);
    EXPECT_TRUE(main.close());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(windowCount(), 0);
}

} // namespace
} // namespace kv::test
