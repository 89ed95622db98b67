/*
 * Runs the kvsweep program as a child process in a private temporary folder and inspects what it
 * leaves there. SweepPlace owns the folder and stages inputs in it. runProgram collects the exit
 * code and output, readBytes and readCsvFile load results, and processesNaming finds processes
 * still pointing into the folder.
 */
#pragma once
// A temporary folder for sweeps, kvsweep as a process, and what tests read back.

#include "platform/Csv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sweeptest {

using kv::test::eventually;

struct Answer {
    int exitCode = -1;
    QString out, err;
};

inline Answer runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                         int timeoutMs = 240000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Answer a;
    // On timeout the child is killed and reaped before QProcess goes out of scope; exitCode stays
    // -1 and err holds the reason.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        a.err = "no end within the time given";
        return a;
    }
    // A crash also maps to -1, so exitCode alone cannot tell a crash from a timeout.
    a.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    a.err = QString::fromLocal8Bit(p.readAllStandardError());
    return a;
}

inline Answer kvsweep(const QStringList &args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    return runProgram(QStringLiteral(KVSWEEP_PATH), args, env);
}

class SweepPlace {
public:
    SweepPlace() { EXPECT_TRUE(m_dir.isValid()); }
    // An empty name gives the folder itself, and any other name gives a path inside it.
    QString path(const QString &name = {}) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    void copyDemo(const QString &name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVWIN_INSTALLATION_DIR "/drive_c/BK-Tools/KV-Win/demos/all/") + name, path(name)));
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline kv::CsvTable readCsvFile(const QString &path)
{
    return kv::readCsv(readBytes(path).toStdString());
}

// Every process whose command line names something in the folder, as "pid: command line".
inline QStringList processesNaming(const QString &folder)
{
    QStringList found;
    // The trailing slash makes only paths inside the folder match, not a sibling folder whose name
    // starts with the same text.
    const QByteArray needle = (folder + QLatin1Char('/')).toLocal8Bit();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Non-numeric /proc entries are skipped, and so is this test process.
        if (!ok || pid == QCoreApplication::applicationPid())
            continue;
        QByteArray cmdline = readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Arguments in cmdline are separated by NUL bytes; making them spaces lets the needle
        // match and the line print.
        cmdline.replace('\0', ' ');
        // A process that has ended but is not yet reaped has no command line.
        if (cmdline.contains(needle))
            found << QStringLiteral("%1: %2").arg(pid).arg(QString::fromLocal8Bit(cmdline));
    }
    return found;
}

} // namespace sweeptest
