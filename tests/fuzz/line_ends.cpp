// The document loader's line splitting and decoding: no CR is left alone, the text
// between the line ends is the file's text decoded, the pieces fed to the control make
// the same text as one piece, and the size counted beforehand is the size made.
#include <cstdint>
#include <cstdlib>

#include "documents/CodeText.h"
#include "platform/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray out = kv::codetext::decode(bytes);
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == '\r' && (i + 1 >= out.size() || out.at(i + 1) != '\n'))
            std::abort();
    }
    if (kv::codetext::decodedSize(bytes) != out.size())
        std::abort();

    QByteArray pieces;
    kv::codetext::decode(bytes, [&pieces](QByteArrayView piece) { pieces.append(piece); }, 7);
    if (pieces != out)
        std::abort();

    QByteArray kept = bytes;
    kept.replace('\r', "").replace('\n', "");
    QByteArray back = out;
    back.replace('\r', "").replace('\n', "");
    if (kv::cp1252::decode(kept).toUtf8() != back)
        std::abort();
    return 0;
}
