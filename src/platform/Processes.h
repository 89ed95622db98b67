#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace kv {

class FileSystem;
class RegistryStore;

enum class WindowState { Normal, Maximized, Minimized, Hidden };

QString windowStateName(WindowState state); // "normal", "maximized", "minimized", "hidden"

// Follows chosen programs from their start to their end. The start never waits for them;
// the end is reported from the event loop.
class ProcessObserver : public QObject
{
public:
    using QObject::QObject;
    // Asked before each external start: true to be told when this program ends.
    virtual bool follows(const QString& commandLine) const = 0;
    virtual void programStarted(const QString& commandLine) = 0;
    // crashed: ended by a signal, exitCode then means nothing.
    virtual void programEnded(const QString& commandLine, int exitCode, bool crashed, qint64 msecs) = 0;
    // Told just before a followed program is started, so what it changes can be told from
    // what was there before.
    virtual void programStarting(const QString& /*commandLine*/) {}
    // Told before a followed program is ended on request (stopFollowed); its end follows.
    virtual void programStopping(const QString& /*commandLine*/) {}
};

// Starting other programs. A command line is split at blanks: the first word is the
// program (a DOS path), the rest its arguments, passed on unchanged. No shell, ever.
class ProcessService
{
public:
    virtual ~ProcessService() = default;
    // Throws RuntimeError 53 when the program is missing, 75 when it cannot be executed.
    virtual void start(const QString& commandLine, WindowState state) = 0;
    // The shell's "open" action on a file (DOS path) or a web address. Never throws: false
    // when the target could not be handed to the desktop (also reported on stderr).
    virtual bool shellOpen(const QString& target, WindowState state) = 0;
    // ShellExecute with its operation ("open", "Open"). The open verb, in any case, is
    // shellOpen; the shell knows no other verb here, so any other is reported on stderr.
    virtual bool shellExecute(const QString& operation, const QString& target, WindowState state);

    // The followed programs still going, by their command lines, oldest first.
    virtual QStringList followedRunning() const { return {}; }
    // Ends each followed program still going together with everything it started (its
    // process group), and returns once they are gone; the observer hears of each end.
    virtual void stopFollowed() {}

    // One observer at a time; it may go away at any time (it is not owned).
    void setObserver(ProcessObserver* observer) { m_observer = observer; }
    ProcessObserver* observer() const { return m_observer; }

private:
    QPointer<ProcessObserver> m_observer;
};

// The real service. "regedit /s FILE" and "COMMAND.COM /C COPY SRC DST" are built in and
// finish before start() returns; any other program is started detached in the current
// DOS directory with KVWIN_PREFIX and KVWIN_WINDOW_STATE added to its environment.
class PosixProcessService : public ProcessService
{
public:
    PosixProcessService(FileSystem& fs, RegistryStore& registry);

    void start(const QString& commandLine, WindowState state) override;
    bool shellOpen(const QString& target, WindowState state) override;
    QStringList followedRunning() const override;
    void stopFollowed() override;

    static QStringList splitCommandLine(const QString& commandLine);
    // "regedit" and "COMMAND.COM" (any case, any folder, with or without extension).
    static bool isBuiltIn(const QString& program);
    // A web address ("://" in it, or starting "www.") rather than a file.
    static bool isWebAddress(const QString& target);

protected:
    // Starts an external program; hostProgram exists and is executable.
    virtual void launch(const QString& hostProgram, const QStringList& arguments,
                        const QString& hostWorkingDir, const QProcessEnvironment& env);
    // Hands a resolved target (host file URL or web address) to the desktop.
    virtual bool openUrl(const QString& url);

    FileSystem& m_fs;
    RegistryStore& m_registry;

private:
    // A followed program is our child so its exit code can be read; it is still never
    // waited for, and it outlives this program when the user quits first.
    void launchFollowed(const QString& hostProgram, const QStringList& arguments,
                        const QString& hostWorkingDir, const QProcessEnvironment& env);

    struct Followed
    {
        QPointer<QProcess> process;
        QString commandLine;
    };
    // Started and not yet known to have ended; shared with the end handlers, which may
    // run after this service is gone.
    std::shared_ptr<QList<Followed>> m_followed = std::make_shared<QList<Followed>>();
    QString m_launching; // the command line being started, for the observer
};

} // namespace kv
