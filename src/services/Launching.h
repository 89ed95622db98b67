#pragma once

#include <QString>

#include "platform/Processes.h"

namespace kv {

struct Context;

// GetWindowsVer's text ("4.10") in hundredths (410), so versions compare exactly.
int windowsVersionHundredths(const QString& version);

// Starts an outside program without waiting. One that cannot be started is named in the
// main window's status bar rather than in a box; false then.
bool startProgram(Context& ctx, const QString& commandLine, WindowState state);
// ShellExecute of a file or web address; one the desktop cannot open is named in the
// status bar the same way. False then.
bool shellExecuteReported(Context& ctx, const QString& operation, const QString& target, WindowState state);

// Whether the plot viewer of the installation paths is there (the lookup folds "..").
bool plotViewerExists(Context& ctx);
// The same, and when it is not, the warning "Plots.exe file not found." that View Old Plots
// gives. False then.
bool plotViewerThere(Context& ctx);
// The viewer's command line on one argument: viewer, one blank, argument (each as
// one word of the command line, see CommandLineWord).
QString plotViewerCommand(Context& ctx, const QString& argument);

} // namespace kv
