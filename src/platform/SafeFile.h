#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kv::safefile {

// The largest file the program reads whole (a code file, an output file, the registry).
// Anything bigger is refused before a byte is read, so a huge or endless file can never
// eat the memory.
constexpr qint64 MaxReadSize = 64 * 1024 * 1024;

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

struct ReadResult
{
    ReadStatus status = ReadStatus::Failed;
    QByteArray bytes;
    int error = 0; // errno for Failed
};

// Reads a regular file whole. A FIFO, a device or a folder is never read (and never
// blocks the open); a file larger than `limit` is refused. Symbolic links are followed.
ReadResult readRegular(const QString& hostPath, qint64 limit = MaxReadSize);

// The checks of readRegular without reading: Ok when the file could be read whole.
ReadStatus probeRegular(const QString& hostPath, qint64 limit = MaxReadSize);

// Replaces a file's contents. Done means the data and the folder entry are flushed. Mode,
// owner, group and extended attributes (access lists) stay; a read-only file is refused
// (EACCES). A symbolic link is written through, so it stays.
// Normally the new contents are written beside the file and swapped in, so the old or the
// new contents are on disk whole, never a mix. A file that must be written in place (it has
// other hard links, or its owner or an attribute cannot be given to a new file) is first
// copied whole to a kept copy beside it; if the writer dies before the new contents are
// flushed, that copy stays and keptCopies() finds it.
// Returns 0 or the errno of the step that failed; the old file is then whole and no
// temporary file is left behind. Leftovers of writers that died are removed first.
int writeFile(const QString& hostPath, const QByteArray& bytes);

// Removes the temporary files of dead writers in a folder. Kept copies stay.
void removeStaleTemporaries(const QString& hostDir);

// The contents a file had before a save in place that was cut short.
struct KeptCopy
{
    QString path; // the hidden copy beside the file
    QDateTime saved;
    QByteArray bytes;
};

// The kept copies of a file left by writers that died, newest first. A copy equal to the
// file's present contents is no longer needed and is removed here.
QList<KeptCopy> keptCopies(const QString& hostPath);
// Removes a kept copy once its text is safe elsewhere (or the user let it go).
bool discardKeptCopy(const QString& copyPath);

// Test hooks: make the next call of one step fail with an errno.
namespace testing {
enum class Step { Open, Read, Write, Sync, Rename, SyncFolder, Attributes, Count };
void failNext(Step step, int error);
void reset();
// The temporary file name a writer with this process id would use.
QString temporaryName(const QString& fileName, qint64 pid);
// The name of the copy a writer with this process id keeps while it writes in place.
QString keptCopyName(const QString& fileName, qint64 pid);
} // namespace testing

} // namespace kv::safefile
