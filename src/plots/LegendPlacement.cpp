/*
 * Finds where a legend hides the least of a plot by dividing the plot's area into square cells and
 * marking every cell the curves pass through. A Coverage is built for the area, then fed points
 * and polylines in pixel coordinates, and only then asked how many marked cells fall inside a
 * rectangle. placedRect turns an alignment into the legend's rectangle. leastHiddenPlace asks the
 * Coverage about each of six candidate rectangles and keeps the one with the fewest marked cells.
 */
#include "LegendPlacement.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv::plots {

// Members are set in declaration order, so the column and row counts use the cell size after it is
// raised to at least 1. The extra column and row cover the area's far edge: a width of 100 with
// cells of 4 gives 26 columns. Each count is at least 1, even for an empty area.
Coverage::Coverage(const QRect& area, int cell)
    : m_area(area), m_cell(std::max(cell, 1)), m_columns(std::max(1, area.width() / m_cell + 1)),
      m_rows(std::max(1, area.height() / m_cell + 1)), m_cells(std::size_t(m_columns) * std::size_t(m_rows), 0)
{
}

void Coverage::mark(double x, double y)
{
    // floor rather than truncation, so a point just left of or above the area gets -1 and is
    // dropped instead of landing in cell 0.
    const double cx = std::floor((x - m_area.left()) / m_cell);
    const double cy = std::floor((y - m_area.top()) / m_cell);
    // The check is done on doubles before any cast, so a point far outside cannot overflow the
    // index.
    if (cx < 0 || cy < 0 || cx >= m_columns || cy >= m_rows)
        return;
    m_cells[std::size_t(cy) * std::size_t(m_columns) + std::size_t(cx)] = 1;
}

void Coverage::addPoint(const QPointF& p)
{
    mark(p.x(), p.y());
}

void Coverage::addPolyline(const QPointF* points, qsizetype count)
{
    // A segment is tested against the area grown by one pixel, so a segment running exactly along
    // an edge still counts.
    const QRectF bounds = QRectF(m_area).adjusted(-1, -1, 1, 1);
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF a = points[i];
        // The first point has no segment before it, so it is marked on its own; a single point
        // needs nothing more.
        if (i == 0 || count == 1) {
            mark(a.x(), a.y());
            if (count == 1)
                return;
            continue;
        }
        const QPointF b = points[i - 1];
        // A segment wholly beyond one side crosses nothing here.
        if ((a.x() < bounds.left() && b.x() < bounds.left()) || (a.x() > bounds.right() && b.x() > bounds.right())
            || (a.y() < bounds.top() && b.y() < bounds.top()) || (a.y() > bounds.bottom() && b.y() > bounds.bottom()))
            continue;
        const double length = std::hypot(a.x() - b.x(), a.y() - b.y());
        // Samples lie at most half a cell apart, so a cell a segment crosses is not skipped. A
        // length of 10 with cells of 4 gives 6 steps and 7 samples. The cap of 1e5 limits the work
        // for a segment from a far off-screen point.
        const int steps = int(std::min(length / (m_cell / 2.0), 1e5)) + 1;
        for (int s = 0; s <= steps; ++s) {
            const double t = double(s) / steps;
            mark(b.x() + t * (a.x() - b.x()), b.y() + t * (a.y() - b.y()));
        }
    }
}

int Coverage::countIn(const QRectF& rect) const
{
    // Cell indices are clamped to the grid. A rectangle wholly outside the grid gives a start past
    // the end, so the loops do not run and the count is 0.
    const int x0 = std::max(0, int(std::floor((rect.left() - m_area.left()) / m_cell)));
    const int y0 = std::max(0, int(std::floor((rect.top() - m_area.top()) / m_cell)));
    const int x1 = std::min(m_columns - 1, int(std::floor((rect.right() - m_area.left()) / m_cell)));
    const int y1 = std::min(m_rows - 1, int(std::floor((rect.bottom() - m_area.top()) / m_cell)));
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += m_cells[std::size_t(y) * std::size_t(m_columns) + std::size_t(x)];
    return n;
}

// A horizontal place is right, centre or left, the default. A vertical place is bottom or top,
// since anything without AlignBottom goes to the top. The area's right() + 1 is its exclusive
// edge: for left 0, width 200, margin 5 and a legend 50 wide, x = 145. The centred place ignores
// the margin.
QRectF placedRect(const QRect& area, const QSizeF& legend, Qt::Alignment place, int margin)
{
    double x = area.left() + margin;
    if (place & Qt::AlignRight)
        x = area.right() + 1 - margin - legend.width();
    else if (place & Qt::AlignHCenter)
        x = area.left() + (area.width() - legend.width()) / 2;
    double y = area.top() + margin;
    if (place & Qt::AlignBottom)
        y = area.bottom() + 1 - margin - legend.height();
    return QRectF(QPointF(x, y), legend);
}

Qt::Alignment leastHiddenPlace(const Coverage& coverage, const QRect& area, const QSizeF& legend, int margin)
{
    const Qt::Alignment places[] = {Qt::AlignTop | Qt::AlignRight,     Qt::AlignTop | Qt::AlignLeft,
                                    Qt::AlignBottom | Qt::AlignRight,  Qt::AlignBottom | Qt::AlignLeft,
                                    Qt::AlignTop | Qt::AlignHCenter,   Qt::AlignBottom | Qt::AlignHCenter};
    Qt::Alignment best = places[0];
    int fewest = INT_MAX;
    for (const Qt::Alignment place : places) {
        const int hidden = coverage.countIn(placedRect(area, legend, place, margin));
        // Strict less-than keeps the earlier place on a tie, so the array's order decides ties.
        if (hidden < fewest) {
            fewest = hidden;
            best = place;
        }
    }
    return best;
}

} // namespace kv::plots
