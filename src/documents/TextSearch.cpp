/*
 * Finds a search text without regard to case, from a start index, inside the selection, or over
 * the whole text, and returns the match's first character index or -1.
 */
#include "documents/TextSearch.h"

namespace kv {

int findInText(const QString& text, const QString& what, std::optional<int> startIndex, TextRange selection)
{
    if (what.isEmpty())
        return -1;
    qsizetype from = 0;
    qsizetype to = text.size();
    if (startIndex) {
        from = qMax(0, *startIndex);
    } else if (selection.length > 0) {
        from = qBound(qsizetype(0), qsizetype(selection.start), text.size());
        to = qMin(text.size(), from + qsizetype(selection.length));
    }
    if (from + what.size() > to)
        return -1;
    // Cutting the view at to keeps a match inside the selection: with start 2 and length 3, to is
    // 5, so "abc" at index 4 is not found.
    const qsizetype found = QStringView(text).mid(0, to).indexOf(what, from, Qt::CaseInsensitive);
    return found < 0 ? -1 : static_cast<int>(found);
}

} // namespace kv
