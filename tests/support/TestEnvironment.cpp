/*
 * Builds a throwaway prefix in a temporary folder with a drive_c tree, and wires the file system,
 * registry, settings, recording process service, dialog double and state into one Context over it.
 * host() maps DOS paths into that prefix, and the file helpers report problems as gtest failures
 * instead of throwing. layInstallation() lays a minimal program folder, while
 * copySampleInstallation() copies a full one plus kvpath; both point system.programDir at
 * C:\BK-Tools\KV-Win.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace kv::test {

TestEnvironment::TestEnvironment() : m_originalWorkingDir(QDir::currentPath())
{
    // Without a temporary folder the test carries on; the problem is only recorded as a failure.
    if (!m_dir.isValid())
        ADD_FAILURE() << "no temporary folder for the test prefix";
    QDir(prefix()).mkpath(QStringLiteral("drive_c"));

    // Each service is built after those it takes: settings take the registry, and processes take
    // the file system and registry.
    fs = std::make_unique<FileSystem>(prefix());
    registry = std::make_unique<RegistryStore>(prefix());
    settings = std::make_unique<SettingsStore>(*registry);
    processes = std::make_unique<RecordingProcesses>(*fs, *registry);
    // The last callback counts close requests for the main window in mainWindowCloses.
    ctx = std::make_unique<Context>(Context{*fs, *registry, *settings, *processes, system, dialogs, state, nullptr,
                                            nullptr, [this] { ++mainWindowCloses; }});
}

TestEnvironment::~TestEnvironment()
{
    // Restoring the working directory keeps a test that changed the process's current folder from
    // affecting the next one.
    QDir::setCurrent(m_originalWorkingDir);
}

QString TestEnvironment::host(const QString& dosPath) const
{
    QString path = dosPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QChar drive = QLatin1Char('c');
    // A drive is taken only when the second character is a colon, otherwise C: is assumed;
    // A:\DATA\\X.TXT becomes prefix/drive_a/DATA/X.TXT, the empty segment dropped by
    // SkipEmptyParts.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
        drive = path.at(0).toLower();
        path = path.mid(2);
    }
    const QString rest = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    // Drive Z: maps to the host root, so Z:\tmp becomes /tmp and Z: alone becomes /.
    const QString root = drive == QLatin1Char('z') ? QString() : prefix() + QStringLiteral("/drive_") + drive;
    return rest.isEmpty() ? (root.isEmpty() ? QStringLiteral("/") : root) : root + QLatin1Char('/') + rest;
}

void TestEnvironment::writeFile(const QString& dosPath, const QByteArray& bytes)
{
    const QString h = host(dosPath);
    // Parent folders are made first, so a write to a new nested path needs no makeDir.
    QDir().mkpath(QFileInfo(h).absolutePath());
    QFile file(h);
    // A short write is reported the same as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << h.toStdString();
}

QByteArray TestEnvironment::readFile(const QString& dosPath) const
{
    QFile file(host(dosPath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << host(dosPath).toStdString();
        return {};
    }
    return file.readAll();
}

bool TestEnvironment::exists(const QString& dosPath) const
{
    return QFileInfo::exists(host(dosPath));
}

void TestEnvironment::makeDir(const QString& dosPath)
{
    if (!QDir().mkpath(host(dosPath)))
        ADD_FAILURE() << "cannot make " << host(dosPath).toStdString();
}

void TestEnvironment::addDrive(QChar letter)
{
    QDir(prefix()).mkpath(QStringLiteral("drive_") + letter.toLower());
}

void TestEnvironment::layInstallation()
{
    makeDir(QStringLiteral("C:\\BK-Tools\\KV-Win\\User"));
    makeDir(QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\Answers"));
    writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\DOSstart.bnk"), QByteArrayLiteral("KV-Win start-up marker\r\n"));
    system.programDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
}

void TestEnvironment::copySampleInstallation()
{
    const QString source = QStringLiteral(KVWIN_INSTALLATION_DIR);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = prefix() + QLatin1Char('/') + QDir(source).relativeFilePath(from);
        const QFileInfo info(from);
        if (info.isDir()) {
            QDir().mkpath(to);
            continue;
        }
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(to);
        // QFile::copy keeps the permissions, so the launchers stay executable.
        if (!QFile::copy(from, to))
            ADD_FAILURE() << "cannot copy " << from.toStdString();
        QFile::setPermissions(to, info.permissions());
    }
    // The launchers map DOS paths with kvpath, which the install lays beside them.
    const QString kvpath = prefix() + QStringLiteral("/drive_c/BK-Tools/KV-Win/kvpath");
    // Removed first for the same reason, so the copy replaces any kvpath already in the prefix.
    QFile::remove(kvpath);
    if (!QFile::copy(QStringLiteral(KVPATH_PATH), kvpath))
        ADD_FAILURE() << "cannot copy kvpath";
    system.programDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
}

} // namespace kv::test
