#include <QApplication>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "support/CloseBox.h"
#include "support/ReadOnlyFolder.h"
#include "demos/frmDemo.h"
#include "documents/FileCommands.h"
#include "services/AppState.h"

namespace kv::test {
namespace {

// The prompt expected for each modified document at exit; its line break is a lone \r.
const QString ClosingText = QStringLiteral("The text in this window has been modified.\rDo you wish to save it?");
// The four placement keys, in the order left, top, width, height; the row tables and loops index
// them in this order.
const QStringList PlacementKeys{QStringLiteral("MainLeft"), QStringLiteral("MainTop"), QStringLiteral("MainWidth"),
                                QStringLiteral("MainHeight")};

class Shutdown : public MainWindowFixture
{
protected:
    // A loaded main window over an installation with or without "KV-Win.ini".
    frmMain& loaded(bool settingsFile)
    {
        // Without the settings file the load is a first start, so its greeting must be scripted
        // before Form_Load asks for it.
        if (settingsFile)
            writeSettingsFile();
        else
            expectGreeting();
        frmMain& main = mainWindow();
        main.Form_Load();
        return main;
    }
    QString stored(const QString& key)
    {
        return env.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"), key, QStringLiteral("<none>"));
    }
    QString programValue(const QString& name)
    {
        const auto value = env.registry->value(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey, name);
        return value ? value->text : QStringLiteral("<none>");
    }
    // Yields null once the demo window has been destroyed, which the exit tests use to prove it
    // was closed.
    frmDemo* demoWindow(frmMain& main) { return main.findChild<DemoBrowserHost*>()->window(); }
    // Formats as a float with seven significant digits, the form placement values are compared in;
    // for example 1000.0 gives "1000" and 1234.5 gives "1234.5".
    static QString twips(double value) { return QString::number(static_cast<float>(value), 'g', 7); }
};

TEST_F(Shutdown, ExitWithTheSettingsFileStoresTheFileAndClosesEveryWindow)
{
    frmMain& main = loaded(true);
    main.openDemoWindow(); // built, then left hidden as the demo actions leave it
    ASSERT_NE(demoWindow(main), nullptr);
    main.showMainWindow();
    // The demo window is built and then hidden, so exit must close a window that is not on screen.
    demoWindow(main)->hide();
    // A stale "old.gif" hand-over value is planted so the test can see exit blank it.
    env.registry->createKey(RootKey::CurrentUser, mdlRegistryAPI::MakerKey);
    env.registry->setValue(RootKey::CurrentUser, mdlRegistryAPI::MakerKey, QStringLiteral("fileIn"),
                           RegistryValue::fromText(QStringLiteral("old.gif")));
    env.state.CodeFileName = QStringLiteral("a.kv");
    // The folder has a trailing backslash; the stored fileInPath is expected without it.
    env.state.CodeFileDir = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\");
    // Placement is read before exit, while the window is still shown and framed.
    const QRectF placement = main.placementTwips();

    main.mnuFileExit_Click();

    EXPECT_TRUE(main.exitConfirmed());
    EXPECT_FALSE(main.isVisible());
    // Runs pending deferred deletions so a window closed during exit is really gone before the
    // null check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(demoWindow(main), nullptr); // closed, and so destroyed
    EXPECT_EQ(programValue(QStringLiteral("fileInPath")), QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    EXPECT_EQ(programValue(QStringLiteral("fileIn")), QStringLiteral("a.kv"));
    EXPECT_EQ(stored(QStringLiteral("MainLeft")), twips(placement.x()));
    EXPECT_EQ(stored(QStringLiteral("MainTop")), twips(placement.y()));
    EXPECT_EQ(stored(QStringLiteral("MainWidth")), twips(placement.width()));
    EXPECT_EQ(stored(QStringLiteral("MainHeight")), twips(placement.height()));
    // The hand-over value must still exist after exit, only emptied.
    const auto handOver = env.registry->value(RootKey::CurrentUser, mdlRegistryAPI::MakerKey, QStringLiteral("fileIn"));
    ASSERT_TRUE(handOver.has_value());
    EXPECT_EQ(handOver->text, QString());
}

TEST_F(Shutdown, ExitWithoutTheSettingsFileOpensTheDemoWindowAndStoresNothing)
{
    frmMain& main = loaded(false);
    env.state.CodeFileName = QStringLiteral("a.kv");
    env.state.CodeFileDir = QStringLiteral("C:\\Work");

    main.mnuFileExit_Click();

    EXPECT_FALSE(main.exitConfirmed());
    ASSERT_NE(demoWindow(main), nullptr);
    EXPECT_TRUE(demoWindow(main)->isVisible());
    // Only the main window counts here; the demo window shown by exit is not among the counted
    // windows.
    EXPECT_EQ(windowCount(), 1); // the main window is still loaded, with its document
    // Not even the program key is created on this path.
    EXPECT_FALSE(env.registry->keyExists(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey));
    for (const QString& key : PlacementKeys)
        EXPECT_EQ(stored(key), QStringLiteral("<none>")) << key.toStdString();
}

// A program folder that will not take "KV-Win.ini" (a read-only installation) is said once,
// when the demo window fails to make the file; the next File Exit then ends the program.
TEST_F(Shutdown, ASettingsFileThatCannotBeMadeIsSaidOnceAndTheNextExitEnds)
{
    frmMain& main = loaded(false);
    // ReadOnlyFolder makes the host folder behind ProgramDir read-only for the test's scope.
    ReadOnlyFolder readOnly(env.host(ProgramDir));
    if (!readOnly.ok())
        GTEST_SKIP() << "the program folder could not be made read-only here";
    env.state.CodeFileName = QStringLiteral("a.kv");
    env.state.CodeFileDir = QStringLiteral("C:\\Work");
    // Scripted once only: the second exit fails the test if it shows this message again.
    env.dialogs.expectMessage(QStringLiteral("KV-Win"),
                              QStringLiteral("Can't create '") + ProgramDir
                                  + QStringLiteral("\\KV-Win.ini'.\r\nError # 75: Path/File access error\r\n"
                                                   "File Exit will end the program without it."),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    main.mnuFileExit_Click(); // the demo window, as without the file
    EXPECT_FALSE(main.exitConfirmed());
    ASSERT_NE(demoWindow(main), nullptr);
    EXPECT_TRUE(demoWindow(main)->isVisible());
    // Returning to the main window and hiding the demo window, as in the first test, before the
    // second exit.
    main.showMainWindow();
    demoWindow(main)->hide();

    main.mnuFileExit_Click(); // nothing said again: the program ends
    EXPECT_TRUE(main.exitConfirmed());
    EXPECT_FALSE(main.isVisible());
    // The second exit still stores the remembered folder, although the settings file never came to
    // exist.
    EXPECT_EQ(programValue(QStringLiteral("fileInPath")), QStringLiteral("C:\\Work"));
}

TEST_F(Shutdown, AMaximisedExitStoresTheReportedPlacementAMinimisedOneNone)
{
    // A maximised exit stores the placement the window reports; a minimised one leaves every key
    // unwritten.
    struct Row { const char* name; Qt::WindowState state; bool stores; } rows[] = {
        {"maximised", Qt::WindowMaximized, true},
        {"minimised", Qt::WindowMinimized, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment fresh;
        fresh.layInstallation();
        fresh.writeFile(FeaturedDemoPath, FeaturedDemoText);
        // The ini's contents don't matter here; its presence alone makes exit store.
        fresh.writeFile(ProgramDir + QStringLiteral("\\KV-Win.ini"), "x\r\n");
        // The empty callback stands for the program's end, which these tests do not count.
        frmMain main(*fresh.ctx, [] {});
        main.Form_Load();
        main.show();
        main.setWindowState(row.state);
        QApplication::processEvents();
        // The requested state must have taken effect before placementTwips is read, or the stored
        // values would belong to the normal window.
        ASSERT_TRUE(main.windowState() & row.state);
        const QRectF placement = main.placementTwips();

        main.mnuFileExit_Click();

        const QString get = fresh.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"),
                                                QStringLiteral("MainWidth"), QStringLiteral("<none>"));
        if (row.stores) {
            EXPECT_EQ(get, twips(placement.width()));
            EXPECT_EQ(fresh.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"),
                                          QStringLiteral("MainLeft")),
                      twips(placement.x()));
        } else {
            // Only MainWidth is checked for absence; the minimised case stores no placement key at
            // all.
            EXPECT_EQ(get, QStringLiteral("<none>"));
        }
        EXPECT_FALSE(main.isVisible());
    }
}

// What one run stores, the next run's load puts back: the same outer frame.
TEST_F(Shutdown, ThePlacementStoredComesBackAtTheNextStart)
{
    writeSettingsFile();
    QRect before;
    {
        frmMain first(*env.ctx, [] {});
        first.Form_Load();
        first.show();
        QApplication::processEvents();
        // Clearing the current file name also keeps the resize rule, tested at the end, from
        // moving the window back to the fixed placement.
        env.state.CodeFileName.clear(); // no snapping back: the user's placement counts
        first.setGeometry(120, 90, 610, 470);
        QApplication::processEvents();
        // The outer frame, title bar included, is what the next run must reproduce.
        before = first.frameGeometry();
        first.mnuFileExit_Click();
        ASSERT_FALSE(first.isVisible());
    }
    // Program state is reset, but the registry and settings files in env carry over, as between
    // two real runs.
    env.state = AppState{};
    frmMain second(*env.ctx, [] {});
    // The second window is shown and framed before Form_Load, so the frame compared is the one
    // load applies to a window already on screen.
    second.show();
    QApplication::processEvents();
    second.Form_Load();
    EXPECT_EQ(second.frameGeometry(), before);
}

// A window that was not moved stores back exactly what it was restored from.
TEST_F(Shutdown, AnUnmovedWindowStoresTheValuesItWasRestoredFrom)
{
    // Each row saves its four values before load and expects exactly the same strings back after
    // exit, with no drift through pixel rounding.
    struct Row { const char* name; QStringList values; bool snaps; } rows[] = {
        // With a current file the window keeps to the fixed placement.
        {"fixed placement", {"1000", "1000", "7500", "6500"}, true},
        {"defaults", {"1000", "1000", "12500", "9500"}, false},
        {"odd twips", {"1003", "997", "7507", "6499"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment fresh;
        fresh.layInstallation();
        fresh.writeFile(FeaturedDemoPath, FeaturedDemoText);
        fresh.writeFile(ProgramDir + QStringLiteral("\\KV-Win.ini"), "x\r\n");
        // Saved before Form_Load, so load restores the window from these values.
        for (int i = 0; i < PlacementKeys.size(); ++i)
            fresh.settings->save(QStringLiteral("KV-Win"), QStringLiteral("Settings"), PlacementKeys[i],
                                 row.values[i]);
        frmMain main(*fresh.ctx, [] {});
        main.Form_Load();
        // Form_Load leaves a current file name in place, which would snap the window to the fixed
        // placement; the rows that expect their own values clear it.
        if (!row.snaps)
            fresh.state.CodeFileName.clear();
        main.show();
        QApplication::processEvents();

        main.mnuFileExit_Click();

        // Exact string equality: "1003" must come back as "1003", not as a nearby value converted
        // from pixels.
        for (int i = 0; i < PlacementKeys.size(); ++i)
            EXPECT_EQ(fresh.settings->get(QStringLiteral("KV-Win"), QStringLiteral("Settings"), PlacementKeys[i],
                                          QStringLiteral("<none>")),
                      row.values[i])
                << PlacementKeys[i].toStdString();
    }
}

TEST_F(Shutdown, CancelAtOneDocumentsPromptKeepsEveryWindowOpen)
{
    frmMain& main = loaded(true);
    // The first document is the featured demo, whose caption is the title of the first prompt
    // scripted below.
    frmDocument* first = activeDocument();
    first->setText(QStringLiteral("changed\r\n"));
    frmDocument* second = main.fileCommands().mnuFileNew_Click();
    second->setText(QStringLiteral("typed\r\n"));
    second->setFilename(QStringLiteral("C:\\Work\\b.kv"));
    main.openDemoWindow();
    main.showMainWindow();
    demoWindow(main)->hide();

    // Prompts come in window order: the first is answered No; Cancel at the second stops the whole
    // exit.
    env.dialogs.expectMessage(QStringLiteral("Curvefit example using 3 Lorentzians"), ClosingText,
                              MsgIcon::Information, MsgButtons::YesNoCancel, MsgAnswer::No);
    env.dialogs.expectMessage(QStringLiteral("C:\\Work\\b.kv"), ClosingText, MsgIcon::Information,
                              MsgButtons::YesNoCancel, MsgAnswer::Cancel);
    main.mnuFileExit_Click();

    EXPECT_TRUE(env.dialogs.allUsed());
    EXPECT_TRUE(main.isVisible());
    // Both documents remain; the second keeps its unsaved text.
    EXPECT_EQ(windowCount(), 2);
    EXPECT_TRUE(second->IsDirty());
    EXPECT_NE(demoWindow(main), nullptr);
    // A cancelled exit stores no placement either.
    for (const QString& key : PlacementKeys)
        EXPECT_EQ(stored(key), QStringLiteral("<none>")) << key.toStdString();
}

TEST_F(Shutdown, TheCloseBoxRunsFileExitFirst)
{
    frmMain& main = loaded(true);
    env.state.CodeFileName = QStringLiteral("a.kv");
    env.state.CodeFileDir = QStringLiteral("C:\\Work\\");

    // pressCloseBox reports the close as accepted; the close box goes through File Exit, so it
    // stores what File Exit stores.
    EXPECT_TRUE(pressCloseBox(main));

    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.exitConfirmed());
    // The trailing backslash of CodeFileDir is dropped here too.
    EXPECT_EQ(programValue(QStringLiteral("fileInPath")), QStringLiteral("C:\\Work"));
    EXPECT_NE(stored(QStringLiteral("MainWidth")), QStringLiteral("<none>"));
}

TEST_F(Shutdown, TheCloseBoxWithoutTheSettingsFileLeavesTheDemoWindow)
{
    frmMain& main = loaded(false);
    EXPECT_TRUE(pressCloseBox(main)); // the close is never refused

    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.exitConfirmed());
    ASSERT_NE(demoWindow(main), nullptr);
    EXPECT_TRUE(demoWindow(main)->isVisible());
    EXPECT_FALSE(env.registry->keyExists(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey));
}

TEST_F(Shutdown, ACloseFromCodeStoresNothingUnconfirmed)
{
    frmMain& main = loaded(true);
    // A close from code skips File Exit's confirmation, so neither the registry nor the settings
    // are written.
    main.close();
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(env.registry->keyExists(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey));
    EXPECT_EQ(stored(QStringLiteral("MainLeft")), QStringLiteral("<none>"));
}

TEST_F(Shutdown, ResizeRuleSnapsBackOnlyWithACurrentFileName)
{
    struct Row { const char* name; QString codeFileName; bool snaps; } rows[] = {
        {"with a current file name", QStringLiteral("a.kv"), true},
        {"without one", QString(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEnvironment fresh;
        fresh.layInstallation();
        fresh.writeFile(FeaturedDemoPath, FeaturedDemoText);
        fresh.writeFile(ProgramDir + QStringLiteral("\\KV-Win.ini"), "x\r\n");
        frmMain main(*fresh.ctx, [] {});
        main.Form_Load();
        main.show();
        QApplication::processEvents(); // on screen, framed
        // The file name is set only once the window is on screen, so only the following resize
        // meets the rule.
        fresh.state.CodeFileName = row.codeFileName;

        main.resize(400, 300);
        QApplication::processEvents();

        // The fixed placement is 1000, 1000, 7500 by 6500 twips, turned into pixels and compared
        // with the outer frame.
        const QRect snapped(main.twipsToPixelsX(1000), main.twipsToPixelsY(1000), main.twipsToPixelsX(7500),
                            main.twipsToPixelsY(6500));
        if (row.snaps)
            EXPECT_EQ(main.frameGeometry(), snapped);
        else
            EXPECT_EQ(main.size(), QSize(400, 300));

        // Maximising is never undone.
        main.showMaximized();
        QApplication::processEvents();
        EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
        // A maximised window is not pulled back to the fixed frame.
        EXPECT_NE(main.frameGeometry(), snapped);
    }
}

} // namespace
} // namespace kv::test
