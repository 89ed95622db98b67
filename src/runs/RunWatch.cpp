/*
 * Watches the launcher processes that the process service reports and follows only the two compile
 * launchers. Each start raises m_running and each end lowers it, and runningChanged fires only
 * when the count moves between zero and non-zero. An end caused by programStopping is marked as
 * stopped by the user, and in that case the output file is not read. Names and DOS paths of the
 * code file are rebuilt from the launcher's command-line words.
 */
#include "runs/RunWatch.h"

#include <QLocale>

#include "runs/ErrorLines.h"

namespace kv {

namespace {

QString programName(const QString& commandLine)
{
    // Takes the last backslash segment of the first word. Without a backslash, lastIndexOf gives
    // -1 and the whole word is kept.
    const QString program = PosixProcessService::splitCommandLine(commandLine).value(0);
    return program.mid(program.lastIndexOf(QLatin1Char('\\')) + 1).toLower();
}

} // namespace

bool RunWatch::follows(const QString& commandLine) const
{
    const QString name = programName(commandLine);
    return name == QLatin1String("run-kv-linux.pif") || name == QLatin1String("run-kv-w9x.pif");
}

QString RunWatch::codeFileName(const QString& commandLine)
{
    // The second word is the base name without ".kv". An empty or missing word gives an empty
    // name, not ".kv".
    const QString base = PosixProcessService::splitCommandLine(commandLine).value(1);
    return base.isEmpty() ? QString() : base + QStringLiteral(".kv");
}

QString RunWatch::codeFilePath(const QString& commandLine)
{
    const QStringList words = PosixProcessService::splitCommandLine(commandLine);
    // With fewer than three words there is no folder word, so only the bare file name is returned.
    if (words.size() < 3)
        return codeFileName(commandLine);
    QString dir = words.at(2);
    const QString drive = dir.left(2).toLower();
    // Folder words are rejoined until the drive word appears. For "x.pif beam c:\my runs c: ...",
    // the drive is "c:", "runs" is appended, and the result is "c:\my runs\beam.kv".
    for (qsizetype i = 3; i < words.size() && words.at(i).toLower() != drive; ++i)
        dir += QLatin1Char(' ') + words.at(i);
    return dir + QLatin1Char('\\') + codeFileName(commandLine);
}

QString RunWatch::runningText(const QString& file)
{
    return QStringLiteral("Running %1 ...").arg(file);
}

QString RunWatch::endedText(const QString& file, const RunEnd& end)
{
    // A request to stop is checked before a crash, and a crash before the exit code, because a
    // stopped run can also report a signal or any code.
    if (end.stoppedByUser)
        return QStringLiteral("%1: stopped by the user").arg(file);
    if (end.crashed)
        return QStringLiteral("%1: ended abnormally").arg(file);
    QList<ErrorLocation> errors;
    for (const QString& line : end.output.split(QLatin1Char('\n'))) {
        QString text = line;
        // Output with CRLF line ends is trimmed so parseErrorLine sees each line without the "\r".
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (const auto error = parseErrorLine(text))
            errors.append(*error);
    }
    switch (end.exitCode) {
    case 0:
        // The C locale keeps the decimal point fixed. For example, 2345 ms shows as "2.3 s".
        return QStringLiteral("%1: finished in %2 s").arg(file, QLocale::c().toString(end.msecs / 1000.0, 'f', 1));
    case 1:
        if (errors.isEmpty())
            return QStringLiteral("%1: stopped by errors in the program, see Output").arg(file);
        return QStringLiteral("%1: stopped: %2 %3, see Output")
            .arg(file)
            .arg(errors.size())
            .arg(errors.size() == 1 ? QStringLiteral("error") : QStringLiteral("errors"));
    case 2:
        // If the first error has no usable line number (zero or less), the generic message is
        // shown.
        if (errors.isEmpty() || errors.first().line <= 0)
            return QStringLiteral("%1: stopped by a run-time error, see Output").arg(file);
        return QStringLiteral("%1: stopped by a run-time error on line %2").arg(file).arg(errors.first().line);
    case 3:
        return QStringLiteral("%1: no convergence, see Output").arg(file);
    default:
        return QStringLiteral("%1: ended with code %2").arg(file).arg(end.exitCode);
    }
}

void RunWatch::programStarting(const QString& commandLine)
{
    emit runStarting(codeFilePath(commandLine));
}

void RunWatch::programStarted(const QString& commandLine)
{
    // The signal fires only on the step from zero to one, so overlapping runs do not repeat it.
    if (++m_running == 1)
        emit runningChanged(true);
    setStatus(runningText(codeFileName(commandLine)));
    emit runStarted(codeFilePath(commandLine), QDateTime::currentDateTime());
}

void RunWatch::programStopping(const QString& commandLine)
{
    m_stopping.insert(commandLine);
}

void RunWatch::programEnded(const QString& commandLine, int exitCode, bool crashed, qint64 msecs)
{
    // An end without a matching start leaves the count at zero and does not raise runningChanged.
    const bool wasRunning = m_running > 0;
    m_running = qMax(0, m_running - 1);
    RunEnd end;
    end.exitCode = exitCode;
    end.crashed = crashed;
    // remove both tests and consumes the mark, so a later run with the same command line is not
    // taken as stopped.
    end.stoppedByUser = m_stopping.remove(commandLine);
    end.msecs = msecs;
    // A stopped run's output is the last run's: it says nothing of this one.
    if (!end.stoppedByUser && m_readOutput)
        end.output = m_readOutput();
    setStatus(endedText(codeFileName(commandLine), end));
    emit runEnded(codeFilePath(commandLine), end);
    // Fires only on the step back to zero, after runEnded, so listeners see the end before the
    // idle state.
    if (wasRunning && m_running == 0)
        emit runningChanged(false);
}

void RunWatch::setStatus(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

} // namespace kv
