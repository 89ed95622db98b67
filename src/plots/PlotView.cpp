#include "PlotView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::plots {

namespace {

const QList<QColor>& curveColours()
{
    static const QList<QColor> colours{QColor(0, 92, 184), QColor(204, 37, 41),  QColor(34, 139, 34),
                                       QColor(148, 0, 160), QColor(230, 126, 0), QColor(0, 150, 160),
                                       QColor(120, 80, 40), QColor(90, 90, 90)};
    return colours;
}

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

qsizetype nearestRow(const std::vector<double>& xs, double x)
{
    if (xs.empty() || std::isnan(x))
        return -1;
    auto it = std::lower_bound(xs.begin(), xs.end(), x, [](double a, double b) { return a < b; });
    qsizetype best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // NaN rows break the order only locally: look a few rows either side.
    const qsizetype at = it - xs.begin();
    for (qsizetype i = std::max<qsizetype>(0, at - 2); i < std::min<qsizetype>(qsizetype(xs.size()), at + 2); ++i) {
        const double d = std::abs(xs[std::size_t(i)] - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QString rowValuesText(const PlotTable& table, qsizetype row, const QList<bool>& shown)
{
    if (row < 0 || row >= table.rowCount())
        return {};
    QStringList parts;
    for (qsizetype c = 0; c < qsizetype(table.columns.size()); ++c) {
        if (c > 0 && !shown.value(c - 1, true))
            continue;
        parts.append(QStringLiteral("%1 = %2").arg(table.names.value(c), number(table.columns[std::size_t(c)][std::size_t(row)])));
    }
    return parts.join(QStringLiteral("   "));
}

PlotView::PlotView(QWidget* parent) : QCustomPlot(parent)
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectLegend);
    setSelectionRectMode(QCP::srmNone);
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);
    setMouseTracking(true);
    legend->setVisible(true);
    legend->setSelectableParts(QCPLegend::spItems);
    legend->setBrush(QColor(255, 255, 255, 220));
    m_title = new QCPTextElement(this, QString(), QFont(font().family(), 12, QFont::Bold));
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, m_title);

    connect(this, &QCustomPlot::mouseMove, this, &PlotView::onMouseMove);
    connect(this, &QCustomPlot::mousePress, this, &PlotView::onMousePress);
    connect(this, &QCustomPlot::legendClick, this, &PlotView::onLegendClick);
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { resetView(); });
}

void PlotView::setTable(PlotTable table, const QString& title)
{
    clearPlottables();
    m_curves.clear();
    m_table = std::move(table);
    m_title->setText(title);
    m_functionOfX = m_table.xAscending();

    const auto& xs = m_table.columns.empty() ? std::vector<double>{} : m_table.columns.front();
    const QVector<double> keys(xs.begin(), xs.end());
    const std::size_t last = std::min<std::size_t>(m_table.columns.size(), MaxCurves + 1);
    for (std::size_t c = 1; c < last; ++c) {
        const auto& ys = m_table.columns[c];
        const QVector<double> values(ys.begin(), ys.end());
        QCPAbstractPlottable* curve = nullptr;
        if (m_functionOfX) {
            // A graph samples its data for drawing; every point stays for reading values.
            auto* graph = addGraph();
            graph->setData(keys, values, true);
            graph->setAdaptiveSampling(true);
            curve = graph;
        } else {
            // A path in the plane (z against x): drawn in row order.
            auto* path = new QCPCurve(xAxis, yAxis);
            QVector<double> order(qsizetype(ys.size()));
            for (qsizetype i = 0; i < order.size(); ++i)
                order[i] = double(i);
            path->setData(order, keys, values, true);
            curve = path;
        }
        curve->setName(m_table.names.value(qsizetype(c)));
        const QColor colour = curveColours().at(int(c - 1) % curveColours().size());
        // Wide or smoothed lines cost far more per segment; long runs are drawn thin and plain.
        const bool large = ys.size() > 20000;
        curve->setPen(QPen(colour, large ? 1.0 : 1.5));
        curve->setAntialiased(!large);
        // Few rows are measured or tabulated points: mark them.
        if (ys.size() <= 60) {
            const QCPScatterStyle dots(QCPScatterStyle::ssCircle, colour, Qt::white, 5);
            if (auto* graph = qobject_cast<QCPGraph*>(curve))
                graph->setScatterStyle(dots);
            else if (auto* path = qobject_cast<QCPCurve*>(curve))
                path->setScatterStyle(dots);
        }
        m_curves.append(curve);
    }
    xAxis->setLabel(m_table.names.value(0));
    yAxis->setLabel(m_table.names.mid(1, MaxCurves).join(QStringLiteral(", ")));
    legend->setVisible(m_curves.size() > 1);
    resetView();
}

QString PlotView::title() const
{
    return m_title->text();
}

QString PlotView::curveName(int curve) const
{
    return plottable(curve)->name();
}

bool PlotView::isCurveVisible(int curve) const
{
    return plottable(curve)->visible();
}

void PlotView::setCurveVisible(int curve, bool visible)
{
    if (curve < 0 || curve >= curveCount() || isCurveVisible(curve) == visible)
        return;
    plottable(curve)->setVisible(visible);
    styleLegendItem(curve);
    replot();
    emit curveVisibilityChanged(curve, visible);
}

void PlotView::styleLegendItem(int curve)
{
    if (auto* item = legend->itemWithPlottable(plottable(curve)))
        item->setTextColor(isCurveVisible(curve) ? Qt::black : Qt::gray);
}

void PlotView::setLogarithmic(Qt::Orientation axis, bool on)
{
    QCPAxis* a = axis == Qt::Horizontal ? xAxis : yAxis;
    a->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (on)
        a->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    else
        a->setTicker(QSharedPointer<QCPAxisTicker>::create());
    a->setNumberFormat(on ? QStringLiteral("eb") : QStringLiteral("gb"));
    a->setNumberPrecision(on ? 0 : 6);
    resetView();
}

bool PlotView::isLogarithmic(Qt::Orientation axis) const
{
    return (axis == Qt::Horizontal ? xAxis : yAxis)->scaleType() == QCPAxis::stLogarithmic;
}

void PlotView::resetView()
{
    // On a logarithmic axis only positive values count.
    const auto domain = [](QCPAxis* a) { return a->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth; };
    QCPRange xr, yr;
    bool haveX = false, haveY = false;
    for (int c = 0; c < curveCount(); ++c) {
        if (!isCurveVisible(c))
            continue;
        bool found = false;
        QCPRange r = plottable(c)->getKeyRange(found, domain(xAxis));
        if (found) {
            xr = haveX ? QCPRange(std::min(xr.lower, r.lower), std::max(xr.upper, r.upper)) : r;
            haveX = true;
        }
        r = plottable(c)->getValueRange(found, domain(yAxis));
        if (found) {
            yr = haveY ? QCPRange(std::min(yr.lower, r.lower), std::max(yr.upper, r.upper)) : r;
            haveY = true;
        }
    }
    const auto apply = [](QCPAxis* a, QCPRange r, bool have) {
        if (!have)
            r = a->scaleType() == QCPAxis::stLogarithmic ? QCPRange(0.1, 10) : QCPRange(0, 1);
        if (r.size() == 0) // a constant: give it room
            r = a->scaleType() == QCPAxis::stLogarithmic ? QCPRange(r.lower / 2, r.upper * 2)
                                                          : QCPRange(r.lower - 0.5 - std::abs(r.lower) * 0.1,
                                                                     r.upper + 0.5 + std::abs(r.upper) * 0.1);
        a->setRange(r);
    };
    apply(xAxis, xr, haveX);
    apply(yAxis, yr, haveY);
    if (haveY)
        yAxis->scaleRange(1.05, yAxis->range().center());
    if (!m_functionOfX && haveX)
        xAxis->scaleRange(1.05, xAxis->range().center());
    replot();
}

QString PlotView::valuesAt(const QPointF& pos) const
{
    if (m_table.rowCount() == 0 || !axisRect()->rect().contains(pos.toPoint()))
        return {};
    const double x = xAxis->pixelToCoord(pos.x());
    const double y = yAxis->pixelToCoord(pos.y());
    QList<bool> shown;
    for (int c = 0; c < curveCount(); ++c)
        shown.append(isCurveVisible(c));
    const QString where = QStringLiteral("(%1, %2)").arg(number(x), number(y));
    qsizetype row = -1;
    if (m_functionOfX) {
        row = nearestRow(m_table.columns.front(), x);
    } else {
        // The nearest point of a visible path, measured on screen.
        double best = std::numeric_limits<double>::infinity();
        const auto& xs = m_table.columns.front();
        for (int c = 0; c < curveCount(); ++c) {
            if (!shown.at(c))
                continue;
            const auto& ys = m_table.columns[std::size_t(c + 1)];
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const double dx = xAxis->coordToPixel(xs[i]) - pos.x();
                const double dy = yAxis->coordToPixel(ys[i]) - pos.y();
                const double d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    row = qsizetype(i);
                }
            }
        }
    }
    const QString values = rowValuesText(m_table, row, shown);
    return values.isEmpty() ? where : QStringLiteral("%1      at %2").arg(values, where);
}

void PlotView::render(QCPPainter& painter, const QSize& size)
{
    toPainter(&painter, size.width(), size.height());
}

void PlotView::onMouseMove(QMouseEvent* event)
{
    emit valuesUnderMouse(valuesAt(event->position()));
}

void PlotView::onMousePress(QMouseEvent* event)
{
    const bool band = event->button() == Qt::RightButton
                      || (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
    setSelectionRectMode(band ? QCP::srmZoom : QCP::srmNone);
}

void PlotView::onLegendClick(QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*)
{
    auto* plItem = qobject_cast<QCPPlottableLegendItem*>(item);
    if (!plItem)
        return;
    const int curve = int(m_curves.indexOf(plItem->plottable()));
    if (curve >= 0)
        setCurveVisible(curve, !isCurveVisible(curve));
    legend->setSelectedParts(QCPLegend::spNone);
}

} // namespace kv::plots
