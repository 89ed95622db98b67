#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <qcustomplot.h>

namespace kv::plots {

// How one curve is drawn. Eight colours first; then the same colours dashed, dotted and
// dash-dotted; then all of those again with markers, so no two of the first 160 curves
// look alike.
struct CurveStyle
{
    QColor colour;
    Qt::PenStyle line = Qt::SolidLine;
    QCPScatterStyle::ScatterShape marker = QCPScatterStyle::ssNone;

    bool operator==(const CurveStyle&) const = default;
};

// The palette's size: colours before the line styles change.
constexpr int PaletteSize = 8;

// The style of the curve at index (0-based) in a plot of one file.
CurveStyle curveStyle(int index);

// The style of a curve in an overlay: the colour by its column, the line by its file or run,
// so a column keeps its colour across runs and each run keeps its line.
CurveStyle overlayStyle(int column, int source);

// A colour a program named ("Red", "dark green", "#ff8000"); nullopt for a name we do not know.
std::optional<QColor> colourNamed(const QString& name);

} // namespace kv::plots
