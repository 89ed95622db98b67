#include <QApplication>
#include <QIcon>

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "services/AppState.h"
#include "services/Context.h"
#include "shell/frmMain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KV-Win"));
    // Outside a desktop session the toolbar still finds full-colour icons.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    const QString exeDir = QApplication::applicationDirPath();
    const QString prefix = kv::FileSystem::discoverPrefix(exeDir);
    kv::FileSystem fs(prefix, qEnvironmentVariable("KVWIN_DRIVE_A"));
    kv::RegistryStore registry(prefix);
    kv::SettingsStore settings(registry);
    kv::PosixProcessService processes(fs, registry);
    kv::RealSystemInfo system(fs.toDos(exeDir));
    kv::QtDialogService dialogs(fs);
    kv::AppState state;
    kv::Context ctx{fs, registry, settings, processes, system, dialogs, state, nullptr, nullptr, {}};

    // What the start-up window does first: the program folder is the current one.
    const QString programDir = system.programDirectory();
    try {
        if (!programDir.isEmpty())
            fs.setCurrentDrive(programDir.at(0).toUpper());
        fs.changeDirectory(programDir);
    } catch (const kv::RuntimeError&) {
        // Start_Path reports an installation it cannot use.
    }

    kv::frmMain mainWindow(ctx);
    dialogs.setParent(&mainWindow);
    ctx.closeMainWindow = [&mainWindow] { mainWindow.close(); };
    mainWindow.show();
    mainWindow.Form_Load();
    // An error during start-up closes the window before the event loop runs: the program ends.
    if (!mainWindow.isVisible())
        return 1;
    return app.exec();
}
