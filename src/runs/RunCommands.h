#pragma once

namespace kv {

struct Context;

// "Save and R&un" (F5): the active document, when it has a file and changes, is saved as
// File Save saves it, then submitted through "Submit file for &Run"; a clean file goes
// straight to the run and an untitled one through the Submit command's questions.
void mnuKV_Run_Click(Context& ctx);

// "&Stop Run" (Shift+F5): ends the runs going, each with everything it started.
void mnuKV_Stop_Click(Context& ctx);

} // namespace kv
