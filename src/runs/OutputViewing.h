#pragma once

#include <QString>

namespace kv {

struct Context;

// "View &Last Output ...": the user folder's ~kv-out.txt through the shell's "open".
void mnuKV_Output_Click(Context& ctx);

// "View Old Plots ...": the plot viewer beside the program folder, on the stored answers.
void mnuKV_Plots_Click(Context& ctx);

// Opens the plot viewer on one plot file (DOS path) that a run left, handed over to the
// viewer as a stored answer's plot is.
void viewPlotFile(Context& ctx, const QString& plotFile);

} // namespace kv
