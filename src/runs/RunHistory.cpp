/*
 * Records each run in a RunStore under the user folder. runStarted copies the code file into a new
 * record and keeps it in m_running. runEnded collects the plots written since then and finishes
 * that record with the output file and result. Both report through runsChanged. The store is
 * rebuilt on each use, so a change to the registry limit applies to the next run.
 */
#include "runs/RunHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "services/AppState.h"
#include "services/Context.h"
#include "services/RegistryApi.h"

namespace kv {

RunHistory::RunHistory(Context& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

QString RunHistory::root() const
{
    try {
        // If the user folder cannot be mapped, this returns empty, and runStarted then records
        // nothing.
        return m_ctx.fs.toHost(m_ctx.state.paths.UserDir) + QStringLiteral("/Runs");
    } catch (const RuntimeError&) {
        return {};
    }
}

RunStore RunHistory::store() const
{
    const int mb = mdlRegistryAPI::ReadValue(m_ctx, RootKey::CurrentUser, mdlRegistryAPI::ProgramKey, LimitValue, 4,
                                             DefaultLimitMB)
                         .toInt();
    // A missing or non-positive value falls back to the default. For example, 50 MB gives 50 << 20
    // = 52428800 bytes.
    return RunStore(root(), qint64(mb > 0 ? mb : DefaultLimitMB) << 20);
}

void RunHistory::runStarted(const QString& codeFile, const QDateTime& when)
{
    // Cleared first so a start that fails leaves no earlier record for runEnded to finish.
    m_running.reset();
    if (root().isEmpty())
        return;
    try {
        // The long name the user knows, not the short one the launcher was given.
        const QString host = m_ctx.fs.toHost(codeFile);
        const QString name = m_ctx.fs.toDos(host);
        const safefile::ReadResult code = safefile::readRegular(host);
        // If the code cannot be read as a regular file, no record is started, and the run's end is
        // ignored.
        if (code.status != safefile::ReadStatus::Ok)
            return;
        m_running = store().begin(name, code.bytes, when);
        m_base = QFileInfo(host).completeBaseName();
    } catch (const RuntimeError&) {
        m_running.reset();
    }
    if (m_running)
        emit runsChanged();
}

void RunHistory::runEnded(const QString& result, int exitCode, qint64 msecs)
{
    if (!m_running)
        return;
    QString user;
    try {
        user = m_ctx.fs.toHost(m_ctx.state.paths.UserDir);
    } catch (const RuntimeError&) {
        return;
    }
    // The plots this run wrote: named after its code file, and written since it started.
    QStringList plots;
    // Plots stamped up to a second before the recorded start still count as this run's.
    const QDateTime since = m_running->started.addSecs(-1);
    for (const QFileInfo& info : QDir(user).entryInfoList(QDir::Files)) {
        const QString name = info.fileName();
        if (!name.endsWith(QLatin1String(".plt"), Qt::CaseInsensitive) || info.lastModified() < since)
            continue;
        const QString stem = info.completeBaseName();
        // With base "Beam", the files "beam.plt" and "Beam_2.plt" match, but "Beams.plt" does not.
        if (stem.compare(m_base, Qt::CaseInsensitive) == 0
            || stem.startsWith(m_base + QLatin1Char('_'), Qt::CaseInsensitive))
            plots.append(info.absoluteFilePath());
    }
    // Copied out and cleared before finishing, so a second end for the same run returns at the
    // top. For example, msecs 2500 is stored as 2.5 seconds.
    RunRecord record = *m_running;
    m_running.reset();
    store().finish(record, QDir(user).filePath(QLatin1String(RunStore::OutputName)), plots, msecs / 1000.0, result,
                   exitCode);
    emit runsChanged();
}

} // namespace kv
