/*
 * Turns two columns of a shared table into pixel polylines for a QCustomPlot plottable, and paints
 * them with dots or spaced markers and with marks for values that cannot be drawn. The
 * constructor's survey pass counts undrawable y values, records their rows and gathers the ranges
 * used for autoscaling. drawnRuns caches runs keyed by the axis rectangle, ranges and scale types,
 * and rebuilds them through buildRuns, which feeds points or gaps into a RunBuilder that clips
 * segments and merges near points. draw, nearestDrawnRow and the markers in drawDots all read
 * those cached runs, so drawnRuns must run before m_runs is read. AxisMap snapshots an axis's
 * mapping, so each point costs one multiply-add.
 */
#include "CurvePlot.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv::plots {

namespace {

// Cuts the segment a-b to the rectangle (Liang and Barsky); false when none of it is inside.
bool clipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // t0 and t1 bound the part of a-b that lies inside, as fractions of its length from a; each
    // edge test can only narrow them.
    double t0 = 0, t1 = 1;
    const auto edge = [&](double p, double q) {
        // p is zero when the segment runs parallel to this edge: it is then wholly inside or
        // wholly outside that edge, as the sign of q says.
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        // With p below zero the segment enters across this edge at t, so t raises t0; with p above
        // zero it leaves, so t lowers t1. When the interval closes up, no part is inside.
        if (p < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    // The four calls test left, right, top and bottom. Example: a=(-10,5) and b=(10,5) against x
    // from 0 to 20 give t0=0.5 from the left edge and leave t1=1, so a moves to (0,5).
    if (!edge(-dx, a.x() - r.left()) || !edge(dx, r.right() - a.x()) || !edge(-dy, a.y() - r.top())
        || !edge(dy, r.bottom() - a.y()))
        return false;
    // a is copied first because b is computed from the segment's original start.
    const QPointF from = a;
    a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    return true;
}

// Far enough beyond the axis rectangle that no cut end is ever seen, near enough that the
// painter never meets a coordinate it cannot hold.
QRectF drawingClip(const QRect& axisRect)
{
    return QRectF(axisRect).adjusted(-2000, -2000, 2000, 2000);
}

} // namespace

AxisMap::AxisMap(const QCPAxis& axis)
{
    const QCPRange range = axis.range();
    m_log = axis.scaleType() == QCPAxis::stLogarithmic;
    // Fits pixel = offset + scale·c through the two range ends, with c the log10 of the value on a
    // logarithmic axis. Example: a linear range 0 to 10 on pixels 50 to 550 gives scale 50 and
    // offset 50. A zero-width range gives scale 0, so every value maps to the lower end's pixel.
    const double p0 = axis.coordToPixel(range.lower);
    const double p1 = axis.coordToPixel(range.upper);
    const double c0 = m_log ? std::log10(range.lower) : range.lower;
    const double c1 = m_log ? std::log10(range.upper) : range.upper;
    m_scale = c1 != c0 ? (p1 - p0) / (c1 - c0) : 0;
    m_offset = p0 - m_scale * c0;
}

void RunBuilder::point(QPointF p, qsizetype row)
{
    // The first point after construction or after a gap starts a run only if it is inside; a point
    // outside still becomes the previous point, so the next segment can be cut into the clip.
    if (!m_havePrevious) {
        m_havePrevious = true;
        m_previous = p;
        m_previousRow = row;
        if (m_clip.contains(p))
            add(p, row, false);
        return;
    }
    const bool previousInside = m_clip.contains(m_previous);
    const bool inside = m_clip.contains(p);
    // Both ends inside: the point joins the current run, subject to merging in add.
    if (previousInside && inside) {
        add(p, row, false);
    } else {
        QPointF a = m_previous, b = p;
        // No part of the segment is inside: the run is broken here, and the next point starts a
        // fresh run if it comes back in.
        if (!clipSegment(a, b, m_clip)) {
            endRun();
        } else {
            // Entering from outside: a new run starts at the edge point a, credited to the
            // previous row.
            if (!previousInside) {
                endRun();
                add(a, m_previousRow, false);
            }
            // The end point is passed as last when it is the exit point on the clip edge, so it is
            // never merged away; the run then ends, so the outside stretch is not joined up.
            add(b, row, !inside);
            if (!inside)
                endRun();
        }
    }
    // Updated on every branch, so the next segment always starts at the true, uncut previous
    // point.
    m_previous = p;
    m_previousRow = row;
}

void RunBuilder::gap()
{
    endRun();
    m_havePrevious = false;
}

void RunBuilder::add(QPointF p, qsizetype row, bool last)
{
    // Runs are opened on the first point kept after endRun. m_run only ever points at
    // m_out.back(), because a new element is added only while m_run is null.
    if (!m_run) {
        m_out.emplace_back();
        m_run = &m_out.back();
    } else if (!last && !m_run->points.isEmpty()) {
        const QPointF d = p - m_run->points.constLast();
        // A point within tolerance of the last kept one, in both x and y, is held as pending
        // instead, and a later pending point replaces it. With tolerance 0 the strict test never
        // holds, so nothing is merged.
        if (std::abs(d.x()) < m_tolerance && std::abs(d.y()) < m_tolerance) {
            m_pending = true;
            m_pendingPoint = p;
            m_pendingRow = row;
            return;
        }
    }
    // A point far enough away discards any pending one, so of a stretch of merged points only the
    // last one before a run ends survives, through endRun.
    m_pending = false;
    m_run->points.append(p);
    m_run->rows.push_back(row);
}

void RunBuilder::endRun()
{
    // The held point is appended so that a run still ends at its last real row. Clearing m_run
    // makes the next add open a new PixelRun.
    if (m_run && m_pending) {
        m_run->points.append(m_pendingPoint);
        m_run->rows.push_back(m_pendingRow);
    }
    m_pending = false;
    m_run = nullptr;
}

CurvePlot::CurvePlot(QCPAxis* keyAxis, QCPAxis* valueAxis, std::shared_ptr<const PlotTable> table, int xColumn,
                     int yColumn, bool functionOfX)
    : QCPAbstractPlottable(keyAxis, valueAxis), m_table(std::move(table)), m_x(xColumn), m_y(yColumn),
      m_function(functionOfX)
{
    // Counts, marks and ranges are gathered once, here.
    survey();
}

void CurvePlot::survey()
{
    const auto& xs = this->xs();
    const auto& ys = this->ys();
    // ys is read at every index of xs, so the y column must be at least as long as the x column.
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        const double y = ys[i];
        const bool xOk = drawable(x);
        if (xOk) {
            // The x ranges take every drawable x, even when its y cannot be drawn, so autoscaling
            // keeps room for the marks placed at that x.
            m_xAll.add(x);
            if (x > 0)
                m_xPositive.add(x);
        }
        if (drawable(y)) {
            if (xOk) {
                // A y counts towards the ranges only when its whole row is drawn, that is when x
                // is drawable too.
                m_yAll.add(y);
                if (y > 0)
                    m_yPositive.add(y);
            }
            continue;
        }
        // An undrawable y is counted by kind: NaN as missing, ±inf as infinite, and other values
        // beyond the limit as too large. All but NaN are marked High when positive and Low
        // otherwise, so -1e300 gives a Low mark.
        Mark mark = Mark::Missing;
        if (std::isnan(y)) {
            ++m_counts.missing;
        } else {
            ++(std::isinf(y) ? m_counts.infinite : m_counts.tooLarge);
            mark = y > 0 ? Mark::High : Mark::Low;
        }
        // A row gets a mark only when its x can be placed. Marks are pushed in row order, which
        // the binary search in drawMarks relies on.
        if (xOk)
            m_marks.push_back({qsizetype(i), mark});
    }
}

void CurvePlot::setStyle(const CurveStyle& style, bool dots)
{
    m_style = style;
    m_dots = dots;
    // Wide or smoothed lines cost far more per segment; long runs are drawn thin and plain.
    const bool large = xs().size() > 20000;
    // Example: a 30000-row curve gets a 1-pixel pen without antialiasing; a curve of 20000 rows or
    // fewer gets 1.5 pixels, antialiased.
    QPen p(style.colour, large ? 1.0 : 1.5, style.line);
    setPen(p);
    setAntialiased(!large);
}

QPen CurvePlot::pen() const
{
    return mPen;
}

QCPRange CurvePlot::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const
{
    // A positive sign domain gets the positive-only range, for a logarithmic axis; any other
    // domain gets the range of all drawable values.
    const Ranges& r = inSignDomain == QCP::sdPositive ? m_xPositive : m_xAll;
    foundRange = r.found;
    return r.range;
}

QCPRange CurvePlot::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain, const QCPRange&) const
{
    const Ranges& r = inSignDomain == QCP::sdPositive ? m_yPositive : m_yAll;
    foundRange = r.found;
    return r.range;
}

const std::vector<PixelRun>& CurvePlot::drawnRuns() const
{
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    // Without both axes there is nothing to map, so the cache is emptied.
    if (!keyAxis || !valueAxis) {
        m_runs.clear();
        return m_runs;
    }
    const bool logX = keyAxis->scaleType() == QCPAxis::stLogarithmic;
    const bool logY = valueAxis->scaleType() == QCPAxis::stLogarithmic;
    // Runs are rebuilt only when the axis rectangle, either range or either scale type has changed
    // since the last build. A null cached rectangle also forces a build, which covers the first
    // call, since a default QRect is null.
    if (m_runsRect != keyAxis->axisRect()->rect() || m_runsX != keyAxis->range() || m_runsY != valueAxis->range()
        || m_runsLogX != logX || m_runsLogY != logY || m_runsRect.isNull()) {
        buildRuns();
        // The key is stored after building, so an unchanged view on the next call reuses m_runs.
        m_runsRect = keyAxis->axisRect()->rect();
        m_runsX = keyAxis->range();
        m_runsY = valueAxis->range();
        m_runsLogX = logX;
        m_runsLogY = logY;
    }
    return m_runs;
}

void CurvePlot::buildRuns() const
{
    m_runs.clear();
    const AxisMap mx(*mKeyAxis);
    const AxisMap my(*mValueAxis);
    const auto& xs = this->xs();
    const auto& ys = this->ys();
    const qsizetype n = qsizetype(xs.size());
    // Segments are cut to the axis rectangle widened by 2000 pixels on each side.
    const QRectF clip = drawingClip(mKeyAxis->axisRect()->rect());

    // A path in the plane: every row is taken in order, and the builder merges points within half
    // a pixel.
    if (!m_function) {
        RunBuilder runs(clip, 0.5, m_runs);
        for (qsizetype i = 0; i < n; ++i) {
            const double x = xs[std::size_t(i)], y = ys[std::size_t(i)];
            const QPointF p(mx.toPixel(x), my.toPixel(y));
            // A row that cannot be drawn, or whose pixel is NaN because a logarithmic axis cannot
            // show it, breaks the line.
            if (!drawable(x) || !drawable(y) || std::isnan(p.x()) || std::isnan(p.y()))
                runs.gap();
            else
                runs.point(p, i);
        }
        // The closing gap appends any pending point to the last run.
        runs.gap();
        return;
    }

    // Only the rows in view, and one either side so lines run on to the edges.
    const QCPRange range = mKeyAxis->range();
    // The binary searches assume xs ascends, as drawing a function of x presumes. Example: xs 0 to
    // 9 and range 2.5 to 5.5 give lower at index 3 and upper at index 6, so rows 2 to 6 are
    // visited.
    const auto lower = std::lower_bound(xs.begin(), xs.end(), range.lower);
    const auto upper = std::upper_bound(lower, xs.end(), range.upper);
    const qsizetype first = std::max<qsizetype>(0, (lower - xs.begin()) - 1);
    const qsizetype last = std::min<qsizetype>(n, (upper - xs.begin()) + 1);

    // Tolerance 0 turns merging off, because the column reduction below already keeps at most four
    // points for each pixel column.
    RunBuilder runs(clip, 0, m_runs);
    // Holds one pixel column's first and last points and its extremes on screen; index INT_MIN and
    // rows of -1 mean no column is open.
    struct Column
    {
        int index = INT_MIN;
        QPointF first, low, high, last;
        qsizetype firstRow = -1, lowRow = -1, highRow = -1, lastRow = -1;
    } column;
    const auto flush = [&] {
        if (column.firstRow < 0)
            return;
        // Sorting by row keeps the line in data order. A row that plays several of the four roles
        // (a lone point plays all four) is fed once, since equal rows end up next to each other.
        std::pair<qsizetype, QPointF> points[4] = {{column.firstRow, column.first},
                                                   {column.lowRow, column.low},
                                                   {column.highRow, column.high},
                                                   {column.lastRow, column.last}};
        std::sort(std::begin(points), std::end(points),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        qsizetype previous = -1;
        for (const auto& [row, p] : points) {
            if (row != previous)
                runs.point(p, row);
            previous = row;
        }
        // Reset, so a second flush with nothing new does nothing.
        column = Column{};
    };
    for (qsizetype i = first; i < last; ++i) {
        const double x = xs[std::size_t(i)], y = ys[std::size_t(i)];
        const QPointF p(mx.toPixel(x), my.toPixel(y));
        if (!drawable(x) || !drawable(y) || std::isnan(p.x()) || std::isnan(p.y())) {
            flush();
            runs.gap();
            continue;
        }
        // The pixel x is clamped before conversion so that far-off points cannot overflow int. All
        // such points share one column, and the clamp keeps them away from the INT_MIN sentinel.
        const int index = p.x() < INT_MIN / 2 ? INT_MIN / 2 : p.x() > INT_MAX / 2 ? INT_MAX / 2 : int(std::floor(p.x()));
        if (index != column.index) {
            flush();
            column.index = index;
            column.first = column.low = column.high = p;
            column.firstRow = column.lowRow = column.highRow = i;
        } else if (p.y() > column.low.y()) { // pixels grow downwards
            column.low = p;
            column.lowRow = i;
        } else if (p.y() < column.high.y()) {
            column.high = p;
            column.highRow = i;
        }
        // last is updated for every point, including the one that opened the column.
        column.last = p;
        column.lastRow = i;
    }
    // The last column is flushed, then the gap closes the final run.
    flush();
    runs.gap();
}

void CurvePlot::draw(QCPPainter* painter)
{
    if (!mKeyAxis || !mValueAxis)
        return;
    // drawnRuns is called first, so the m_runs that drawDots walks for its markers match this
    // frame.
    const std::vector<PixelRun>& runs = drawnRuns();
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    for (const PixelRun& run : runs) {
        // A run of one point, left by a lone drawable row between gaps or by a clip corner, is
        // still shown as a point.
        if (run.points.size() >= 2)
            painter->drawPolyline(run.points.constData(), int(run.points.size()));
        else if (run.points.size() == 1)
            painter->drawPoint(run.points.constFirst());
    }
    drawDots(painter, AxisMap(*mKeyAxis), AxisMap(*mValueAxis));
    drawMarks(painter);
}

void CurvePlot::drawDots(QCPPainter* painter, const AxisMap& mx, const AxisMap& my) const
{
    // An 8-pixel margin lets markers whose centre lies just outside the axis rectangle still show
    // in part.
    const QRectF shown = QRectF(mKeyAxis->axisRect()->rect()).adjusted(-8, -8, 8, 8);
    if (m_dots) {
        // Few rows are measured or tabulated points: each is marked.
        const QCPScatterStyle dots(m_style.marker == QCPScatterStyle::ssNone ? QCPScatterStyle::ssCircle
                                                                             : m_style.marker,
                                   m_style.colour, Qt::white, 5);
        dots.applyTo(painter, QPen(m_style.colour, 1.2));
        const auto& xs = this->xs();
        const auto& ys = this->ys();
        // Dots go on every drawable row in view, not only on the points kept in the runs.
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const QPointF p(mx.toPixel(xs[i]), my.toPixel(ys[i]));
            if (drawable(xs[i]) && drawable(ys[i]) && shown.contains(p))
                dots.drawShape(painter, p);
        }
        return;
    }
    if (m_style.marker == QCPScatterStyle::ssNone)
        return;
    // A marker every so often along the line tells apart curves of one colour and line.
    const QCPScatterStyle markers(m_style.marker, m_style.colour, Qt::white, 6);
    markers.applyTo(painter, QPen(m_style.colour, 1.2));
    constexpr double Spacing = 70;
    // Markers are spaced by the length travelled along the drawn polylines, carried over from run
    // to run, and starting at half the spacing puts the first one 35 pixels in. Example: with
    // 10-pixel segments, markers fall on the point at index 4 and then on every seventh point.
    double travelled = Spacing / 2;
    for (const PixelRun& run : m_runs) {
        for (qsizetype i = 1; i < run.points.size(); ++i) {
            const QPointF d = run.points[i] - run.points[i - 1];
            travelled += std::hypot(d.x(), d.y());
            // A point outside shown gets no marker and the distance keeps growing, so the next
            // shown point gets one.
            if (travelled >= Spacing && shown.contains(run.points[i])) {
                markers.drawShape(painter, run.points[i]);
                travelled = 0;
            }
        }
    }
}

void CurvePlot::drawMarks(QCPPainter* painter) const
{
    if (m_marks.empty())
        return;
    const QRect rect = mKeyAxis->axisRect()->rect();
    const AxisMap mx(*mKeyAxis);
    const auto& xs = this->xs();
    auto begin = m_marks.begin();
    auto end = m_marks.end();
    if (m_function) {
        // Rows run with x: only the marks in view are looked at.
        const QCPRange range = mKeyAxis->range();
        // The binary search needs m_marks in row order and xs ascending, which holds for a
        // function of x.
        begin = std::lower_bound(m_marks.begin(), m_marks.end(), range.lower,
                                 [&](const MarkedRow& m, double x) { return xs[std::size_t(m.row)] < x; });
        end = std::upper_bound(begin, m_marks.end(), range.upper,
                               [&](double x, const MarkedRow& m) { return x < xs[std::size_t(m.row)]; });
    }
    // One mark a pixel column and kind is enough.
    std::vector<std::uint8_t> done(std::size_t(rect.width() + 3), 0);
    painter->setAntialiasing(true);
    painter->setPen(QPen(m_style.colour, 1.2));
    for (auto it = begin; it != end; ++it) {
        const double px = mx.toPixel(xs[std::size_t(it->row)]);
        // NaN arises for an x that is not positive on a logarithmic axis; marks more than a pixel
        // outside the rectangle are skipped.
        if (std::isnan(px) || px < rect.left() - 1 || px > rect.right() + 1)
            continue;
        // The slots cover pixel columns from left-1 to right+1, and each bit records one mark
        // kind: 1 for High, 2 for Low, 4 for Missing. Example: with rect.left 50, px 49.4 lands in
        // slot 0.
        const std::size_t column = std::size_t(std::lround(px) - rect.left() + 1);
        const auto bit = std::uint8_t(1u << int(it->mark));
        if (column >= done.size() || (done[column] & bit))
            continue;
        done[column] |= bit;
        switch (it->mark) {
        // Positive overflow: a filled triangle pointing up, with its tip just inside the top edge.
        case Mark::High: {
            const QPointF tip(px, rect.top() + 1);
            const QPointF shape[3] = {tip, tip + QPointF(-4, 8), tip + QPointF(4, 8)};
            painter->setBrush(m_style.colour);
            painter->drawPolygon(shape, 3);
            break;
        }
        // Negative overflow: a filled triangle pointing down from just inside the bottom edge.
        case Mark::Low: {
            const QPointF tip(px, rect.bottom() - 1);
            const QPointF shape[3] = {tip, tip + QPointF(-4, -8), tip + QPointF(4, -8)};
            painter->setBrush(m_style.colour);
            painter->drawPolygon(shape, 3);
            break;
        }
        // Missing value: a white-filled ring of radius 3 just above the bottom edge.
        case Mark::Missing:
            painter->setBrush(Qt::white);
            painter->drawEllipse(QPointF(px, rect.bottom() - 4.5), 3, 3);
            break;
        }
    }
}

std::pair<qsizetype, double> CurvePlot::nearestDrawnRow(const QPointF& pos) const
{
    const std::vector<PixelRun>& runs = drawnRuns();
    // Squared distances are compared throughout, and the square root is taken only for the answer.
    // With no drawn point, the row is -1 and the distance is infinity.
    double best = std::numeric_limits<double>::infinity();
    const PixelRun* bestRun = nullptr;
    qsizetype bestIndex = -1;
    for (const PixelRun& run : runs) {
        for (qsizetype i = 0; i < run.points.size(); ++i) {
            const QPointF d = run.points[i] - pos;
            const double distance = d.x() * d.x() + d.y() * d.y();
            if (distance < best) {
                best = distance;
                bestRun = &run;
                bestIndex = i;
            }
        }
    }
    if (!bestRun)
        return {-1, best};
    // The rows merged into the points either side of the nearest drawn one lie within half a
    // pixel of them: the nearest row is among them.
    qsizetype from = bestRun->rows[std::size_t(bestIndex)];
    // from and to bound, end exclusive, the undrawn rows between the neighbouring drawn points.
    // Example: drawn rows 10, 14 and 20 with 14 nearest scan rows 11 to 19.
    qsizetype to = from + 1;
    if (bestIndex > 0)
        from = std::min(from, bestRun->rows[std::size_t(bestIndex - 1)] + 1);
    if (bestIndex + 1 < bestRun->points.size())
        to = std::max(to, bestRun->rows[std::size_t(bestIndex + 1)]);
    // The rows are mapped with the current axes. A row replaces the drawn point only when it is
    // strictly nearer, and a NaN distance never does.
    const AxisMap mx(*mKeyAxis);
    const AxisMap my(*mValueAxis);
    qsizetype row = bestRun->rows[std::size_t(bestIndex)];
    const auto& xs = this->xs();
    const auto& ys = this->ys();
    for (qsizetype r = std::max<qsizetype>(0, from); r < std::min<qsizetype>(to, qsizetype(xs.size())); ++r) {
        const QPointF d = QPointF(mx.toPixel(xs[std::size_t(r)]), my.toPixel(ys[std::size_t(r)])) - pos;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance < best) {
            best = distance;
            row = r;
        }
    }
    return {row, std::sqrt(best)};
}

void CurvePlot::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    applyDefaultAntialiasingHint(painter);
    painter->setPen(QPen(m_style.colour, 1.5, m_style.line));
    const double y = rect.center().y();
    painter->drawLine(QLineF(rect.left(), y, rect.right(), y));
    // The sample line runs across the icon's middle at the normal pen width. When dots or markers
    // are drawn, a marker (a circle when the style has none) goes in its centre.
    if (m_dots || m_style.marker != QCPScatterStyle::ssNone) {
        const QCPScatterStyle mark(m_style.marker == QCPScatterStyle::ssNone ? QCPScatterStyle::ssCircle
                                                                             : m_style.marker,
                                   m_style.colour, Qt::white, 5);
        mark.applyTo(painter, QPen(m_style.colour, 1.2));
        mark.drawShape(painter, rect.center());
    }
}

} // namespace kv::plots
