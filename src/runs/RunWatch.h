#pragma once

#include <QDateTime>
#include <QString>

#include "platform/Processes.h"

namespace kv {

// Follows the compiler launchers that runs start, without waiting for them, and says
// what the run is doing in words for the status bar.
class RunWatch : public ProcessObserver
{
    Q_OBJECT

public:
    using ProcessObserver::ProcessObserver;

    // The two compile launchers, whatever folder and case.
    bool follows(const QString& commandLine) const override;
    void programStarted(const QString& commandLine) override;
    void programEnded(const QString& commandLine, int exitCode, bool crashed, qint64 msecs) override;

    // "<base>.kv" from a launcher command line (base, folder, drive, tools base, data).
    static QString codeFileName(const QString& commandLine);
    // The code file's DOS path: folder (blanks put back up to the drive word) & "\" & base.kv.
    static QString codeFilePath(const QString& commandLine);

    static QString runningText(const QString& file);
    static QString endedText(const QString& file, int exitCode, bool crashed, qint64 msecs);

    // The text the status bar shows now; empty before the first run.
    QString statusText() const { return m_status; }
    bool isRunning() const { return m_running > 0; }

signals:
    void runStarted(const QString& codeFile, const QDateTime& when);
    void runEnded(const QString& codeFile, int exitCode, bool crashed, qint64 msecs);
    void statusChanged(const QString& text);

private:
    void setStatus(const QString& text);

    QString m_status;
    int m_running = 0;
};

} // namespace kv
