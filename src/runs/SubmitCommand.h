#pragma once

#include <QString>

namespace kv {

struct Context;

// "Submit file for &Run": the active document through the save check, or without one the
// simulation program MySim.exe that an earlier run left in the program folder.
void mnuKV_Submit_Click(Context& ctx);

// Starts "<program dir>\run-sim.pif argument" on Windows up to 4.1; silent without MySim.exe.
void RunMySim(Context& ctx, const QString& argument);

} // namespace kv
