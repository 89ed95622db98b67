/*
 * Always sets the fallback theme, but makes it the active theme only when Qt reports no theme or
 * only hicolor, and some search folder holds the fallback's index.theme.
 */
#include "shell/IconTheme.h"

#include <QFileInfo>
#include <QIcon>
#include <QStringList>

namespace kv {

void chooseIconTheme(const QString& fallbackTheme)
{
    QIcon::setFallbackThemeName(fallbackTheme);
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    for (const QString& dir : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(dir + QLatin1Char('/') + fallbackTheme + QStringLiteral("/index.theme"))) {
            QIcon::setThemeName(fallbackTheme);
            return;
        }
    }
}

} // namespace kv
