#include <QApplication>
#include <QIcon>
#include <cstdlib>

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "services/AppState.h"
#include "services/Context.h"
#include "shell/ProgramStart.h"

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

    // The start-up window comes first; it opens the main window when it hands over.
    bool ended = false;
    kv::ProgramStart start(
        ctx,
        [&ended] {
            ended = true;
            QCoreApplication::quit();
        },
        [&dialogs](QWidget* window) { dialogs.setParent(window); });
    start.run();
    if (ended)
        return EXIT_FAILURE;
    return app.exec();
}
