#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <unistd.h>

namespace kv::test {

// Makes a folder unwritable for the guard's lifetime. As root, permissions do not stop a
// write, so the folder is also made immutable; ok() is false when neither holds.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(QString hostDir) : m_dir(std::move(hostDir))
    {
        QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0)
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_dir}) == 0;
        QFile probe(m_dir + QStringLiteral("/probe.tmp"));
        m_ok = !probe.open(QIODevice::WriteOnly);
        if (!m_ok)
            probe.remove();
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_dir});
        QFile::setPermissions(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool ok() const { return m_ok; }

private:
    QString m_dir;
    bool m_immutable = false;
    bool m_ok = false;
};

} // namespace kv::test
