#pragma once

#include <future>
#include <thread>

namespace kv {

// Work Qt does on the main thread before the first window, done ahead on a second core.
// Each is done once per process and shared, so the main thread finds it done:
// - the system's font configuration (dozens of XML files and the cache index), read when
//   the first widget measures a text; read here while Qt connects to the display;
// - Qt's list of the installed fonts, made here once the display is connected, while the
//   application object finishes;
// - the image plugins, each loaded before the first icon is read.
// One object, made before the application object.
class StartWarmUp
{
public:
    StartWarmUp();
    ~StartWarmUp();
    StartWarmUp(const StartWarmUp&) = delete;
    StartWarmUp& operator=(const StartWarmUp&) = delete;

    // Called once the application object exists and before any widget: waits for the font
    // work, so that two threads never read the configuration at once (each would read it whole).
    void applicationMade();
    // Waits for all of it; called before the application object goes.
    void wait();

private:
    static void displayConnected();
    void goOn(bool withQt);

    std::promise<bool> m_go;
    bool m_told = false;
    std::thread m_fonts;
    std::thread m_images;
};

} // namespace kv
