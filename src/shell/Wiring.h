#pragma once

class QAction;

namespace kv {

class frmMain;
struct Context;

// Each subsystem's commands onto the main window's menu items and toolbar keys
// (frmMain::setCommand). Called once from frmMain's constructor.
void wireRunCommands(frmMain& main, Context& ctx);
void wireDemoCommands(frmMain& main, Context& ctx);
void wireMailHelpCommands(frmMain& main, Context& ctx);
void wireSweepCommands(frmMain& main, Context& ctx);
// The kept runs: kept as each run starts and ends, listed in the Runs pane (Window menu).
// Called once the run watch exists.
void wireRunHistory(frmMain& main, Context& ctx);
// The Korvane language server's help in the editors: findings as you type, completion,
// the definition of a name (F12) and the Outline pane (Window menu).
void wireLanguageSupport(frmMain& main, Context& ctx);
// A pane's toggle in the Window menu, just after the Output pane's.
void placeAfterOutputPane(frmMain& main, QAction* toggle);

} // namespace kv
