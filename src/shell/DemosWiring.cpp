#include "shell/Wiring.h"

namespace kv {

void wireDemoCommands(frmMain&, Context&)
{
}

} // namespace kv
