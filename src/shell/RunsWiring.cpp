#include "shell/Wiring.h"

namespace kv {

void wireRunCommands(frmMain&, Context&)
{
}

} // namespace kv
