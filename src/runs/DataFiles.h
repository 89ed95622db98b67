#pragma once

namespace kv {

struct Context;

// "Submit with Data file": choose a data file, bring it beside the code file, then submit
// as "Submit file for &Run" does, so the data file's name reaches the launcher. A data file
// from A: is first copied into the user folder. Cancelling the choice submits nothing.
void mnuKV_Data_Click(Context& ctx);

// "Submit &From A: Drive": load a code file from A:, store it in the user folder under its
// own name and run it from there. Errors end the command silently.
void mnuKV_SubmitFromA_Click(Context& ctx);

// "Output &To A: Drive": copy a file chosen in the user folder to A:.
void mnuKV_OutputToA_Click(Context& ctx);

} // namespace kv
