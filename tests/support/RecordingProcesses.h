#pragma once

#include <QStringList>

#include "platform/Processes.h"

namespace kv::test {

// The real process service with the external start replaced by a record: built-ins
// (regedit /s, COMMAND.COM /C COPY) still run for real, other programs are resolved
// (a missing one still throws) and recorded instead of started.
class RecordingProcesses : public PosixProcessService
{
public:
    using PosixProcessService::PosixProcessService;

    struct Started {
        QString commandLine;     // as passed to start()
        QString hostProgram;
        QStringList arguments;
        QString hostWorkingDir;
        WindowState state;
    };

    void start(const QString& commandLine, WindowState state) override;

    // The command lines of the external programs started, in order.
    QStringList commandLines() const
    {
        QStringList lines;
        for (const auto& s : started)
            lines.append(s.commandLine);
        return lines;
    }
    bool shellOpen(const QString& target, WindowState state) override;
    bool shellExecute(const QString& operation, const QString& target, WindowState state) override;

    QList<Started> started;          // external programs only
    QStringList builtins;            // command lines of built-ins that ran
    QList<QPair<QString, WindowState>> opened; // shellOpen targets as passed (not handed to the desktop)
    QStringList openedUrls;          // what would have gone to the desktop (host file URL or web address)
    struct Executed {
        QString operation;
        QString target;
        WindowState state;
        bool operator==(const Executed&) const = default;
    };
    QList<Executed> executed;        // shellExecute calls as passed, operation included
    // When true, external programs need not exist on disk (recorded anyway).
    bool allowMissingPrograms = false;
    // When true, the desktop refuses every target handed to it.
    bool desktopRefuses = false;

protected:
    void launch(const QString& hostProgram, const QStringList& arguments,
                const QString& hostWorkingDir, const QProcessEnvironment& env) override;
    bool openUrl(const QString& url) override;

private:
    QString m_pendingCommandLine;
    WindowState m_pendingState = WindowState::Normal;
};

} // namespace kv::test
