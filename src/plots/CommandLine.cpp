/*
 * Turns command-line words into Arguments, prints usage, tells whether a window can open, and runs
 * a windowless export. parseArguments walks the words once, taking option values either after '='
 * or from the next word, and gathers every non-option word into one path. runExport resolves the
 * main path and then each overlay, stops with exit code 1 on the first missing file, folder or
 * unreadable file, and draws either all loaded tables as curves of one PlotView or the single
 * image, scaled to the requested size, into the export file.
 */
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
        // "--size=800x600" takes the text after '='; "--size 800x600" advances i so the loop skips
        // the value word; with no word left it sets the error and returns empty.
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
            // One to five digits on each side of x or X: "1024x768" gives 1024 and 768, while
            // "1024*768" does not match.
            static const QRegularExpression sizePattern(QStringLiteral(R"(^(\d{1,5})[xX](\d{1,5})$)"));
            const auto m = sizePattern.match(text);
            const int width = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int height = m.hasMatch() ? m.captured(2).toInt() : 0;
            // A text that does not match leaves 0 and so lands here too.
            if (width < 16 || height < 16 || width > 20000 || height > 20000) {
                // An earlier message, such as a missing value, is kept rather than replaced.
                if (args.error.isEmpty())
                    args.error = QStringLiteral("--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"%1\".").arg(text);
            } else {
                args.size = QSize(width, height);
            }
        } else if (w == QLatin1String("--overlay") || w.startsWith(QLatin1String("--overlay="))) {
            const QString file = value(QStringLiteral("--overlay"));
            // An empty value adds no overlay, so a missing value does not become an empty path.
            if (!file.isEmpty())
                args.overlay.append(file);
        } else if (w == QLatin1String("--scale") || w.startsWith(QLatin1String("--scale="))) {
            const QString text = value(QStringLiteral("--scale"));
            bool ok = false;
            const double scale = text.toDouble(&ok);
            // The negated test also rejects NaN, for which both comparisons are false.
            if (!ok || !(scale >= 0.25 && scale <= 20)) {
                if (args.error.isEmpty())
                    args.error = QStringLiteral("--scale wants a number from 0.25 to 20, not \"%1\".").arg(text);
            } else {
                args.scale = scale;
            }
        } else if (w.startsWith(QLatin1String("--"))) {
            args.error = QStringLiteral("Unknown option %1.").arg(w);
        } else {
            // The caller does not quote: a path with blanks arrives as several words.
            path.append(w);
        }
    }
    // "C:\My" and "Plots\a.plt" become "C:\My Plots\a.plt".
    args.path = path.join(QLatin1Char(' '));
    // The later checks run only when no misuse has been found yet; the export format is judged by
    // exportFormatFor.
    if (args.error.isEmpty() && !args.exportFile.isEmpty() && !exportFormatFor(args.exportFile))
        args.error = QStringLiteral("The export file %1 must end in .png, .svg or .pdf.").arg(args.exportFile);
    // Overlays alone are enough to export.
    if (args.error.isEmpty() && !args.exportFile.isEmpty() && args.path.isEmpty() && args.overlay.isEmpty())
        args.error = QStringLiteral("--export needs the plot file to export.");
    return args;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: plots.exe PATH [--overlay PATH2 ...]\n"
        "       plots.exe --export OUT.png|OUT.svg|OUT.pdf PATH [--overlay PATH2 ...] [--size WIDTHxHEIGHT] [--scale N]\n"
        "PATH is a plot file (.plt, .gif, .png, .jpg, .bmp) or a folder of them, as a DOS path\n"
        "(C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\) or a path of this computer.\n"
        "--overlay draws another plot file in the same plot, each curve named by its file or run.\n"
        "--export writes the plot to a file without opening a window (default size 800x600).\n"
        "--scale draws text, lines and marks N times larger: --size 3000x1800 --scale 3 looks like\n"
        "the window at 1000x600 enlarged three times.\n");
}

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runExport(const Arguments& arguments, const FileSystem& fs, QTextStream& err)
{
    // The main path goes first, so its file decides between table and image and gives the fallback
    // title.
    QStringList paths = arguments.overlay;
    if (!arguments.path.isEmpty())
        paths.prepend(arguments.path);
    QList<LoadedFile> loadedFiles;
    QStringList hostFiles;
    for (const QString& path : std::as_const(paths)) {
        const Target target = resolveTarget(fs, path);
        // Any missing target or folder ends the whole export with nothing written.
        if (target.kind == Target::Missing) {
            err << "plots.exe: " << target.message << Qt::endl;
            return NothingUsable;
        }
        if (target.kind == Target::Folder) {
            err << "plots.exe: " << path << " is a folder; name the plot file to export." << Qt::endl;
            return NothingUsable;
        }
        LoadedFile loaded = loadPlotFile(target.hostPath);
        for (const QString& problem : loaded.problems)
            err << "plots.exe: " << loaded.fileName << ": " << problem << Qt::endl;
        // Only some problems are listed; with 25 found and 20 listed this reports 5 more lines
        // left out.
        if (loaded.problemCount > loaded.problems.size())
            err << "plots.exe: " << loaded.fileName << ": " << (loaded.problemCount - loaded.problems.size())
                << " more lines left out" << Qt::endl;
        if (loaded.kind == LoadedFile::Message) {
            err << "plots.exe: " << loaded.message << Qt::endl;
            return NothingUsable;
        }
        // An image can be exported only on its own.
        if (loaded.kind == LoadedFile::Image && paths.size() > 1) {
            err << "plots.exe: " << loaded.fileName << " is an image; only plot files are drawn together." << Qt::endl;
            return NothingUsable;
        }
        hostFiles.append(target.hostPath);
        loadedFiles.append(std::move(loaded));
    }

    // A relative export name is placed in the current folder.
    const QString out = QDir::current().absoluteFilePath(arguments.exportFile);
    QString failure;
    // loadedFiles holds at least one file when parseArguments has refused an export with neither a
    // path nor an overlay.
    LoadedFile& first = loadedFiles.first();
    if (first.kind == LoadedFile::Table) {
        PlotView view;
        // The view is laid out at size divided by scale and then drawn scale times larger:
        // 3000x1800 at scale 3 lays out as 1000x600.
        view.resize(arguments.size / arguments.scale);
        QList<PlotSource> sources;
        // Labels are read by index, one per loaded file.
        const QStringList labels = overlayLabels(hostFiles);
        QStringList titles;
        for (qsizetype i = 0; i < loadedFiles.size(); ++i) {
            titles.append(loadedFiles[i].title);
            // Each table is moved into shared ownership, leaving the entry in loadedFiles emptied.
            sources.append({labels.at(i), std::make_shared<const PlotTable>(std::move(loadedFiles[i].table))});
        }
        titles.removeDuplicates();
        // One shared title is used as it is; differing titles give the labels joined, as "a and
        // b".
        const QString title = titles.size() == 1 ? titles.first() : labels.join(QStringLiteral(" and "));
        view.setSources(sources, title);
        // The note about special values is reported but does not fail the export.
        const QString note = view.specialValuesNote();
        if (!note.isEmpty())
            err << "plots.exe: " << note << Qt::endl;
        failure = exportPainting([&](QCPPainter& p, const QSize& s) { view.render(p, s, arguments.scale); },
                                 arguments.size, out, title);
    } else {
        const QImage image = first.image;
        failure = exportPainting([&](QCPPainter& p, const QSize& s) { paintImageFitted(p, image, s); },
                                 arguments.size, out, first.title);
    }
    // An empty failure text means the file was written.
    if (!failure.isEmpty()) {
        err << "plots.exe: " << failure << Qt::endl;
        return NothingUsable;
    }
    return Done;
}

} // namespace kv::plots
