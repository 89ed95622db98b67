/*
 * Maps command-line paths to host paths, lists the plot files in a folder, finds the files that go
 * with a run, and loads one plot file for showing. resolveTarget sends DOS drive paths through the
 * emulated machine's FileSystem and treats other paths as relative to the working folder. Listing
 * gathers .plt and image files, newest first. loadPlotFile reads the bytes within a size limit,
 * then either decodes an image or parses a table with readPlt. For a table, it looks for a title
 * in the file, then in the companion .out file, then falls back to the file's base name.
 */
#include "PlotFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>

#include "platform/Cp1252.h"
#include "platform/FileSystem.h"
#include "platform/RunStore.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

namespace kv::plots {

namespace {

// Only an ASCII letter followed by a colon counts: "c:\x" does, while "1:" and a non-ASCII letter
// do not.
bool looksLikeDosPath(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
           && path.at(0).unicode() < 128;
}

} // namespace

Target resolveTarget(const FileSystem& fs, const QString& argument)
{
    Target target;
    // An argument made only of whitespace counts as none.
    if (argument.trimmed().isEmpty()) {
        target.message = QStringLiteral("No plot file or folder was given.");
        return target;
    }
    QString host;
    if (looksLikeDosPath(argument)) {
        try {
            // toHost throws RuntimeError when the drive letter has no mapping. The message then
            // names the drive in upper case.
            host = fs.toHost(argument);
        } catch (const RuntimeError&) {
            target.message = QStringLiteral("Drive %1: is not available, so %2 cannot be shown.")
                                 .arg(argument.at(0).toUpper(), argument);
            return target;
        }
    } else {
        // An argument that is already absolute is returned unchanged; a relative one is joined to
        // the working folder.
        host = QDir::current().absoluteFilePath(argument);
    }
    const QFileInfo info(host);
    if (!info.exists()) {
        target.message = QStringLiteral("%1 does not exist.").arg(argument);
        return target;
    }
    // Kind stays Missing on every early return, and only then is the message set.
    target.kind = info.isDir() ? Target::Folder : Target::File;
    target.hostPath = QDir::cleanPath(info.absoluteFilePath());
    return target;
}

bool isImageFileName(const QString& name)
{
    // Only the text after the last dot counts, lower-cased: "a.tar.PNG" gives "png".
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("gif") || suffix == QLatin1String("png") || suffix == QLatin1String("jpg")
           || suffix == QLatin1String("jpeg") || suffix == QLatin1String("bmp");
}

bool isPlotFileName(const QString& name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("plt"), Qt::CaseInsensitive) == 0
           || isImageFileName(name);
}

namespace {

void appendPlotFiles(QList<PlotEntry>& entries, const QString& hostFolder, const QString& prefix)
{
    // Only readable files are listed; subfolders are neither listed nor entered.
    const QFileInfoList infos = QDir(hostFolder).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& info : infos) {
        if (isPlotFileName(info.fileName()))
            entries.append({prefix + info.fileName(), info.absoluteFilePath(), info.lastModified()});
    }
}

QList<PlotEntry> newestFirst(QList<PlotEntry> entries)
{
    // A stable sort puts newer modification times first. Files with the same time are ordered by
    // name, ignoring case.
    std::stable_sort(entries.begin(), entries.end(), [](const PlotEntry& a, const PlotEntry& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

} // namespace

QList<PlotEntry> listPlotFiles(const QString& hostFolder)
{
    QList<PlotEntry> entries;
    appendPlotFiles(entries, hostFolder, {});
    return newestFirst(std::move(entries));
}

QList<PlotEntry> listPlotFilesWithRuns(const QString& hostFolder, const QString& hostRunsFolder)
{
    QList<PlotEntry> entries;
    appendPlotFiles(entries, hostFolder, {});
    if (!hostRunsFolder.isEmpty())
        appendPlotFiles(entries, hostRunsFolder, QDir(hostRunsFolder).dirName() + QLatin1Char('\\'));
    return newestFirst(std::move(entries));
}

QString runsFolderBeside(const QString& hostFolder)
{
    QDir dir(QDir::cleanPath(hostFolder));
    // Walks up from the innermost folder: the names must be answers, then all, then demos, in any
    // case, and each step up must succeed. From /x/demos/all/answers the loop ends at /x.
    for (const char* expected : {"answers", "all", "demos"}) {
        if (dir.dirName().compare(QLatin1String(expected), Qt::CaseInsensitive) != 0 || !dir.cdUp())
            return {};
    }
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The user folder is matched in any case, but its path keeps the spelling found on disk.
        if (name.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

QString companionOutput(const QString& hostPltPath)
{
    const QFileInfo plt(hostPltPath);
    // completeBaseName removes only the last suffix: "run.1.plt" looks for "run.1.out".
    const QString wanted = plt.completeBaseName() + QStringLiteral(".out");
    const QDir dir = plt.absoluteDir();
    if (QFileInfo::exists(dir.filePath(wanted)))
        return dir.filePath(wanted);
    // The exact name is tried first. The case-insensitive scan finds "RUN.OUT" on file systems
    // that tell case apart.
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

QStringList overlayLabels(const QStringList& hostFiles)
{
    QStringList labels;
    for (const QString& file : hostFiles) {
        const std::optional<RunRecord> run = readRunRecord(QFileInfo(file).absolutePath());
        labels.append(run ? run->label() : QFileInfo(file).fileName());
    }
    // Duplicates are counted in an unchanged copy, so giving one label a prefix does not change
    // the count for the labels after it. Two "a.plt" files in folders r1 and r2 become "r1\a.plt"
    // and "r2\a.plt".
    const QStringList plain = labels;
    for (int i = 0; i < labels.size(); ++i) {
        if (plain.count(plain.at(i)) > 1)
            labels[i] = QFileInfo(hostFiles.at(i)).absoluteDir().dirName() + QLatin1Char('\\') + plain.at(i);
    }
    return labels;
}

LoadedFile loadPlotFile(const QString& hostPath, qint64 limit)
{
    LoadedFile loaded;
    const QFileInfo info(hostPath);
    loaded.fileName = info.fileName();
    if (info.isDir()) {
        loaded.message = QStringLiteral("%1 is a folder, not a plot file.").arg(loaded.fileName);
        return loaded;
    }
    // Only a regular file is read, and no more of it than the limit: a FIFO would wait for a
    // writer for ever and a device never ends.
    const safefile::ReadResult read = safefile::readRegular(hostPath, limit);
    switch (read.status) {
    case safefile::ReadStatus::Ok:
        break;
    case safefile::ReadStatus::Missing:
        loaded.message = QStringLiteral("%1 does not exist.").arg(loaded.fileName);
        return loaded;
    case safefile::ReadStatus::NotRegular:
        loaded.message = QStringLiteral("%1 is not a plot file but a device, a pipe or a socket; it is not read.")
                             .arg(loaded.fileName);
        return loaded;
    case safefile::ReadStatus::TooLarge:
        // The limit is shown in whole megabytes, at least 1: the default limit shows 512.
        loaded.message = QStringLiteral("%1 is too large to plot (more than %2 MB).")
                             .arg(loaded.fileName)
                             .arg(std::max<qint64>(1, limit >> 20));
        return loaded;
    case safefile::ReadStatus::Failed:
        loaded.message = QStringLiteral("%1 cannot be read: %2.")
                             .arg(loaded.fileName, QString::fromLocal8Bit(std::strerror(read.error)));
        return loaded;
    }

    if (isImageFileName(hostPath)) {
        QBuffer buffer;
        buffer.setData(read.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The format comes from the bytes, not the suffix, so a misnamed image still decodes.
        reader.setDecideFormatFromContent(true);
        loaded.image = reader.read();
        if (loaded.image.isNull()) {
            loaded.message = QStringLiteral("%1 is not an image that can be shown: %2.")
                                 .arg(loaded.fileName, reader.errorString());
            return loaded;
        }
        loaded.kind = LoadedFile::Image;
        loaded.title = info.completeBaseName();
        return loaded;
    }

    PltReadResult table = readPlt(read.bytes);
    // Problems and layout are copied before the usable check, so they also come back with a file
    // that cannot be plotted.
    for (const PltProblem& p : table.problems)
        loaded.problems.append(p.describe());
    loaded.problemCount = table.problemCount;
    loaded.layout = table.layout;
    if (!table.usable()) {
        loaded.message = QStringLiteral("%1 cannot be plotted. %2").arg(loaded.fileName, table.fatal);
        return loaded;
    }
    loaded.kind = LoadedFile::Table;
    loaded.table = std::move(table.table);

    // The run's title: written in the file by newer runs, else on the output's Plot line.
    loaded.title = loaded.table.title;
    // The companion output is only searched for when the table has no title of its own. Its bytes
    // are decoded as CP-1252 before the Plot line is looked for.
    const QString out = loaded.title.isEmpty() ? companionOutput(hostPath) : QString();
    if (!out.isEmpty()) {
        const safefile::ReadResult output = safefile::readRegular(out);
        if (output.status == safefile::ReadStatus::Ok)
            loaded.title = plotTitleFromOutput(cp1252::decode(output.bytes), loaded.table.names);
    }
    if (loaded.title.isEmpty())
        loaded.title = info.completeBaseName();
    return loaded;
}

} // namespace kv::plots
