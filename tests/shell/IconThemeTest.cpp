/*
 * Builds throwaway icon theme folders on disk and checks that chooseIconTheme, given a fallback
 * name, swaps out the platform's theme only when it is the bare base theme or empty, and only if
 * the fallback is installed. Each case writes a base "hicolor" theme, a "Desk" theme inheriting it
 * and, if asked, the fallback. It then points Qt's search paths at them and reads one pixel of
 * each icon to tell which theme served it. IconThemeGuard saves Qt's process-wide icon settings
 * when built and restores them when destroyed, so it must exist before any setting changes.
 */
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/IconTheme.h"

namespace kv::test {
namespace {

// The icon settings are the application's: each test puts back what it found.
class IconThemeGuard
{
public:
    IconThemeGuard()
        : m_name(QIcon::themeName()), m_fallback(QIcon::fallbackThemeName()), m_paths(QIcon::themeSearchPaths())
    {
    }
    ~IconThemeGuard()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setFallbackThemeName(m_fallback);
        QIcon::setThemeName(m_name);
    }

private:
    QString m_name;
    QString m_fallback;
    QStringList m_paths;
};

// A theme folder with one 16x16 directory and the named icons, each a square of its colour.
void writeTheme(const QString& root, const QString& theme, const QString& inherits,
                const QList<std::pair<QString, QColor>>& icons)
{
    const QString dir = root + QLatin1Char('/') + theme;
    // Qt looks for icons only in directories that the index.theme's Directories key lists, so the
    // folder made here and that key must match.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/16x16/actions")));
    QFile index(dir + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    QByteArray text = "[Icon Theme]\nName=" + theme.toUtf8() + "\nDirectories=16x16/actions\n";
    // The base theme gets no Inherits line, so it has no parent theme.
    if (!inherits.isEmpty())
        text += "Inherits=" + inherits.toUtf8() + "\n";
    text += "\n[16x16/actions]\nSize=16\nType=Fixed\n";
    index.write(text);
    index.close();
    // Each icon is one solid colour, so any single pixel tells which theme supplied it.
    for (const auto& [name, colour] : icons) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(dir + QStringLiteral("/16x16/actions/") + name + QStringLiteral(".png")));
    }
}

QColor drawnColour(const QString& iconName)
{
    const QIcon icon = QIcon::fromTheme(iconName);
    // A null icon yields an invalid QColor, which the fallback-only check expects when no fallback
    // is installed.
    if (icon.isNull())
        return {};
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

struct ThemeCase
{
    const char* name;
    const char* platformTheme; // what the platform named before the choice
    bool fallbackInstalled;
    const char* chosenTheme;
    QColor sharedIconColour; // "shared" is in both the base and the fallback theme
};

class IconThemeChoice : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(IconThemeChoice, TakesTheFallbackOnlyInPlaceOfTheBareBaseTheme)
{
    const ThemeCase& c = GetParam();
    IconThemeGuard guard;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    writeTheme(root.path(), QStringLiteral("hicolor"), QString(),
               {{QStringLiteral("base-only"), Qt::blue}, {QStringLiteral("shared"), Qt::red}});
    writeTheme(root.path(), QStringLiteral("Desk"), QStringLiteral("hicolor"),
               {{QStringLiteral("shared"), Qt::yellow}});
    if (c.fallbackInstalled)
        writeTheme(root.path(), QStringLiteral("Fallback"), QStringLiteral("hicolor"),
                   {{QStringLiteral("fallback-only"), Qt::green}, {QStringLiteral("shared"), Qt::green}});
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(QString::fromLatin1(c.platformTheme));

    // For example, in the "DesktopTheme" case "Desk" is kept, so "shared" is yellow from Desk,
    // while "fallback-only" is still green through the fallback theme name.
    chooseIconTheme(QStringLiteral("Fallback"));

    EXPECT_EQ(QIcon::themeName(), QString::fromLatin1(c.chosenTheme));
    EXPECT_EQ(QIcon::fallbackThemeName(), QStringLiteral("Fallback"));
    // Whatever the choice, an icon of the base theme is still found, and so is one that
    // only the fallback has.
    EXPECT_EQ(drawnColour(QStringLiteral("base-only")), QColor(Qt::blue));
    EXPECT_EQ(drawnColour(QStringLiteral("fallback-only")), c.fallbackInstalled ? QColor(Qt::green) : QColor());
    EXPECT_EQ(drawnColour(QStringLiteral("shared")), c.sharedIconColour);
}

// The lambda names each instance after its ThemeCase::name.
INSTANTIATE_TEST_SUITE_P(
    Platforms, IconThemeChoice,
    ::testing::Values(ThemeCase{"NoDesktopTheme", "hicolor", true, "Fallback", QColor(Qt::green)},
                      ThemeCase{"NoThemeNamed", "", true, "Fallback", QColor(Qt::green)},
                      ThemeCase{"DesktopTheme", "Desk", true, "Desk", QColor(Qt::yellow)},
                      ThemeCase{"FallbackNotInstalled", "hicolor", false, "hicolor", QColor(Qt::red)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::test
