#pragma once

#include <QObject>
#include <QString>

#include "services/RunPort.h"

namespace kv {

struct Context;

// Hands the shared run state's code file to the compiler's DOS launcher.
class RunRequest : public QObject, public RunPort
{
public:
    explicit RunRequest(Context& ctx, QObject* parent = nullptr);
    ~RunRequest() override;

    // Checks the name and the installation, writes the restart script, then starts
    // "<program dir>\run-KV-....pif base dir drive toolsbase data" without waiting.
    // Leaves CodeFileName as the base name and CodeFileDir in short lower-case form.
    void RunCodeFile() override;

    // Records the plot file belonging to name for the plot viewer.
    // Throws RuntimeError 1001 when the maker key cannot be created.
    void PlotFileName(const QString& name, const QString& activeDir) override;

    // "Curve.dat" -> "curve_dat.plt"; ".gif" / ".plt" names (case-sensitive) unchanged.
    static QString plotFileFor(const QString& name);

private:
    // True when no run is going, or the user chose to stop it (it is gone on return).
    bool stopEarlierRun();

    Context& m_ctx;
};

} // namespace kv
