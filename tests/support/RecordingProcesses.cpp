/*
 * Records program starts instead of running them, while the base service still resolves programs
 * and runs built-ins. start() either records directly when missing programs are allowed, or calls
 * the base start, which reaches the overridden launch() for an external program. launch() records
 * using the command line and window state that start() stashed just before. Shell opens and
 * executes are recorded and then passed to the base service, while openUrl only records and never
 * reaches the desktop.
 */
#include "RecordingProcesses.h"

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

namespace kv::test {

void RecordingProcesses::start(const QString& commandLine, WindowState state)
{
    const QStringList words = splitCommandLine(commandLine);
    // With allowMissingPrograms the base service is skipped for non-built-ins, so a program absent
    // from disk is recorded instead of throwing.
    if (allowMissingPrograms && !words.isEmpty() && !isBuiltIn(words.first())) {
        QString host;
        try {
            host = m_fs.toHost(words.first());
        } catch (const RuntimeError&) {
            host = words.first();
        }
        QString workingDir;
        try {
            workingDir = m_fs.toHost(m_fs.currentDirectory());
        } catch (const RuntimeError&) {
        }
        started.append(Started{commandLine, host, words.mid(1), workingDir, state});
        return;
    }

    // launch() receives only the resolved program, so the original command line and state are kept
    // here for it to record.
    m_pendingCommandLine = commandLine;
    m_pendingState = state;
    const qsizetype before = started.size();
    PosixProcessService::start(commandLine, state);
    if (started.size() == before)
        builtins << commandLine; // nothing launched: a built-in ran
}

void RecordingProcesses::launch(const QString& hostProgram, const QStringList& arguments,
                                const QString& hostWorkingDir, const QProcessEnvironment&)
{
    started.append(Started{m_pendingCommandLine, hostProgram, arguments, hostWorkingDir, m_pendingState});
}

bool RecordingProcesses::shellOpen(const QString& target, WindowState state)
{
    opened.append(qMakePair(target, state));
    return PosixProcessService::shellOpen(target, state);
}

bool RecordingProcesses::shellExecute(const QString& operation, const QString& target, WindowState state)
{
    executed.append(Executed{operation, target, state});
    return PosixProcessService::shellExecute(operation, target, state);
}

bool RecordingProcesses::openUrl(const QString& url)
{
    openedUrls << url;
    return !desktopRefuses;
}

} // namespace kv::test
