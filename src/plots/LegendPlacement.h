#pragma once

#include <QPolygonF>
#include <QRect>
#include <QSizeF>
#include <vector>

namespace kv::plots {

// Which parts of a plot's area the curves cross, in cells of a few pixels.
class Coverage
{
public:
    explicit Coverage(const QRect& area, int cell = 4);

    // Marks every cell the line through these points crosses.
    void addPolyline(const QPointF* points, qsizetype count);
    void addPoint(const QPointF& p);
    // Cells crossed within the rectangle.
    int countIn(const QRectF& rect) const;

private:
    void mark(double x, double y);

    QRect m_area;
    int m_cell;
    int m_columns;
    int m_rows;
    std::vector<std::uint8_t> m_cells;
};

// The place for a legend of this size inside the area that hides the fewest crossed cells:
// one of the four corners or the middle of the top or bottom edge, margin pixels in from the
// edges. The top right wins a tie, then the top left, the bottom right, the bottom left.
Qt::Alignment leastHiddenPlace(const Coverage& coverage, const QRect& area, const QSizeF& legend, int margin);

// The rectangle a legend of this size takes at a place.
QRectF placedRect(const QRect& area, const QSizeF& legend, Qt::Alignment place, int margin);

} // namespace kv::plots
