#include "CommandLine.h"

#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

#include "Exporter.h"
#include "PlotFiles.h"
#include "PlotView.h"

namespace kv::plots {

Arguments parseArguments(const QStringList& words)
{
    Arguments args;
    QStringList path;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words.at(i);
        const auto value = [&](const QString& option) -> QString {
            if (w.startsWith(option + QLatin1Char('=')))
                return w.mid(option.size() + 1);
            if (i + 1 < words.size())
                return words.at(++i);
            args.error = QStringLiteral("%1 needs a value.").arg(option);
            return {};
        };
        if (w == QLatin1String("--help") || w == QLatin1String("-h") || w == QLatin1String("/?")) {
            args.help = true;
        } else if (w == QLatin1String("--export") || w.startsWith(QLatin1String("--export="))) {
            args.exportFile = value(QStringLiteral("--export"));
        } else if (w == QLatin1String("--size") || w.startsWith(QLatin1String("--size="))) {
            const QString text = value(QStringLiteral("--size"));
            static const QRegularExpression sizePattern(QStringLiteral(R"(^(\d{1,5})[xX](\d{1,5})$)"));
            const auto m = sizePattern.match(text);
            const int width = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int height = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (width < 16 || height < 16 || width > 20000 || height > 20000) {
                if (args.error.isEmpty())
                    args.error = QStringLiteral("--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"%1\".").arg(text);
            } else {
                args.size = QSize(width, height);
            }
        } else if (w.startsWith(QLatin1String("--"))) {
            args.error = QStringLiteral("Unknown option %1.").arg(w);
        } else {
            // The caller does not quote: a path with blanks arrives as several words.
            path.append(w);
        }
    }
    args.path = path.join(QLatin1Char(' '));
    if (args.error.isEmpty() && !args.exportFile.isEmpty() && !exportFormatFor(args.exportFile))
        args.error = QStringLiteral("The export file %1 must end in .png, .svg or .pdf.").arg(args.exportFile);
    if (args.error.isEmpty() && !args.exportFile.isEmpty() && args.path.isEmpty())
        args.error = QStringLiteral("--export needs the plot file to export.");
    return args;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: plots.exe PATH\n"
        "       plots.exe --export OUT.png|OUT.svg|OUT.pdf PATH [--size WIDTHxHEIGHT]\n"
        "PATH is a plot file (.plt, .gif, .png, .jpg, .bmp) or a folder of them, as a DOS path\n"
        "(C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\) or a path of this computer.\n"
        "--export writes the plot to a file without opening a window (default size 800x600).\n");
}

int runExport(const Arguments& arguments, const FileSystem& fs, QTextStream& err)
{
    const Target target = resolveTarget(fs, arguments.path);
    if (target.kind == Target::Missing) {
        err << "plots.exe: " << target.message << Qt::endl;
        return 1;
    }
    if (target.kind == Target::Folder) {
        err << "plots.exe: " << arguments.path << " is a folder; name the plot file to export." << Qt::endl;
        return 1;
    }
    LoadedFile loaded = loadPlotFile(target.hostPath);
    for (const QString& problem : loaded.problems)
        err << "plots.exe: " << loaded.fileName << ": " << problem << Qt::endl;
    if (loaded.problemCount > loaded.problems.size())
        err << "plots.exe: " << loaded.fileName << ": " << (loaded.problemCount - loaded.problems.size())
            << " more lines left out" << Qt::endl;
    if (loaded.kind == LoadedFile::Message) {
        err << "plots.exe: " << loaded.message << Qt::endl;
        return 1;
    }

    const QString out = QDir::current().absoluteFilePath(arguments.exportFile);
    QString failure;
    if (loaded.kind == LoadedFile::Table) {
        PlotView view;
        view.resize(arguments.size);
        view.setTable(std::move(loaded.table), loaded.title);
        failure = exportPainting([&](QCPPainter& p, const QSize& s) { view.render(p, s); }, arguments.size, out,
                                 loaded.title);
    } else {
        const QImage image = loaded.image;
        failure = exportPainting([&](QCPPainter& p, const QSize& s) { paintImageFitted(p, image, s); },
                                 arguments.size, out, loaded.title);
    }
    if (!failure.isEmpty()) {
        err << "plots.exe: " << failure << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace kv::plots
