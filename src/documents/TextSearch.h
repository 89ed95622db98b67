#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace kv {

// The document's find operation, on character indexes: no case distinction, no
// whole-word rule. With a start index the search runs from there to the end of the text;
// without one it runs inside the selection when text is selected, else over the whole
// text. Returns the index of the match's first character, or -1. An empty search text is
// never found.
struct TextRange
{
    int start = 0;
    int length = 0;
};

int findInText(const QString& text, const QString& what, std::optional<int> startIndex, TextRange selection);

// The same on UTF-8 text in place, as the editor control holds it, so a search over a
// large document copies nothing. Characters are code points, as the control counts them.
int findInUtf8(QByteArrayView utf8, const QString& what, std::optional<int> startIndex, TextRange selection);

namespace textsearch {

// Byte offset of the first match of needle that starts at or after byte `from`, with no
// case distinction (each character folded on its own), or -1. An empty needle finds nothing.
qsizetype findNoCase(QByteArrayView utf8, QStringView needle, qsizetype from = 0);

// Characters in the first `bytes` bytes of utf8.
qsizetype charCount(QByteArrayView utf8, qsizetype bytes);

// Byte offset at which character index `chars` starts; the text's end when beyond it.
qsizetype byteOffset(QByteArrayView utf8, qsizetype chars);

} // namespace textsearch

} // namespace kv
