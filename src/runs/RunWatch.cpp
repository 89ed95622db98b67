#include "runs/RunWatch.h"

#include <QLocale>

namespace kv {

namespace {

QString programName(const QString& commandLine)
{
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
    const QString base = PosixProcessService::splitCommandLine(commandLine).value(1);
    return base.isEmpty() ? QString() : base + QStringLiteral(".kv");
}

QString RunWatch::codeFilePath(const QString& commandLine)
{
    const QStringList words = PosixProcessService::splitCommandLine(commandLine);
    if (words.size() < 3)
        return codeFileName(commandLine);
    QString dir = words.at(2);
    const QString drive = dir.left(2).toLower();
    for (qsizetype i = 3; i < words.size() && words.at(i).toLower() != drive; ++i)
        dir += QLatin1Char(' ') + words.at(i);
    return dir + QLatin1Char('\\') + codeFileName(commandLine);
}

QString RunWatch::runningText(const QString& file)
{
    return QStringLiteral("Running %1 ...").arg(file);
}

QString RunWatch::endedText(const QString& file, int exitCode, bool crashed, qint64 msecs)
{
    if (crashed)
        return QStringLiteral("%1: ended abnormally").arg(file);
    if (exitCode != 0)
        return QStringLiteral("%1: ended with code %2").arg(file).arg(exitCode);
    return QStringLiteral("%1: finished in %2 s").arg(file, QLocale::c().toString(msecs / 1000.0, 'f', 1));
}

void RunWatch::programStarted(const QString& commandLine)
{
    ++m_running;
    setStatus(runningText(codeFileName(commandLine)));
    emit runStarted(codeFilePath(commandLine), QDateTime::currentDateTime());
}

void RunWatch::programEnded(const QString& commandLine, int exitCode, bool crashed, qint64 msecs)
{
    m_running = qMax(0, m_running - 1);
    setStatus(endedText(codeFileName(commandLine), exitCode, crashed, msecs));
    emit runEnded(codeFilePath(commandLine), exitCode, crashed, msecs);
}

void RunWatch::setStatus(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

} // namespace kv
