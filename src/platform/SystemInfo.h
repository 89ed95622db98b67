#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

// Values the program asks of the system.
class SystemInfo
{
public:
    virtual ~SystemInfo() = default;
    // GetVersion: low byte major, next byte minor.
    virtual quint32 version() const = 0;
    virtual QString environment(const QString& name) const = 0;
    // The executable's folder in DOS form, e.g. "C:\BK-Tools\KV-Win".
    virtual QString programDirectory() const = 0;
    virtual QString shortDate(const QDate& date) const = 0;
    // General date: short date and long time.
    virtual QString generalDate(const QDateTime& when) const = 0;
};

// $KVWIN_WINVER ("4.10"; default "5.01"), the process environment, the locale.
class RealSystemInfo : public SystemInfo
{
public:
    explicit RealSystemInfo(QString programDirectoryDos) : m_programDir(std::move(programDirectoryDos)) {}

    quint32 version() const override;
    QString environment(const QString& name) const override;
    QString programDirectory() const override { return m_programDir; }
    QString shortDate(const QDate& date) const override;
    QString generalDate(const QDateTime& when) const override;

    // "4.10" -> 0x0A04. Anything unreadable gives 5.01.
    static quint32 packVersion(const QString& text);

private:
    QString m_programDir;
};

} // namespace kv
