#pragma once

#include <functional>

namespace kv {

class FileSystem;
class RegistryStore;
class SettingsStore;
class ProcessService;
class SystemInfo;
class DialogService;
struct AppState;
class MainWindowPort;
class RunPort;

// The services every command works with. Nothing reaches for a global.
struct Context
{
    FileSystem& fs;
    RegistryStore& registry;
    SettingsStore& settings;
    ProcessService& processes;
    SystemInfo& system;
    DialogService& dialogs;
    AppState& state;
    // Set by the main window once it exists.
    MainWindowPort* main = nullptr;
    // Set once the run commands exist.
    RunPort* runs = nullptr;
    // Closes the main window, which ends the program (after an unexpected error).
    std::function<void()> closeMainWindow;
};

} // namespace kv
