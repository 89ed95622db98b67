#include <QApplication>
#include <QTextStream>

#include <cstdio>

#include "CommandLine.h"
#include "ViewerWindow.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv)
{
    // The export from the command line needs no screen at all.
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if ((word == "--export" || word.startsWith("--export=")) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plots"));

    QTextStream err(stderr);
    const kv::plots::Arguments args = kv::plots::parseArguments(QApplication::arguments().mid(1));
    if (args.help) {
        QTextStream(stdout) << kv::plots::usageText();
        return 0;
    }
    if (!args.error.isEmpty()) {
        err << "plots.exe: " << args.error << Qt::endl << kv::plots::usageText();
        return 2;
    }

    const QString exeDir = QApplication::applicationDirPath();
    const kv::FileSystem fs(kv::FileSystem::discoverPrefix(exeDir), qEnvironmentVariable("KVWIN_DRIVE_A"));
    if (!args.exportFile.isEmpty())
        return kv::plots::runExport(args, fs, err);

    kv::plots::ViewerWindow window(fs);
    const bool usable = window.openArgument(args.path);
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
    return usable ? code : 1;
}
