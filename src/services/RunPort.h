#pragma once

#include <QString>

namespace kv {

// The compiler-run operations other subsystems call on.
class RunPort
{
public:
    virtual ~RunPort() = default;
    // Hands CodeFileName / CodeFileDir (with DataFileName, DemoFlag) to the compiler.
    virtual void RunCodeFile() = 0;
    // Records the plot file that belongs to name for the plot viewer.
    virtual void PlotFileName(const QString& name, const QString& activeDir) = 0;
};

} // namespace kv
