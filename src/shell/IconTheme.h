#pragma once

#include <QString>

namespace kv {

// The icon theme the toolbar and document windows draw from. Outside a desktop session
// Qt names only "hicolor", the base every theme inherits, and its index runs to
// thousands of lines that are read before the first icon is found. There the fallback
// theme (which inherits hicolor itself) becomes the theme: the same icons, without
// reading hicolor's index unless an icon is missing from the fallback. A desktop's own
// theme is left as it is, as is hicolor when the fallback is not installed.
void chooseIconTheme(const QString& fallbackTheme);

} // namespace kv
