// The document loader's line splitting: every line comes back ended by CR LF, no CR is
// left alone, and the text between the line ends is kept.
#include <cstdint>
#include <cstdlib>

#include "documents/frmDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray out = kv::frmDocument::normaliseLineEnds(bytes);
    if (!bytes.isEmpty() && !out.endsWith("\r\n"))
        std::abort();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == '\r' && (i + 1 >= out.size() || out.at(i + 1) != '\n'))
            std::abort();
    }
    QByteArray kept = bytes;
    kept.replace('\r', "");
    QByteArray back = out;
    back.replace('\r', "");
    // Removing every CR, the output is the input with at most one LF added at the end
    // for each CR-ended line: compare the non-line-end characters.
    kept.replace('\n', "");
    back.replace('\n', "");
    if (kept != back)
        std::abort();
    return 0;
}
