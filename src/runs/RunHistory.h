#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/RunStore.h"

namespace kv {

struct Context;

// Keeps every run of the program: when a run starts, the code it compiles; when it ends,
// its ~kv-out.txt and the plot files it wrote, with how long it took and how it ended. The
// runs lie in the user folder's Runs folder (see RunStore), which the plot viewer reads too.
class RunHistory : public QObject
{
    Q_OBJECT

public:
    // The registry value (under the program key) that bounds the kept runs, in megabytes.
    static inline const QString LimitValue = QStringLiteral("RunHistoryMB");
    static constexpr int DefaultLimitMB = 200;

    explicit RunHistory(Context& ctx, QObject* parent = nullptr);

    // The store as the settings have it now.
    RunStore store() const;
    // Host path of the Runs folder.
    QString root() const;

    // A run of codeFile (a DOS path) began at when: its code is kept as it is now.
    void runStarted(const QString& codeFile, const QDateTime& when);
    // The run ended: its output and plots are kept and the oldest runs go over the limit.
    void runEnded(const QString& result, int exitCode, qint64 msecs);

signals:
    void runsChanged();

private:
    Context& m_ctx;
    std::optional<RunRecord> m_running;
    QString m_base; // the code file's name without its extension, as the run names its plots
};

} // namespace kv
