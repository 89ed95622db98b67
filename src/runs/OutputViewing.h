#pragma once

namespace kv {

struct Context;

// "View &Last Output ...": the user folder's ~kv-out.txt through the shell's "open".
void mnuKV_Output_Click(Context& ctx);

// "View Old Plots ...": the plot viewer beside the program folder, on the stored answers.
void mnuKV_Plots_Click(Context& ctx);

} // namespace kv
