#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include "PltReader.h"

namespace kv {
class FileSystem;
}

namespace kv::plots {

// What a command-line path names on this machine.
struct Target
{
    enum Kind { File, Folder, Missing };

    Kind kind = Missing;
    QString hostPath;
    // Set when kind is Missing: what to tell the user.
    QString message;
};

// A DOS path ("C:\BK-Tools\KV-Win\demos\all\answers\", any case) is mapped through the
// emulated machine's drives; anything else is a host path, relative to the working folder.
Target resolveTarget(const FileSystem& fs, const QString& argument);

// .plt and the image types the viewer shows.
bool isPlotFileName(const QString& name);
bool isImageFileName(const QString& name);

struct PlotEntry
{
    QString name;
    QString hostPath;
    QDateTime modified;
};

// The folder's plot files, newest first (ties by name).
QList<PlotEntry> listPlotFiles(const QString& hostFolder);

// The answers folder's plots together with those the user's own runs left in the installation's
// user folder, newest first; the runs' names carry their folder ("User\pendulum.plt").
QList<PlotEntry> listPlotFilesWithRuns(const QString& hostFolder, const QString& hostRunsFolder);

// The user folder of the installation whose answers folder (demos\all\answers) this is, in any case;
// empty for any other folder or when there is none.
QString runsFolderBeside(const QString& hostFolder);

// The run output beside a .plt: same base name, extension .out, in any case. Empty when none.
QString companionOutput(const QString& hostPltPath);

// The name each curve of an overlaid file carries: its run's start when it lies in a kept
// run's folder, else its file name, with its folder when two share a name.
QStringList overlayLabels(const QStringList& hostFiles);

// A plot file read for showing: a table, an image, or a message saying why neither.
struct LoadedFile
{
    enum Kind { Table, Image, Message };

    Kind kind = Message;
    QString fileName;
    PlotTable table;
    QString title;
    QStringList problems;     // lines left out of the table, already described
    qsizetype problemCount = 0;
    NumberLayout layout = NumberLayout::Plain;
    QImage image;
    QString message;
};

// Larger plot files are refused: no plot needs them and memory is finite.
constexpr qint64 MaxPltBytes = qint64(512) << 20;

// Reads only a regular file, and no more of it than limit bytes (checked while reading).
LoadedFile loadPlotFile(const QString& hostPath, qint64 limit = MaxPltBytes);

} // namespace kv::plots
