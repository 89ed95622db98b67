#pragma once

#include <optional>

#include "services/AppState.h"

namespace kv {

// The installation paths for a program directory (DOS form) and the value of "bnk-KV".
// nullopt when the layout is not recognised (no "\" from character 4 on, or a tools
// base directory shorter than 4 characters).
std::optional<InstallPaths> computeInstallPaths(const QString& programDir, const QString& solverEnv);

} // namespace kv
