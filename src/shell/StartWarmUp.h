#pragma once

#include <thread>

namespace kv {

// Work Qt does on the main thread before the first window, done ahead on a second core.
// Both are done once per process and shared, so the main thread finds them done:
// - the system's font configuration (dozens of XML files and the cache index), read when
//   the first widget measures a text; read here while Qt connects to the display;
// - the image plugins, each loaded before the first icon is read.
class StartWarmUp
{
public:
    StartWarmUp();
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp&) = delete;
    StartWarmUp& operator=(const StartWarmUp&) = delete;

    // Called once the application object exists and before any widget: waits for the
    // font configuration (two threads would each read it whole) and starts loading the
    // image plugins.
    void applicationMade();
    // Waits for all of it; called before the application object goes.
    void wait();

private:
    std::thread m_fonts;
    std::thread m_images;
};

} // namespace kv
