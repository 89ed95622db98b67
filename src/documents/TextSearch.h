#pragma once

#include <QString>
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

} // namespace kv
