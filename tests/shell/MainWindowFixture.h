/*
 * Builds a main window for tests over a temporary installation laid out by the test environment,
 * with the featured demo file written into it before each test. The window is created and shown on
 * the first call of mainWindow. Its program-ending callback only increments programEnds, so a test
 * can check that the program would have ended without it ending. Helpers queue the first-start
 * greeting, write the settings file, and store a remembered file name and folder in the registry.
 * windowCount and activeDocument read the window's MDI children and its file commands.
 */
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <memory>

#include "documents/FileCommands.h"
#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "services/RegistryApi.h"
#include "shell/frmMain.h"
#include "support/TestEnvironment.h"

namespace kv::test {

inline const QString ProgramDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
inline const QString FeaturedDemoPath = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\CurveFit3L.kv");
inline const QByteArray FeaturedDemoText = "! Curve fit with three Lorentzians\r\nfind a, b, c\r\n";

inline const QString GreetingTitle = QStringLiteral("See e-mail option under Korvane menu.");
inline const QString GreetingText = QStringLiteral(
    "For the present, this is -free- and allows one to e-mail their \r\n"
    "problems to us for compiling & execution. Their results \r\n"
    "will be e-mailed back to them.\r\n"
    "\r\n"
    "Enjoy solving math problems with Korvane.  Please \r\n"
    "share your successes and this tool with others.");

// A main window over a temporary installation at C:\BK-Tools\KV-Win; ending the program
// is counted instead of done.
class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.layInstallation();
        env.writeFile(FeaturedDemoPath, FeaturedDemoText);
    }
    // The window is destroyed here, while env, which it was built from, still exists.
    void TearDown() override { window.reset(); }

    frmMain& mainWindow()
    {
        // The window is built lazily, so a test can set paths, environment variables and registry
        // values in env before construction. Later calls return the same window.
        if (!window) {
            window = std::make_unique<frmMain>(*env.ctx, [this] { ++programEnds; });
            window->show();
        }
        return *window;
    }

    void expectGreeting()
    {
        // Queues one expected message with the greeting's title, text, icon and OK button,
        // answered OK. The load tests expect it only when no settings file exists.
        env.dialogs.expectMessage(GreetingTitle, GreetingText, MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    }
    // Writes a settings file holding only its section header; the load tests pair its presence
    // with no greeting.
    void writeSettingsFile() { env.writeFile(ProgramDir + QStringLiteral("\\KV-Win.ini"), "[Settings]\r\n"); }

    void rememberFile(const QString& name, const QString& dir)
    {
        // The program key is created before its values are set: fileIn takes the file's name and
        // fileInPath its folder.
        env.registry->createKey(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey);
        env.registry->setValue(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey, QStringLiteral("fileIn"),
                               RegistryValue::fromText(name));
        env.registry->setValue(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey, QStringLiteral("fileInPath"),
                               RegistryValue::fromText(dir));
    }

    int windowCount() { return mainWindow().mdiArea()->subWindowList().size(); }
    frmDocument* activeDocument() { return mainWindow().fileCommands().activeDocument(); }

    TestEnvironment env;
    int programEnds = 0;
    std::unique_ptr<frmMain> window;
};

} // namespace kv::test
