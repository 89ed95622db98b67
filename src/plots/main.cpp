/*
 * Starts the plot viewer: parses the command line, then prints usage, reports misuse, writes a
 * plot file without a window, or opens the viewer window on the named file or overlay. Each
 * outcome returns its own exit code, and a path that shows nothing usable still opens the window
 * but ends with NothingUsable.
 */
#include <QApplication>
#include <QTextStream>

#include <cstdio>

#include "CommandLine.h"
#include "ViewerWindow.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv)
{
    // The options are read before the toolkit starts, so --help and a misuse are answered
    // without a display.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(QString::fromLocal8Bit(argv[i]));
    const kv::plots::Arguments args = kv::plots::parseArguments(words);
    if (args.help) {
        QTextStream(stdout) << kv::plots::usageText();
        return kv::plots::Done;
    }
    QTextStream err(stderr);
    if (!args.error.isEmpty()) {
        err << "plots.exe: " << args.error << Qt::endl << kv::plots::usageText();
        return kv::plots::Misuse;
    }
    // The export from the command line needs no screen at all.
    if (!args.exportFile.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the window needs a display; an export skips this check and, with no platform chosen,
    // runs offscreen.
    if (args.exportFile.isEmpty() && !kv::plots::haveDisplay()) {
        err << "plots.exe: there is no display to open the window on (DISPLAY is not set); "
               "--export writes a plot to a file without one."
            << Qt::endl;
        return kv::plots::NoDisplay;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plots"));

    const QString exeDir = QApplication::applicationDirPath();
    // Paths map through a prefix found from the executable's folder and a drive-A setting from the
    // environment; the export uses this FileSystem too.
    kv::FileSystem fs(kv::FileSystem::discoverPrefix(exeDir), qEnvironmentVariable("KVWIN_DRIVE_A"));
    if (!args.exportFile.isEmpty())
        return kv::plots::runExport(args, fs, err);

    kv::QtDialogService dialogs(fs);
    kv::plots::ViewerWindow window(fs, dialogs);
    dialogs.setParent(&window);
    // With overlay files, the path comes first among the files overlaid in one plot.
    const bool usable = args.overlay.isEmpty() ? window.openArgument(args.path)
                                               : window.openOverlay(QStringList{args.path} + args.overlay);
    // The window still opens and says why; the failure changes only the exit code.
    if (!usable)
        err << "plots.exe: " << window.messageText() << Qt::endl;

    // The caller asks for a window state (View Answer opens the plot maximised).
    const QString state = qEnvironmentVariable("KVWIN_WINDOW_STATE");
    if (state == QLatin1String("maximized"))
        window.showMaximized();
    else if (state == QLatin1String("minimized"))
        window.showMinimized();
    else
        window.show();
    const int code = app.exec();
    return usable ? code : kv::plots::NothingUsable;
}
