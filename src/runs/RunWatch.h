#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>

#include "platform/Processes.h"

namespace kv {

// How a run ended, as the run-time and the process tell it.
struct RunEnd
{
    int exitCode = 0;
    bool crashed = false;       // ended by a signal
    bool stoppedByUser = false; // ended on the user's request
    qint64 msecs = 0;
    QString output;             // the run's output, for the errors it names
};

// Follows the compiler launchers that runs start, without waiting for them, and says
// what the run is doing in words for the status bar.
class RunWatch : public ProcessObserver
{
    Q_OBJECT

public:
    using ProcessObserver::ProcessObserver;

    // The two compile launchers, whatever folder and case.
    bool follows(const QString& commandLine) const override;
    void programStarting(const QString& commandLine) override;
    void programStarted(const QString& commandLine) override;
    void programStopping(const QString& commandLine) override;
    void programEnded(const QString& commandLine, int exitCode, bool crashed, qint64 msecs) override;

    // Where the run's output is read from when a run ends (its text, or empty).
    void setOutputReader(std::function<QString()> read) { m_readOutput = std::move(read); }

    // "<base>.kv" from a launcher command line (base, folder, drive, tools base, data).
    static QString codeFileName(const QString& commandLine);
    // The code file's DOS path: folder (blanks put back up to the drive word) & "\" & base.kv.
    static QString codeFilePath(const QString& commandLine);

    static QString runningText(const QString& file);
    // In the user's words, from the run-time's exit status (0 normal, 1 errors in the
    // program, 2 stopped by an error, 3 no convergence) and the error lines of its output.
    static QString endedText(const QString& file, const RunEnd& end);

    // The text the status bar shows now; empty before the first run.
    QString statusText() const { return m_status; }
    bool isRunning() const { return m_running > 0; }

signals:
    // Before the launcher starts: nothing it writes has been written yet.
    void runStarting(const QString& codeFile);
    void runStarted(const QString& codeFile, const QDateTime& when);
    void runEnded(const QString& codeFile, const kv::RunEnd& end);
    void statusChanged(const QString& text);
    void runningChanged(bool running);

private:
    void setStatus(const QString& text);

    QString m_status;
    int m_running = 0;
    QSet<QString> m_stopping; // command lines being ended on request
    std::function<QString()> m_readOutput;
};

} // namespace kv
