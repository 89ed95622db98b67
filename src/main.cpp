#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <cstdio>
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
#include "shell/IconTheme.h"
#include "shell/ProgramStart.h"
#include "shell/StartWarmUp.h"

int main(int argc, char** argv)
{
    kv::StartWarmUp warmUp;
    // The menus belong to the window, as on Windows, also where a desktop offers a menu bar
    // of its own; asking the desktop would also wait on its message bus.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    warmUp.applicationMade();
    const auto warmUpEnded = qScopeGuard([&warmUp] { warmUp.wait(); });
    QApplication::setApplicationName(QStringLiteral("KV-Win"));
    // Outside a desktop session the toolbar still finds full-colour icons.
    kv::chooseIconTheme(QStringLiteral("Adwaita"));

    // Files named on the command line (KV-Win model.kv), taken from the folder the program
    // was started in, before the start moves to the program's own folder.
    QStringList files;
    bool optionsEnded = false;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')))
            continue;
        files.append(QFileInfo(arg).absoluteFilePath());
    }

    const QString exeDir = QApplication::applicationDirPath();
    const QString prefix = kv::FileSystem::discoverPrefix(exeDir);
    kv::FileSystem fs(prefix, qEnvironmentVariable("KVWIN_DRIVE_A"));
    kv::QtDialogService dialogs(fs);
    if (!kv::checkNamedPrefix(dialogs, prefix))
        return EXIT_FAILURE;
    kv::RegistryStore registry(prefix);
    kv::SettingsStore settings(registry);
    kv::PosixProcessService processes(fs, registry);
    kv::RealSystemInfo system(fs.toDos(exeDir));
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
    // Without a display the run script asks for a picture of the virtual screen.
    if (const QString shot = qEnvironmentVariable("KVWIN_SCREENSHOT"); !shot.isEmpty()) {
        QTimer::singleShot(4000, &app, [shot] {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen && screen->grabWindow(0).save(shot))
                std::fprintf(stderr, "KV-Win: saved a picture of the screen to %s\n", qPrintable(shot));
        });
    }

    start.setFilesToOpen(files);
    start.run();
    if (ended)
        return EXIT_FAILURE;
    return app.exec();
}
