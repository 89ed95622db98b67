#pragma once

#include <QString>

namespace kv {

struct Context;

// Registers the program for one start at the next logon ("re-start.reg" in the tools base
// folder, imported by "regedit /s") and copies DOSstart.bnk to DOSstart.tmp.
// False when a step failed; the remaining steps are then skipped. Shows no message.
bool WriteRestartScript(Context& ctx, const QString& exeBaseName);

} // namespace kv
