/*
 * Answers system questions from the process: the Windows version is read from KVWIN_WINVER and
 * packed into two bytes, environment lookups go to the process environment, and dates are
 * formatted in the system locale.
 */
#include "platform/SystemInfo.h"

#include <QLocale>

namespace kv {

quint32 RealSystemInfo::packVersion(const QString& text)
{
    // Packs to 0x0105: major 5 in the low byte, minor 1 in the next.
    constexpr quint32 fallback = 5u | (1u << 8); // 5.01
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    // Only "major.minor" is accepted; "5" or "5.1.2" give the fallback.
    if (parts.size() != 2)
        return fallback;
    bool majorOk = false;
    bool minorOk = false;
    // The minor number as written: "4.10" is 10, "5.01" and "5.1" are 1.
    const uint major = parts.at(0).toUInt(&majorOk);
    const uint minor = parts.at(1).toUInt(&minorOk);
    // Each part must fit its byte, so "4.300" falls back.
    if (!majorOk || !minorOk || major > 255 || minor > 255)
        return fallback;
    // "4.10" gives 4 | (10 << 8) = 0x0A04.
    return major | (minor << 8);
}

quint32 RealSystemInfo::version() const
{
    const QString winver = qEnvironmentVariable("KVWIN_WINVER");
    // An unset or empty variable counts as 5.01.
    return packVersion(winver.isEmpty() ? QStringLiteral("5.01") : winver);
}

QString RealSystemInfo::environment(const QString& name) const
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString RealSystemInfo::shortDate(const QDate& date) const
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString RealSystemInfo::generalDate(const QDateTime& when) const
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), QLocale::LongFormat);
}

} // namespace kv
