#pragma once

#include <memory>
#include <qcustomplot.h>
#include <vector>

#include "CurveStyle.h"
#include "PltReader.h"

namespace kv::plots {

// Values beyond this are not drawn but marked at the plot's edge: an axis cannot hold a
// range much wider, and a curve that blows up must not flatten the others.
constexpr double DrawableLimit = 1e245;

inline bool drawable(double v)
{
    return v >= -DrawableLimit && v <= DrawableLimit; // false for NaN and infinities too
}

// Where one axis puts a coordinate on screen: linear or logarithmic, as the axis is now.
class AxisMap
{
public:
    explicit AxisMap(const QCPAxis& axis);
    // NaN where the axis cannot show the value (not positive on a logarithmic axis).
    double toPixel(double coord) const
    {
        if (m_log)
            return coord > 0 ? m_offset + m_scale * std::log10(coord) : std::numeric_limits<double>::quiet_NaN();
        return m_offset + m_scale * coord;
    }

private:
    bool m_log = false;
    double m_offset = 0;
    double m_scale = 1;
};

// One drawn stretch of a curve, in pixels, with the row each point came from.
struct PixelRun
{
    QVector<QPointF> points;
    std::vector<qsizetype> rows;
};

// Runs of points as they will be drawn: segments outside clip are left out or cut at its
// edge (so no coordinate is ever far off screen), and a point nearer than tolerance
// (in pixels, either way) to the last one kept is dropped unless it ends a run.
class RunBuilder
{
public:
    RunBuilder(const QRectF& clip, double tolerance, std::vector<PixelRun>& out)
        : m_clip(clip), m_tolerance(tolerance), m_out(out)
    {
    }
    void point(QPointF p, qsizetype row);
    void gap();

private:
    void add(QPointF p, qsizetype row, bool last);
    void endRun();

    QRectF m_clip;
    double m_tolerance;
    std::vector<PixelRun>& m_out;
    bool m_havePrevious = false;
    QPointF m_previous;
    qsizetype m_previousRow = -1;
    PixelRun* m_run = nullptr;
    bool m_pending = false;
    QPointF m_pendingPoint;
    qsizetype m_pendingRow = -1;
};

// How many of a curve's values could not be drawn, by kind.
struct SpecialCounts
{
    qsizetype infinite = 0;
    qsizetype tooLarge = 0; // finite, beyond DrawableLimit
    qsizetype missing = 0;  // NaN

    qsizetype total() const { return infinite + tooLarge + missing; }
};

// One column of a table drawn against another, straight from the table's own memory.
// A function of x is drawn by pixel column (first, lowest, highest and last point of each),
// so a million rows cost a few thousand segments; a path in the plane (x going back and
// forth) is drawn in row order with points closer than half a pixel merged. Values that
// cannot be drawn leave a gap and are marked at the plot's edge: a triangle at the top
// (too large, +inf) or bottom (-inf), a ring on the bottom edge for a missing value.
class CurvePlot : public QCPAbstractPlottable
{
    Q_OBJECT

public:
    CurvePlot(QCPAxis* keyAxis, QCPAxis* valueAxis, std::shared_ptr<const PlotTable> table, int xColumn,
              int yColumn, bool functionOfX);

    void setStyle(const CurveStyle& style, bool dots);
    const CurveStyle& style() const { return m_style; }
    int xColumn() const { return m_x; }
    int yColumn() const { return m_y; }
    bool isFunctionOfX() const { return m_function; }
    const std::vector<double>& xs() const { return m_table->columns[std::size_t(m_x)]; }
    const std::vector<double>& ys() const { return m_table->columns[std::size_t(m_y)]; }

    SpecialCounts specialValues() const { return m_counts; }
    // Rows whose y cannot be drawn (their x can), in row order.
    qsizetype markedRows() const { return qsizetype(m_marks.size()); }

    // The row drawn nearest to a widget position, and its distance in pixels; -1 when none.
    std::pair<qsizetype, double> nearestDrawnRow(const QPointF& pos) const;
    // The pixel polylines as drawn now (for placing the legend where they are not).
    const std::vector<PixelRun>& drawnRuns() const;

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    struct Ranges
    {
        QCPRange range;
        bool found = false;
        void add(double v)
        {
            if (!found) {
                range = QCPRange(v, v);
                found = true;
            } else if (v < range.lower) {
                range.lower = v;
            } else if (v > range.upper) {
                range.upper = v;
            }
        }
    };
    enum class Mark : std::uint8_t { High, Low, Missing };
    struct MarkedRow
    {
        qsizetype row;
        Mark mark;
    };

    void survey();
    void buildRuns() const;
    void drawMarks(QCPPainter* painter) const;
    void drawDots(QCPPainter* painter, const AxisMap& mx, const AxisMap& my) const;
    QPen pen() const;

    std::shared_ptr<const PlotTable> m_table;
    int m_x;
    int m_y;
    bool m_function;
    CurveStyle m_style;
    bool m_dots = false;
    // Finite ranges: all values, and positive ones only (for logarithmic axes).
    Ranges m_xAll, m_xPositive, m_yAll, m_yPositive;
    SpecialCounts m_counts;
    std::vector<MarkedRow> m_marks;

    // The drawing as of the axes it was made for.
    mutable std::vector<PixelRun> m_runs;
    mutable QRect m_runsRect;
    mutable QCPRange m_runsX, m_runsY;
    mutable bool m_runsLogX = false, m_runsLogY = false;
};

} // namespace kv::plots
