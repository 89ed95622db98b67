#pragma once

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QString>
#include <optional>

namespace kv {

// The emulated machine's file system: DOS-form paths ("C:\BK-Tools\KV-Win\User\test1.kv")
// mapped onto host folders <prefix>/drive_<letter>. Z: is the host root.
// Every failing operation throws RuntimeError with the numbers of Err.
class FileSystem
{
public:
    // Find-first attributes.
    enum Attribute { Normal = 0, ReadOnly = 1, Hidden = 2, System = 4, Directory = 16 };

    // prefix: host folder of the emulated machine. driveAHost: host folder standing in
    // for A: (empty: <prefix>/drive_a).
    explicit FileSystem(QString prefix, QString driveAHost = {});

    // $KVWIN_PREFIX; else the parent of the nearest ancestor of executableDir named drive_c;
    // else $XDG_DATA_HOME/kv-win (~/.local/share/kv-win).
    static QString discoverPrefix(const QString& executableDir);

    QString prefix() const { return m_prefix; }

    // Absolute DOS path: drive and current directory filled in, "." and ".." folded,
    // '/' taken as '\'. No file-system access.
    QString fullPath(const QString& dosPath) const;

    // Host path of a DOS path. Existing components are matched exactly first, then
    // case-insensitively, then as the alias of an entry (see shortPath); components that
    // do not exist are kept as given.
    // Throws 68 for a drive without folder, 71 for A: whose folder is missing.
    QString toHost(const QString& dosPath) const;

    // DOS path of a host path: inside a drive folder "X:\...", otherwise "Z:\...".
    QString toDos(const QString& hostPath) const;

    // First entry matching dosPattern (wildcards * and ? allowed in the last component)
    // whose attributes are all within allowedAttributes (Normal: plain files only; a name
    // starting with "." is Hidden; nothing is System). "nul" exists in every existing folder.
    // Returns the entry's name as on disk, or nullopt (also when the folder does not exist).
    // Throws 68 / 71 for the drive, 52 for a wildcard in a folder or a character no DOS
    // name may hold, 75 when the folder cannot be listed.
    std::optional<QString> findFirst(const QString& dosPattern, int allowedAttributes = Normal) const;

    // Short form of an existing entry, lower-cased: the full DOS path with each component
    // that is not already a short name replaced by its alias; empty when it does not exist.
    // Never throws.
    //
    // A short name is NAME.EXT with 1-8 and 0-3 characters among letters, digits and
    // !#$%&'()-@^_`{}~ (so no blank). Any other name gets an alias STEM~N.EXT: STEM is the
    // part before the last dot (leading dots skipped), EXT the part after it, both
    // upper-cased, blanks and dots dropped, other characters as "_", cut to 6 (fewer
    // when ~N needs more than 8 in all) and 3 characters. N is chosen per folder: its
    // names are taken in code-unit order, each given the lowest N not held by a short
    // name of the folder (in any case) or by an earlier alias. "Program Files" is
    // PROGRA~1, "my file.kv" MYFILE~1.KV. Aliases are not stored: a name added to the
    // folder that sorts earlier with the same STEM and EXT moves the others' numbers.
    QString shortPath(const QString& dosPath) const;

    // Never throw: a drive that is not there holds nothing.
    bool exists(const QString& dosPath) const;
    bool isDirectory(const QString& dosPath) const;

    // Current drive (upper-case letter) and current directory per drive, in DOS form
    // without trailing backslash except at a drive root ("C:\").
    QChar currentDrive() const { return m_currentDrive; }
    // ChDrive: throws 68 / 71 when the drive is not there. The host working directory follows.
    void setCurrentDrive(QChar drive);
    QString currentDirectory() const { return currentDirectory(m_currentDrive); }
    QString currentDirectory(QChar drive) const;
    // ChDir: sets the current directory of the path's drive (not the current drive).
    // The host working directory follows when that drive is current.
    void changeDirectory(const QString& dosPath);

    // 53 missing file, 76 missing folder, 75 a folder or unreadable.
    QByteArray readFile(const QString& dosPath) const;
    // The checks before a file is read whole, without reading it: it is there, a regular
    // file (a FIFO is never waited on) and no larger than the read limit. Throws as readFile.
    void checkReadable(const QString& dosPath) const;
    // Atomic: a temporary file in the same folder, flushed and renamed over the target.
    void writeFile(const QString& dosPath, const QByteArray& bytes);
    // The contents a file had before a save of it was cut short (the program killed while
    // writing it in place), kept beside it; nullopt when there is none. Never throws.
    struct KeptCopy
    {
        QString id; // for discardKeptCopy
        QByteArray bytes;
    };
    std::optional<KeptCopy> keptCopy(const QString& dosPath) const;
    // Removes the kept copy once its text is safe elsewhere or the user let it go.
    void discardKeptCopy(const QString& id);
    // destDos names the copy (not a folder); an existing copy is replaced. Permissions are kept.
    void copyFile(const QString& sourceDos, const QString& destDos);
    void removeFile(const QString& dosPath);
    void makeDirectory(const QString& dosPath);

private:
    QString driveRoot(QChar drive) const;

    QString m_prefix;
    QString m_driveAHost;
    QChar m_currentDrive = QLatin1Char('C');
    QHash<QChar, QString> m_currentDirs;
};

} // namespace kv
