#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "RecordingProcesses.h"
#include "ScriptedDialogs.h"
#include "services/AppState.h"
#include "services/Context.h"

namespace kv::test {

// System values a test sets directly.
class FakeSystemInfo : public SystemInfo
{
public:
    QString winver = QStringLiteral("5.01");
    QString programDir = QStringLiteral("C:\\BK-Tools\\KV-Win");
    QHash<QString, QString> env;

    quint32 version() const override { return RealSystemInfo::packVersion(winver); }
    QString environment(const QString& name) const override { return env.value(name); }
    QString programDirectory() const override { return programDir; }
    QString shortDate(const QDate& date) const override { return date.toString(QStringLiteral("M/d/yyyy")); }
    QString generalDate(const QDateTime& when) const override
    {
        return when.toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    }
};

// A temporary prefix with real files, and every service wired to it:
// <tmp>/drive_c is C:, current drive C:, current directory C:\.
// The services are real except processes (recorded) and dialogs (scripted).
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString prefix() const { return m_dir.path(); }
    // Host path of a DOS path inside the prefix (no case resolution).
    QString host(const QString& dosPath) const;

    // Real files. Folders are made as needed.
    void writeFile(const QString& dosPath, const QByteArray& bytes = {});
    QByteArray readFile(const QString& dosPath) const;
    bool exists(const QString& dosPath) const;
    void makeDir(const QString& dosPath);
    // Adds a drive folder (drive_<letter>).
    void addDrive(QChar letter);

    // Lays a minimal installation at C:\BK-Tools\KV-Win (DOSstart.bnk, User\, demos\all\Answers\)
    // and sets system.programDir to it.
    void layInstallation();
    // Copies the repository's sample installation (installation/) into the prefix, with the
    // built kvpath beside the launchers as the install lays it.
    void copySampleInstallation();

    FakeSystemInfo system;
    std::unique_ptr<FileSystem> fs;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<RecordingProcesses> processes;
    ScriptedDialogs dialogs;
    AppState state;
    std::unique_ptr<Context> ctx;
    int mainWindowCloses = 0; // times ctx->closeMainWindow was called

private:
    QString m_originalWorkingDir; // restored on destruction: changeDirectory moves the process's
    QTemporaryDir m_dir;
};

} // namespace kv::test
