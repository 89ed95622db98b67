/*
 * Runs a command line either as a built-in action (registry import, file copy) or as a host
 * program, and hands "open" targets to the desktop. start splits the line, handles regedit and
 * COMMAND.COM itself, and otherwise resolves the program through FileSystem, picks a working
 * folder, adds KVWIN_PREFIX and KVWIN_WINDOW_STATE to the environment and calls launch.
 * m_launching must hold the command line before launch runs, because launch has no parameter for
 * it and passes it to the observer. A program the observer follows becomes a child in its own
 * process group, listed in the shared m_followed until its end handler removes it; stopFollowed
 * signals those groups.
 */
#include "platform/Processes.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <memory>
#include <QtDebug>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/RuntimeError.h"

namespace kv {

namespace {

enum class BuiltIn { None, Regedit, CommandCom };

BuiltIn builtInFor(const QString& program)
{
    // lastIndexOf gives -1 when a separator is absent, so -1 + 1 starts at 0 and the whole word is
    // kept; "C:\WINDOWS\REGEDIT.EXE" gives "regedit.exe".
    QString name = program.mid(std::max(program.lastIndexOf(QLatin1Char('\\')), program.lastIndexOf(QLatin1Char('/'))) + 1)
                       .toLower();
    if (name == QLatin1String("regedit") || name == QLatin1String("regedit.exe"))
        return BuiltIn::Regedit;
    if (name == QLatin1String("command") || name == QLatin1String("command.com"))
        return BuiltIn::CommandCom;
    return BuiltIn::None;
}

bool isSwitch(const QString& word)
{
    return word.startsWith(QLatin1Char('/'));
}

QString unquoted(QString s)
{
    // Only one pair of quotes around the whole string is taken off; a lone '"' of size 1 stays as
    // it is.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    return s;
}

} // namespace

QString windowStateName(WindowState state)
{
    switch (state) {
    case WindowState::Normal: return QStringLiteral("normal");
    case WindowState::Maximized: return QStringLiteral("maximized");
    case WindowState::Minimized: return QStringLiteral("minimized");
    case WindowState::Hidden: return QStringLiteral("hidden");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("normal");
}

bool ProcessService::shellExecute(const QString& operation, const QString& target, WindowState state)
{
    if (operation.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0)
        return shellOpen(target, state);
    // An unknown verb does not throw: it is reported on stderr and answered with false.
    qWarning("KV-Win: no \"%s\" action for %s", qPrintable(operation), qPrintable(target));
    return false;
}

PosixProcessService::PosixProcessService(FileSystem& fs, RegistryStore& registry) : m_fs(fs), m_registry(registry) {}

QStringList PosixProcessService::splitCommandLine(const QString& commandLine)
{
    // Quotes do not group words: `regedit /s "a b.reg"` gives regedit, /s, "a and b.reg", which is
    // why the regedit case joins the words again before unquoting.
    return commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool PosixProcessService::isBuiltIn(const QString& program)
{
    return builtInFor(program) != BuiltIn::None;
}

bool PosixProcessService::isWebAddress(const QString& target)
{
    return target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

void PosixProcessService::start(const QString& commandLine, WindowState state)
{
    const QStringList words = splitCommandLine(commandLine);
    // An empty or all-blank line counts as a missing program (53).
    if (words.isEmpty())
        throw RuntimeError(Err::FileNotFound);
    const QString& program = words.first();
    const QStringList arguments = words.mid(1);

    switch (builtInFor(program)) {
    case BuiltIn::Regedit: {
        // regedit [/s] FILE: the words after the switches name the script (blanks kept single).
        QStringList fileWords = arguments;
        fileWords.removeIf(isSwitch);
        const QString script = unquoted(fileWords.join(QLatin1Char(' ')));
        if (script.isEmpty())
            throw RuntimeError(Err::FileNotFound);
        // toHost throws 68 or 71 for a drive without folder; that error goes to the caller as is.
        const QString host = m_fs.toHost(script);
        if (!QFileInfo(host).isFile())
            throw RuntimeError(Err::FileNotFound);
        // A script that exists but does not import is reported as 75, not 53.
        if (!m_registry.importFile(host))
            throw RuntimeError(Err::PathFileAccess);
        return;
    }
    case BuiltIn::CommandCom: {
        // COMMAND.COM /C COPY SRC [DST]; a DST folder or drive ("a:") receives the file under its name.
        if (arguments.size() < 2 || arguments.at(0).compare(QLatin1String("/C"), Qt::CaseInsensitive) != 0
            || arguments.at(1).compare(QLatin1String("COPY"), Qt::CaseInsensitive) != 0)
            throw RuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
        // The words after "/C COPY"; switches such as /Y are dropped, so SRC and DST are the first
        // two words left.
        QStringList operands = arguments.mid(2);
        operands.removeIf(isSwitch);
        if (operands.isEmpty())
            throw RuntimeError(Err::FileNotFound);
        const QString source = unquoted(operands.at(0));
        const QString sourceHost = m_fs.toHost(source);
        if (!QFileInfo(sourceHost).isFile())
            throw RuntimeError(Err::FileNotFound);
        // fullPath makes DST absolute so the folder tests below work: "a:" becomes A:'s current
        // directory, "A:\" at its root, which ends in '\' and so gets the source's name, e.g.
        // "A:\test1.kv".
        QString dest = m_fs.fullPath(operands.size() > 1 ? unquoted(operands.at(1)) : m_fs.currentDirectory());
        if (m_fs.isDirectory(dest) || dest.endsWith(QLatin1Char('\\'))) {
            if (!dest.endsWith(QLatin1Char('\\')))
                dest += QLatin1Char('\\');
            // The name is taken from the host path, so it is the name as on disk: a typed
            // "TEST1.KV" that matches "test1.kv" is copied as "test1.kv".
            dest += QFileInfo(sourceHost).fileName();
        }
        m_fs.copyFile(source, dest);
        return;
    }
    case BuiltIn::None:
        break;
    }

    const QString hostProgram = m_fs.toHost(program);
    const QFileInfo info(hostProgram);
    if (!info.exists())
        throw RuntimeError(Err::FileNotFound);
    if (info.isDir() || !info.isExecutable())
        throw RuntimeError(Err::PathFileAccess);

    QString workingDir;
    // The current directory may lie on a drive with no folder; the exception is swallowed and the
    // empty path fails the isDir test below.
    try {
        workingDir = m_fs.toHost(m_fs.currentDirectory());
    } catch (const RuntimeError&) {
    }
    if (!QFileInfo(workingDir).isDir())
        workingDir = info.absolutePath();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVWIN_PREFIX"), m_fs.prefix());
    env.insert(QStringLiteral("KVWIN_WINDOW_STATE"), windowStateName(state));
    // Set just before launch, so launch, launchFollowed and the observer's follows() see the full
    // command line.
    m_launching = commandLine;
    launch(hostProgram, arguments, workingDir, env);
}

bool PosixProcessService::shellOpen(const QString& target, WindowState)
{
    // Web addresses bypass the drive mapping.
    if (isWebAddress(target))
        return openUrl(target);
    try {
        const QString host = m_fs.toHost(target);
        if (!QFileInfo::exists(host)) {
            qWarning("KV-Win: nothing to open at %s", qPrintable(target));
            return false;
        }
        return openUrl(QUrl::fromLocalFile(host).toString());
    } catch (const RuntimeError& e) {
        qWarning("KV-Win: cannot open %s: %s", qPrintable(target), e.what());
        return false;
    }
}

void PosixProcessService::launch(const QString& hostProgram, const QStringList& arguments,
                                 const QString& hostWorkingDir, const QProcessEnvironment& env)
{
    // The observer is held by QPointer and may be null; only a command line it chooses to follow
    // is started as a child.
    if (ProcessObserver* watcher = observer(); watcher && watcher->follows(m_launching)) {
        launchFollowed(hostProgram, arguments, hostWorkingDir, env);
        return;
    }
    QProcess process;
    process.setProgram(hostProgram);
    process.setArguments(arguments);
    process.setWorkingDirectory(hostWorkingDir);
    process.setProcessEnvironment(env);
    // A detached program is not our child, so its end is never seen; a failed start is 75.
    if (!process.startDetached())
        throw RuntimeError(Err::PathFileAccess);
}

void PosixProcessService::launchFollowed(const QString& hostProgram, const QStringList& arguments,
                                         const QString& hostWorkingDir, const QProcessEnvironment& env)
{
    // No parent: a run still going when the program ends is left to finish on its own
    // (deleting a running QProcess would kill it).
    auto* process = new QProcess;
    // A group of its own, so a stop ends the run-time the launcher started as well.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setProgram(hostProgram);
    process->setArguments(arguments);
    process->setWorkingDirectory(hostWorkingDir);
    process->setProcessEnvironment(env);
    // Its own output goes where a detached program's would; no pipe it could die on.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Standard input comes from the null device, so a program that reads input sees end of file
    // instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // Copied because the next start overwrites m_launching while the end handler still needs this
    // line.
    const QString commandLine = m_launching;
    // Non-null here, since launch only calls this with an observer; the guard matters for the end
    // handler, which may run after the observer is gone.
    QPointer<ProcessObserver> watcher = observer();
    watcher->programStarting(commandLine);
    process->start();
    // Waits for the start only, as a detached start does, so a failed start is raised.
    if (!process->waitForStarted(10000)) {
        delete process;
        throw RuntimeError(Err::PathFileAccess);
    }
    // Shared so the timer lives in the handler's captured copy; the time counts from the confirmed
    // start.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Appended in start order, which gives followedRunning its oldest-first order.
    m_followed->append(Followed{process, commandLine});
    // The handler captures the shared list rather than this, so it still works after the service
    // is gone; with process as context the connection ends with it.
    QObject::connect(process, &QProcess::finished, process,
                     [followed = m_followed, process, watcher, commandLine, clock](int exitCode,
                                                                                  QProcess::ExitStatus status) {
                         followed->removeIf([process](const Followed& f) { return f.process == process; });
                         if (watcher)
                             watcher->programEnded(commandLine, exitCode, status == QProcess::CrashExit,
                                                   clock->elapsed());
                         // deleteLater, not delete, because this runs inside the process's own
                         // finished signal.
                         process->deleteLater();
                     });
    watcher->programStarted(commandLine);
}

QStringList PosixProcessService::followedRunning() const
{
    QStringList lines;
    // An entry's QPointer is null once its process has been deleted.
    for (const Followed& f : std::as_const(*m_followed))
        if (f.process && f.process->state() != QProcess::NotRunning)
            lines << f.commandLine;
    return lines;
}

void PosixProcessService::stopFollowed()
{
    QList<QPair<QPointer<QProcess>, pid_t>> groups;
    for (const Followed& f : std::as_const(*m_followed)) {
        if (!f.process || f.process->state() == QProcess::NotRunning)
            continue;
        if (ProcessObserver* watcher = observer())
            watcher->programStopping(f.commandLine);
        // The child called setpgid(0, 0), so its pid is also its group id and -group signals the
        // whole group.
        const auto group = static_cast<pid_t>(f.process->processId());
        groups.append({f.process, group});
        ::kill(-group, SIGTERM);
    }
    // A program that ignores the polite request, or anything its group still holds once
    // it has gone, is ended outright: nothing of a stopped run may write on afterwards.
    for (auto& [process, group] : groups) {
        // Each group waits 3 s after SIGTERM and up to 3 s more after SIGKILL, one group after
        // another, so two stuck programs can take up to 12 s.
        if (process && !process->waitForFinished(3000)) {
            ::kill(-group, SIGKILL);
            if (process)
                process->waitForFinished(3000);
        }
        ::kill(-group, SIGKILL);
    }
}

bool PosixProcessService::openUrl(const QString& url)
{
    // "www.example.com" has no scheme; fromUserInput makes it http.
    if (QDesktopServices::openUrl(QUrl::fromUserInput(url)))
        return true;
    // A refusal is reported on stderr and answered with false, never thrown.
    qWarning("KV-Win: the desktop could not open %s", qPrintable(url));
    return false;
}

} // namespace kv
