#include "shell/StartWarmUp.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <fontconfig/fontconfig.h>

#include <clocale>
#include <system_error>

namespace kv {

namespace {

StartWarmUp* current = nullptr;

template <typename Work>
std::thread startThread(Work work)
{
    try {
        return std::thread(std::move(work));
    } catch (const std::system_error&) {
        // No thread to spare: Qt does the work itself when it first needs it.
        return {};
    }
}

void join(std::thread& thread)
{
    if (thread.joinable())
        thread.join();
}

} // namespace

StartWarmUp::StartWarmUp()
{
    // The configuration's numbers are parsed by the locale: take the locale now, as the
    // application object would, rather than while the other thread reads.
    std::setlocale(LC_ALL, "");
    m_fonts = startThread([go = m_go.get_future()]() mutable {
        FcInit();
        // Qt's font list needs the display's font database, made as the application object
        // connects to the display.
        if (go.get())
            QFontDatabase::families();
    });
    if (!m_fonts.joinable())
        m_told = true;
    current = this;
    // Called by the application object once it has connected to the display, before it
    // makes its style, palettes and the rest.
    qAddPreRoutine(&StartWarmUp::displayConnected);
}

StartWarmUp::~StartWarmUp()
{
    goOn(false);
    wait();
    current = nullptr;
}

void StartWarmUp::displayConnected()
{
    if (current)
        current->goOn(true);
}

void StartWarmUp::goOn(bool withQt)
{
    if (m_told)
        return;
    m_told = true;
    m_go.set_value(withQt);
    if (!withQt)
        return;
    m_images = startThread([] {
        // Qt asks every image plugin whether it reads the first icon's format, loading them
        // all (and the libraries they need); asked here first, they are loaded on this core.
        QBuffer nothing;
        QImageReader(&nothing, "png").canRead();
    });
}

void StartWarmUp::wait()
{
    join(m_fonts);
    join(m_images);
}

void StartWarmUp::applicationMade()
{
    goOn(true);
    join(m_fonts);
}

} // namespace kv
