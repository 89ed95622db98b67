#include "PlotFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

#include "platform/Cp1252.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

namespace kv::plots {

namespace {

bool looksLikeDosPath(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
           && path.at(0).unicode() < 128;
}

// Larger files are refused before reading: no plot needs them and memory is finite.
constexpr qint64 MaxPltBytes = qint64(512) << 20;

} // namespace

Target resolveTarget(const FileSystem& fs, const QString& argument)
{
    Target target;
    if (argument.trimmed().isEmpty()) {
        target.message = QStringLiteral("No plot file or folder was given.");
        return target;
    }
    QString host;
    if (looksLikeDosPath(argument)) {
        try {
            host = fs.toHost(argument);
        } catch (const RuntimeError&) {
            target.message = QStringLiteral("Drive %1: is not available, so %2 cannot be shown.")
                                 .arg(argument.at(0).toUpper(), argument);
            return target;
        }
    } else {
        host = QDir::current().absoluteFilePath(argument);
    }
    const QFileInfo info(host);
    if (!info.exists()) {
        target.message = QStringLiteral("%1 does not exist.").arg(argument);
        return target;
    }
    target.kind = info.isDir() ? Target::Folder : Target::File;
    target.hostPath = QDir::cleanPath(info.absoluteFilePath());
    return target;
}

bool isImageFileName(const QString& name)
{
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
    const QFileInfoList infos = QDir(hostFolder).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo& info : infos) {
        if (isPlotFileName(info.fileName()))
            entries.append({prefix + info.fileName(), info.absoluteFilePath(), info.lastModified()});
    }
}

QList<PlotEntry> newestFirst(QList<PlotEntry> entries)
{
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
    for (const char* expected : {"answers", "all", "demos"}) {
        if (dir.dirName().compare(QLatin1String(expected), Qt::CaseInsensitive) != 0 || !dir.cdUp())
            return {};
    }
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

QString companionOutput(const QString& hostPltPath)
{
    const QFileInfo plt(hostPltPath);
    const QString wanted = plt.completeBaseName() + QStringLiteral(".out");
    const QDir dir = plt.absoluteDir();
    if (QFileInfo::exists(dir.filePath(wanted)))
        return dir.filePath(wanted);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

LoadedFile loadPlotFile(const QString& hostPath)
{
    LoadedFile loaded;
    const QFileInfo info(hostPath);
    loaded.fileName = info.fileName();
    if (!info.exists()) {
        loaded.message = QStringLiteral("%1 does not exist.").arg(loaded.fileName);
        return loaded;
    }
    if (info.isDir()) {
        loaded.message = QStringLiteral("%1 is a folder, not a plot file.").arg(loaded.fileName);
        return loaded;
    }

    if (isImageFileName(hostPath)) {
        QImageReader reader(hostPath);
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

    if (info.size() > MaxPltBytes) {
        loaded.message = QStringLiteral("%1 is too large to plot (%2 MB).")
                             .arg(loaded.fileName)
                             .arg(info.size() >> 20);
        return loaded;
    }
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.message = QStringLiteral("%1 cannot be read: %2.").arg(loaded.fileName, file.errorString());
        return loaded;
    }
    PltReadResult read = readPlt(file.readAll());
    for (const PltProblem& p : read.problems)
        loaded.problems.append(p.describe());
    loaded.problemCount = read.problemCount;
    if (!read.usable()) {
        loaded.message = QStringLiteral("%1 cannot be plotted. %2").arg(loaded.fileName, read.fatal);
        return loaded;
    }
    loaded.kind = LoadedFile::Table;
    loaded.table = std::move(read.table);

    const QString out = companionOutput(hostPath);
    if (!out.isEmpty()) {
        QFile outFile(out);
        if (outFile.open(QIODevice::ReadOnly))
            loaded.title = plotTitleFromOutput(cp1252::decode(outFile.read(4 << 20)), loaded.table.names);
    }
    if (loaded.title.isEmpty())
        loaded.title = info.completeBaseName();
    return loaded;
}

} // namespace kv::plots
