#pragma once

#include <QByteArrayView>
#include <QStringView>

namespace kv::textsearch {

// Works on UTF-8 text in place, as the editor control holds it, so a search over a large
// document copies nothing.

// Byte offset of the first match of needle that starts at or after byte `from`, with no
// case distinction (each character folded on its own), or -1. An empty needle finds nothing.
qsizetype findNoCase(QByteArrayView utf8, QStringView needle, qsizetype from = 0);

// Characters in the first `bytes` bytes of utf8 (code points, as the control counts them).
qsizetype charCount(QByteArrayView utf8, qsizetype bytes);

// Byte offset at which character index `chars` starts; the text's end when beyond it.
qsizetype byteOffset(QByteArrayView utf8, qsizetype chars);

} // namespace kv::textsearch
