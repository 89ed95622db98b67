#pragma once

#include <QByteArray>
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

// Replaces a file's contents so that either the old or the new contents are on disk,
// never a mix. Done means the data and the folder entry are flushed. Mode, owner and
// group stay; a file with other hard links is written in place after a backup copy; a
// read-only file is refused (EACCES). A symbolic link is written through, so it stays.
// Returns 0 or the errno of the step that failed; the old file is then whole and no
// temporary file is left behind. Leftovers of writers that died are removed first.
int writeFile(const QString& hostPath, const QByteArray& bytes);

// Removes the temporary files of dead writers in a folder.
void removeStaleTemporaries(const QString& hostDir);

// Test hooks: make the next call of one step fail with an errno.
namespace testing {
enum class Step { Open, Read, Write, Sync, Rename, SyncFolder };
void failNext(Step step, int error);
void reset();
// The temporary file name a writer with this process id would use.
QString temporaryName(const QString& fileName, qint64 pid);
} // namespace testing

} // namespace kv::safefile
