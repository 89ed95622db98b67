// Windows-1252: every byte string survives decode then encode, and encoding never grows
// the text beyond one byte per character.
#include <cstdint>
#include <cstdlib>

#include "platform/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = kv::cp1252::decode(bytes);
    if (text.size() != bytes.size() || kv::cp1252::encode(text) != bytes)
        std::abort();
    // The same bytes read as UTF-16: anything outside the code page becomes one '?' each.
    const QString wide = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    const QByteArray encoded = kv::cp1252::encode(wide);
    if (encoded.size() > wide.size())
        std::abort();
    return 0;
}
