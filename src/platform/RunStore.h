#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// One kept run: what was run, when, for how long and how it ended. Its folder holds
// run.txt (this record), the code file as it was run, the run's ~kv-out.txt and its plot
// files, under their own names.
struct RunRecord
{
    static constexpr int Version = 1;

    QString folder;      // host path of the run's folder
    QString codeFile;    // the code file as the user knows it (a DOS path)
    QDateTime started;   // local time, to the second
    double seconds = -1; // how long it ran; -1 while it runs
    QString result;      // how it ended, in the user's words ("running" until it does)
    int exitCode = 0;

    // The code file's own name, as kept in the run's folder.
    QString codeName() const;
    // Host paths of the files kept: the code, the output, the plots (by name).
    QString codePath() const;
    QString outputPath() const;
    QStringList plotPaths() const;
    // "run 15:02:11": names the run's curves in an overlay.
    QString label() const;
};

// The record in a run's folder; nullopt when there is none, or it is not one we can read.
std::optional<RunRecord> readRunRecord(const QString& hostFolder);

// The runs kept in one folder (the user folder's Runs), newest first. Every file is written
// whole or not at all; the oldest runs are removed while the folder is over its limit.
class RunStore
{
public:
    static constexpr qint64 DefaultLimitBytes = qint64(200) << 20;
    static constexpr const char* OutputName = "~kv-out.txt";

    explicit RunStore(QString hostRoot, qint64 limitBytes = DefaultLimitBytes);

    QString root() const { return m_root; }
    qint64 limitBytes() const { return m_limit; }
    QList<RunRecord> runs() const;

    // Keeps a run as it starts: a new folder named by the start and the code file, with the
    // code's text and a record that says it runs. nullopt, with the reason, when it cannot.
    std::optional<RunRecord> begin(const QString& codeFileDos, const QByteArray& code, const QDateTime& started,
                                   QString* error = nullptr);
    // Completes a run: the output and the plot files are copied in and the record written.
    // Then the oldest runs go while the store is over its limit (never this one).
    // Empty, or what could not be kept.
    QString finish(RunRecord& record, const QString& hostOutput, const QStringList& hostPlots, double seconds,
                   const QString& result, int exitCode);
    // Removes the oldest runs until the store fits its limit, keeping keepFolder. How many went.
    int prune(const QString& keepFolder = {});

    static qint64 folderSize(const QString& hostFolder);

private:
    QString m_root;
    qint64 m_limit;
};

// Writes a record into its folder (run.txt); 0 or the errno.
int writeRunRecord(const RunRecord& record);

} // namespace kv
