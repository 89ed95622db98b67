#include "shell/StartWarmUp.h"

#include <QBuffer>
#include <QImageReader>
#include <fontconfig/fontconfig.h>

#include <clocale>
#include <system_error>

namespace kv {

namespace {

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
    m_fonts = startThread([] { FcInit(); });
}

StartWarmUp::~StartWarmUp()
{
    wait();
}

void StartWarmUp::wait()
{
    join(m_fonts);
    join(m_images);
}

void StartWarmUp::applicationMade()
{
    join(m_fonts);
    m_images = startThread([] {
        // Qt asks every image plugin whether it reads the first icon's format, loading them
        // all (and the libraries they need); asked here first, they are loaded on this core.
        QBuffer nothing;
        QImageReader(&nothing, "png").canRead();
    });
}

} // namespace kv
