/*
 * Picks a curve's colour, dash pattern and marker from fixed tables by index, either by the
 * curve's position or by column and source for overlays, and turns a colour name into a QColor.
 */
#include "CurveStyle.h"

#include <array>

namespace kv::plots {

namespace {

const std::array<QColor, PaletteSize>& palette()
{
    static const std::array<QColor, PaletteSize> colours{
        QColor(0, 92, 184),  QColor(204, 37, 41), QColor(34, 139, 34),  QColor(148, 0, 160),
        QColor(230, 126, 0), QColor(0, 150, 160), QColor(120, 80, 40), QColor(90, 90, 90)};
    return colours;
}

constexpr std::array<Qt::PenStyle, 4> Lines{Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};

constexpr std::array<QCPScatterStyle::ScatterShape, 5> Markers{
    QCPScatterStyle::ssNone, QCPScatterStyle::ssCircle, QCPScatterStyle::ssSquare, QCPScatterStyle::ssTriangle,
    QCPScatterStyle::ssDiamond};

} // namespace

CurveStyle curveStyle(int index)
{
    const int n = std::max(index, 0);
    const int lineCycle = PaletteSize * int(Lines.size());
    return {palette()[std::size_t(n % PaletteSize)], Lines[std::size_t((n / PaletteSize) % int(Lines.size()))],
            Markers[std::size_t((n / lineCycle) % int(Markers.size()))]};
}

CurveStyle overlayStyle(int column, int source)
{
    // The source alone picks the line, cycling through 4, and then the marker, which changes every
    // 4 sources.
    return {palette()[std::size_t(std::max(column, 0) % PaletteSize)],
            Lines[std::size_t(std::max(source, 0) % int(Lines.size()))],
            Markers[std::size_t((std::max(source, 0) / int(Lines.size())) % int(Markers.size()))]};
}

std::optional<QColor> colourNamed(const QString& name)
{
    // Example: "Dark Grey" becomes "darkgray" before lookup; a name Qt cannot parse gives an
    // invalid colour and so nullopt.
    QString key = name.trimmed().toLower();
    key.remove(QLatin1Char(' '));
    key.replace(QLatin1String("grey"), QLatin1String("gray"));
    const QColor colour = QColor::fromString(key);
    if (!colour.isValid())
        return std::nullopt;
    return colour;
}

} // namespace kv::plots
