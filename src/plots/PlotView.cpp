/*
 * Shows one or more tables as curves in a QCustomPlot widget, one curve for each non-x column of
 * each source. setSources rebuilds the curves through buildCurves and then sets the ranges through
 * resetView. Each curve's visibility and axis are kept in m_state, keyed by source and column
 * name, and the x column is kept by name in m_xName, so both survive rebuilds. Zooms, pans, drags
 * and typed limits push the earlier limits onto a bounded history that goBack undoes. Mouse
 * movement sets m_hover, which feeds the crosshair on the buffered overlay layer, the values text
 * and the copy text. The legend sits outside, hidden, in a fixed corner, where it hides the least,
 * or where it was dragged.
 */
#include "PlotView.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "LegendPlacement.h"

namespace kv::plots {

namespace {

// Six significant digits for text on screen, so 3.14159265 shows as 3.14159; copies use
// exactNumber instead.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// Every digit needed to read the same double back.
QString exactNumber(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Non-decreasing, with equal values allowed and NaNs skipped: {1, NaN, 2} is ascending and {1,
// NaN, 0.5} is not. An empty column counts as ascending. A source whose x column passes is drawn
// and hovered as a function of x.
bool ascending(const std::vector<double>& xs)
{
    double last = -HUGE_VAL;
    for (double x : xs) {
        if (std::isnan(x))
            continue;
        if (x < last)
            return false;
        last = x;
    }
    return true;
}

// haveA false means a holds nothing yet, so b is taken alone.
QCPRange unite(const QCPRange& a, bool haveA, const QCPRange& b)
{
    return haveA ? QCPRange(std::min(a.lower, b.lower), std::max(a.upper, b.upper)) : b;
}

// A label of the curves' names, or the first and last of them when they are too many to read.
QString namesLabel(const QStringList& names)
{
    const QString all = names.join(QStringLiteral(", "));
    // With fewer than 3 names, "first, ..., last" would not be shorter, so they are joined
    // whatever their length. Ten names joining to 80 characters give "a, ..., j (10 curves)".
    if (all.size() <= 60 || names.size() < 3)
        return all;
    return QStringLiteral("%1, ..., %2 (%3 curves)").arg(names.first(), names.last()).arg(names.size());
}

} // namespace

// Returns -1 for no rows or a NaN x. lower_bound finds the first row not below x. Rows from two
// before it to one after it are compared by distance. A NaN row's distance never compares as
// smaller, so it is never chosen. For xs {0,1,2,3} and x = 1.6, the search starts at row 2, the
// distances are 1.6, 0.6, 0.4 and 1.4, and row 2 is returned.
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
    // A row outside the table gives an empty string.
    if (row < 0 || row >= table.rowCount())
        return {};
    QStringList parts;
    for (qsizetype c = 0; c < qsizetype(table.columns.size()); ++c) {
        // Column 0 is always included. The flag for column c sits at c - 1, and a missing flag
        // counts as shown.
        if (c > 0 && !shown.value(c - 1, true))
            continue;
        parts.append(QStringLiteral("%1 = %2").arg(table.names.value(c), number(table.columns[std::size_t(c)][std::size_t(row)])));
    }
    return parts.join(QStringLiteral("   "));
}

// The hovered point: a line through it down to the x axis (across for a path) and a ring
// on every shown curve's value there. Drawn on its own layer, so hovering never redraws
// the curves.
class Crosshair : public QCPAbstractItem
{
public:
    // Not selectable and clipped to the axis rectangle, so the item never takes clicks and never
    // draws over the axes.
    explicit Crosshair(PlotView* view) : QCPAbstractItem(view), m_view(view)
    {
        setSelectable(false);
        setClipToAxisRect(true);
    }

    // -1 tells QCustomPlot the item is never under the mouse.
    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override
    {
        const PlotView::Hover& hover = m_view->m_hover;
        // Nothing is drawn while the crosshair is off or nothing is hovered.
        if (!m_view->m_crosshair || hover.row < 0 || hover.source < 0)
            return;
        const QRect rect = m_view->axisRect()->rect();
        painter->setAntialiasing(true);
        const PlotSource& source = m_view->m_sources.at(std::size_t(hover.source));
        const auto& xs = source.table->columns[std::size_t(m_view->xColumnOf(hover.source))];
        const double x = xs[std::size_t(hover.row)];
        if (!drawable(x))
            return;
        // A value that has no pixel position gives NaN and is skipped.
        const double px = AxisMap(*m_view->xAxis).toPixel(x);
        if (std::isnan(px))
            return;
        painter->setPen(QPen(QColor(110, 110, 110), 1, Qt::DashLine));
        painter->drawLine(QLineF(px, rect.top(), px, rect.bottom()));
        for (int c = 0; c < m_view->curveCount(); ++c) {
            CurvePlot* curve = m_view->curve(c);
            if (!curve->visible() || m_view->m_curveSource.value(c) != hover.source)
                continue;
            // A hover that names a curve came from a path; only that curve gets a ring, and it
            // also gets a horizontal line.
            if (hover.curve >= 0 && hover.curve != c)
                continue;
            const double y = curve->ys()[std::size_t(hover.row)];
            if (!drawable(y))
                continue;
            // Each curve maps through its own value axis, so rings on the second axis land in the
            // right place.
            const double py = AxisMap(*curve->valueAxis()).toPixel(y);
            if (std::isnan(py))
                continue;
            if (hover.curve >= 0) {
                painter->setPen(QPen(QColor(110, 110, 110), 1, Qt::DashLine));
                painter->drawLine(QLineF(rect.left(), py, rect.right(), py));
            }
            painter->setPen(QPen(curve->style().colour, 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QPointF(px, py), 4.5, 4.5);
        }
    }

private:
    PlotView* m_view;
};

PlotView::PlotView(QWidget* parent) : QCustomPlot(parent)
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectLegend);
    // The rubber band starts off. mousePressEvent turns it on for a press that asks for a band.
    setSelectionRectMode(QCP::srmNone);
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    legend->setVisible(true);
    legend->setSelectableParts(QCPLegend::spItems);
    legend->setBrush(QColor(255, 255, 255, 220));
    m_title = new QCPTextElement(this, QString(), QFont(font().family(), 12, QFont::Bold));
    // The title takes row 0, which moves the axis rectangle to row 1. applyLegendPlace relies on
    // this when it puts an outside legend at row 1, column 1.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, m_title);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    yAxis2->setTickLabels(true);

    // A buffered overlay layer lets the crosshair be redrawn alone, without repainting the curves
    // beneath it.
    if (QCPLayer* overlay = layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmBuffered);
    m_crosshairItem = new Crosshair(this);
    m_crosshairItem->setLayer(QStringLiteral("overlay"));

    connect(this, &QCustomPlot::legendClick, this, &PlotView::onLegendClick);
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { showAll(); });
}

void PlotView::setTable(PlotTable table, const QString& title, KeepView keep)
{
    // One source with no label, shared as an immutable table.
    setSources({PlotSource{QString(), std::make_shared<const PlotTable>(std::move(table))}}, title, keep);
}

void PlotView::setSources(QList<PlotSource> sources, const QString& title, KeepView keep)
{
    // Compares sources by their column names, in order; a source with no table counts as having no
    // columns.
    const auto columnsOf = [](const std::vector<PlotSource>& list) {
        QList<QStringList> names;
        for (const PlotSource& s : list)
            names.append(s.table ? s.table->names : QStringList());
        return names;
    };
    std::vector<PlotSource> next(sources.begin(), sources.end());
    // The view is kept only when it was asked for, something was shown before, and every source
    // has the same columns as before. The limits are read before the sources change.
    const bool keepView = keep == KeepView::IfSameColumns && !m_sources.empty()
                          && columnsOf(next) == columnsOf(m_sources);
    const AxisLimits limits = axisLimits();
    m_sources = std::move(next);
    m_title->setText(title);
    // Hover rows refer to the old tables, so they are dropped.
    m_hover = {};
    m_hoveredValues.clear();
    if (!keepView) {
        m_state.clear();
        m_xName.clear();
        m_history.clear();
        // A dragged legend's fractional position belongs to the old plot, so a new one goes back
        // to the place that hides the least.
        if (m_legendPlace == LegendPlace::Moved)
            m_legendPlace = LegendPlace::Best;
    }
    buildCurves();
    if (keepView)
        setAxisLimits(limits);
    else
        resetView();
    emit historyChanged();
}

const PlotTable& PlotView::table() const
{
    // With nothing loaded, callers still get a reference, to a static empty table.
    static const PlotTable none;
    return m_sources.empty() || !m_sources.front().table ? none : *m_sources.front().table;
}

QString PlotView::title() const
{
    return m_title->text();
}

QStringList PlotView::columnNames() const
{
    return table().names;
}

int PlotView::xColumnOf(int source) const
{
    const PlotTable& t = *m_sources.at(std::size_t(source)).table;
    // An empty name means the first column. The name is matched ignoring case, and a source
    // without that column also falls back to column 0.
    if (m_xName.isEmpty())
        return 0;
    for (qsizetype c = 0; c < t.names.size(); ++c) {
        if (t.names.at(c).compare(m_xName, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return 0;
}

int PlotView::xColumn() const
{
    return m_sources.empty() ? 0 : xColumnOf(0);
}

void PlotView::setXColumn(int column)
{
    if (m_sources.empty() || column < 0 || column >= table().names.size() || column == xColumn())
        return;
    // The first column is stored as an empty name, so it stays "the first column" in every table,
    // whatever it is called.
    m_xName = column == 0 ? QString() : table().names.at(column);
    // Old limits and history measure a different x, so history is dropped and the view reset.
    m_history.clear();
    buildCurves();
    resetView();
    emit historyChanged();
}

bool PlotView::sourceIsFunction(int source) const
{
    const PlotTable& t = *m_sources.at(std::size_t(source)).table;
    return ascending(t.columns[std::size_t(xColumnOf(source))]);
}

QString PlotView::stateKey(int source, int column) const
{
    // Keyed by source index and column name, not by index, so a curve keeps its state when another
    // column becomes x. The separator keeps source 1 with column "2v" apart from source 12 with
    // column "v".
    return QStringLiteral("%1\x1f%2").arg(source).arg(m_sources.at(std::size_t(source)).table->names.value(column));
}

void PlotView::buildCurves()
{
    // Every curve is rebuilt from scratch. m_curves and m_curveSource grow together, so a curve's
    // index also gives its source.
    clearPlottables();
    m_curves.clear();
    m_curveSource.clear();
    const bool overlay = m_sources.size() > 1;
    bool anyOnSecond = false;
    int index = 0;
    for (int s = 0; s < int(m_sources.size()); ++s) {
        const PlotSource& source = m_sources.at(std::size_t(s));
        if (!source.table || source.table->columns.empty())
            continue;
        const PlotTable& t = *source.table;
        const int x = xColumnOf(s);
        const bool function = sourceIsFunction(s);
        int inSource = 0;
        for (int c = 0; c < int(t.columns.size()); ++c) {
            if (c == x)
                continue;
            const CurveState state = m_state.value(stateKey(s, c));
            QCPAxis* valueAxis = state.secondAxis ? yAxis2 : yAxis;
            anyOnSecond = anyOnSecond || state.secondAxis;
            auto* curve = new CurvePlot(xAxis, valueAxis, source.table, x, c, function);
            // In an overlay, inSource counts the curves within one source; otherwise index counts
            // curves across all sources.
            CurveStyle style = overlay ? overlayStyle(inSource, s) : curveStyle(index);
            // The program's own colours name the curves in the order it wrote them.
            if (const auto named = colourNamed(t.colours.value(c - 1)); named && c >= 1)
                style.colour = *named;
            // The second argument is true for tables of at most 60 rows, the same threshold
            // resetView treats as marked.
            curve->setStyle(style, t.rowCount() <= 60);
            QString name = t.names.value(c);
            // Only overlays add the source's label, as in "v (run 2)".
            if (overlay && !source.label.isEmpty())
                name += QStringLiteral(" (%1)").arg(source.label);
            curve->setName(name);
            curve->setVisible(state.visible);
            m_curves.append(curve);
            m_curveSource.append(s);
            ++index;
            ++inSource;
        }
    }
    // The second axis is shown only while some curve uses it.
    yAxis2->setVisible(anyOnSecond);
    for (int c = 0; c < curveCount(); ++c)
        styleLegendItem(c);
    // Labels and legend placement need the new curves, so they come last.
    updateLabels();
    applyLegendPlace();
    emit curvesChanged();
}

void PlotView::updateLabels()
{
    QStringList onY, onY2;
    for (int c = 0; c < curveCount(); ++c) {
        // Each axis lists the distinct column names of its curves, so the same column from two
        // overlaid tables appears once.
        const QString name = table().names.isEmpty() ? QString()
                                                     : m_sources.at(std::size_t(m_curveSource.at(c))).table->names.value(curve(c)->yColumn());
        QStringList& list = isOnSecondAxis(c) ? onY2 : onY;
        if (!list.contains(name))
            list.append(name);
    }
    xAxis->setLabel(table().names.value(xColumn()));
    yAxis->setLabel(namesLabel(onY));
    yAxis2->setLabel(namesLabel(onY2));
}

QString PlotView::curveName(int curve) const
{
    return m_curves.at(curve)->name();
}

bool PlotView::isCurveVisible(int curve) const
{
    return m_curves.at(curve)->visible();
}

void PlotView::setCurveVisible(int curve, bool visible)
{
    // Bad indices and unchanged values return early, so the signal fires only on a real change.
    if (curve < 0 || curve >= curveCount() || isCurveVisible(curve) == visible)
        return;
    m_curves.at(curve)->setVisible(visible);
    // Recorded in m_state so the next rebuild keeps it.
    m_state[stateKey(m_curveSource.at(curve), m_curves.at(curve)->yColumn())].visible = visible;
    styleLegendItem(curve);
    replot();
    emit curveVisibilityChanged(curve, visible);
}

bool PlotView::isOnSecondAxis(int curve) const
{
    return m_curves.at(curve)->valueAxis() == yAxis2;
}

// A curve's value axis is fixed when it is built, so moving one rebuilds every curve. The y ranges
// are reset, while the x range is put back so a horizontal zoom survives.
void PlotView::setOnSecondAxis(int curve, bool on)
{
    if (curve < 0 || curve >= curveCount() || isOnSecondAxis(curve) == on)
        return;
    m_state[stateKey(m_curveSource.at(curve), m_curves.at(curve)->yColumn())].secondAxis = on;
    const QCPRange x = xAxis->range();
    buildCurves();
    resetView();
    xAxis->setRange(x);
    replot();
}

QList<CurveChoice> PlotView::curveChoices() const
{
    QList<CurveChoice> list;
    for (int c = 0; c < curveCount(); ++c) {
        const int s = m_curveSource.at(c);
        // Choices carry column names, so setColumns can apply them to tables whose columns lie at
        // other indices.
        list.append({s, m_sources.at(std::size_t(s)).table->names.value(curve(c)->yColumn()), isCurveVisible(c),
                     isOnSecondAxis(c)});
    }
    return list;
}

void PlotView::setColumns(int xColumn, const QList<CurveChoice>& choices)
{
    if (m_sources.empty())
        return;
    // An x column out of range leaves the current x alone. Choices naming an unknown source or
    // column are skipped.
    if (xColumn >= 0 && xColumn < table().names.size())
        m_xName = xColumn == 0 ? QString() : table().names.at(xColumn);
    for (const CurveChoice& choice : choices) {
        if (choice.source < 0 || choice.source >= sourceCount())
            continue;
        const int column = int(m_sources.at(std::size_t(choice.source)).table->names.indexOf(choice.column));
        if (column >= 0)
            m_state[stateKey(choice.source, column)] = {choice.visible, choice.secondAxis};
    }
    m_history.clear();
    buildCurves();
    resetView();
    emit historyChanged();
}

void PlotView::styleLegendItem(int curve)
{
    if (auto* item = legend->itemWithPlottable(m_curves.at(curve)))
        item->setTextColor(isCurveVisible(curve) ? Qt::black : Qt::gray);
}

void PlotView::setLogarithmic(Qt::Orientation axis, bool on)
{
    // Vertical means both y axes together, so isLogarithmic can read yAxis alone.
    const QList<QCPAxis*> axes = axis == Qt::Horizontal ? QList<QCPAxis*>{xAxis} : QList<QCPAxis*>{yAxis, yAxis2};
    for (QCPAxis* a : axes) {
        a->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
        if (on)
            a->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        else
            a->setTicker(QSharedPointer<QCPAxisTicker>::create());
        // Log axes show powers with no extra digits; linear axes show up to six significant
        // digits.
        a->setNumberFormat(on ? QStringLiteral("eb") : QStringLiteral("gb"));
        a->setNumberPrecision(on ? 0 : 6);
    }
    // The stored limits were taken on the other scale, so history is dropped.
    m_history.clear();
    resetView();
    emit historyChanged();
}

bool PlotView::isLogarithmic(Qt::Orientation axis) const
{
    return (axis == Qt::Horizontal ? xAxis : yAxis)->scaleType() == QCPAxis::stLogarithmic;
}

void PlotView::resetView()
{
    // On a logarithmic axis only positive values count.
    const auto domain = [](QCPAxis* a) { return a->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth; };
    QCPRange xr, yr, y2r;
    bool haveX = false, haveY = false, haveY2 = false, marked = false, path = false;
    for (CurvePlot* c : std::as_const(m_curves)) {
        if (!c->visible())
            continue;
        bool found = false;
        QCPRange r = c->getKeyRange(found, domain(xAxis));
        if (found) {
            xr = unite(xr, haveX, r);
            haveX = true;
        }
        const bool second = c->valueAxis() == yAxis2;
        r = c->getValueRange(found, domain(second ? yAxis2 : yAxis));
        if (found) {
            if (second) {
                y2r = unite(y2r, haveY2, r);
                haveY2 = true;
            } else {
                yr = unite(yr, haveY, r);
                haveY = true;
            }
        }
        marked = marked || c->style().marker != QCPScatterStyle::ssNone || c->xs().size() <= 60;
        path = path || !c->isFunctionOfX();
    }
    // With no data an axis shows 0..1, or 0.1..10 on a log scale. A constant 2 becomes 1.3..2.7;
    // on a log scale a constant 5 becomes 2.5..10. A margin of 1.05 grows the range about its
    // centre: 0..10 becomes -0.25..10.25.
    const auto apply = [](QCPAxis* a, QCPRange r, bool have, double margin) {
        const bool log = a->scaleType() == QCPAxis::stLogarithmic;
        if (!have)
            r = log ? QCPRange(0.1, 10) : QCPRange(0, 1);
        if (r.size() == 0) // a constant: give it room
            r = log ? QCPRange(r.lower / 2, r.upper * 2)
                    : QCPRange(r.lower - 0.5 - std::abs(r.lower) * 0.1, r.upper + 0.5 + std::abs(r.upper) * 0.1);
        a->setRange(r);
        if (have && margin > 1)
            a->scaleRange(margin, a->range().center());
    };
    apply(yAxis, yr, haveY, 1.05);
    apply(yAxis2, y2r, haveY2, 1.05);
    // A function of x fills the width, but marks at its ends need room to be seen whole.
    apply(xAxis, xr, haveX, path ? 1.05 : marked ? 1.03 : 1.0);
    // With the gesture cleared, the next wheel or key step pushes its own history entry.
    m_gesture = Gesture::None;
    replot();
}

void PlotView::showAll()
{
    const AxisLimits before = axisLimits();
    resetView();
    // Only a real change is recorded, so pressing Show All twice adds one step.
    if (axisLimits() != before)
        pushHistory(before);
}

void PlotView::zoomBy(double factor)
{
    beginGesture(Gesture::Keys);
    for (QCPAxis* a : {xAxis, yAxis, yAxis2})
        a->scaleRange(1.0 / factor, a->range().center());
    replot();
}

void PlotView::panBy(double dx, double dy)
{
    beginGesture(Gesture::Keys);
    // Moves by a fraction of the visible range. On a log axis both ends are multiplied by
    // (upper/lower)^fraction: 1..100 moved by 0.1 becomes about 1.585..158.5. A zero fraction
    // leaves the axis untouched.
    const auto move = [](QCPAxis* a, double fraction) {
        if (fraction == 0)
            return;
        if (a->scaleType() == QCPAxis::stLogarithmic) {
            const double ratio = std::pow(a->range().upper / a->range().lower, fraction);
            a->setRange(a->range().lower * ratio, a->range().upper * ratio);
        } else {
            a->moveRange(a->range().size() * fraction);
        }
    };
    move(xAxis, dx);
    move(yAxis, dy);
    move(yAxis2, dy);
    replot();
}

AxisLimits PlotView::axisLimits() const
{
    return {xAxis->range(), yAxis->range(), yAxis2->range()};
}

void PlotView::setAxisLimits(const AxisLimits& limits)
{
    xAxis->setRange(limits.x);
    yAxis->setRange(limits.y);
    yAxis2->setRange(limits.y2);
    replot();
}

void PlotView::typeAxisLimits(const AxisLimits& limits)
{
    // Typed limits are one step back, but only when they changed something.
    const AxisLimits before = axisLimits();
    setAxisLimits(limits);
    if (axisLimits() != before)
        pushHistory(before);
    m_gesture = Gesture::None;
}

void PlotView::pushHistory(const AxisLimits& limits)
{
    // The same limits twice in a row are stored once; beyond HistoryDepth the oldest entry is
    // dropped.
    if (!m_history.isEmpty() && m_history.constLast() == limits)
        return;
    m_history.append(limits);
    if (m_history.size() > HistoryDepth)
        m_history.removeFirst();
    emit historyChanged();
}

void PlotView::beginGesture(Gesture gesture)
{
    // Steps of one kind in a row (wheel notches, key presses) are one step back.
    if (gesture != m_gesture)
        pushHistory(axisLimits());
    m_gesture = gesture;
}

void PlotView::goBack()
{
    if (m_history.isEmpty())
        return;
    // The newest entry is removed as it is restored. Clearing the gesture makes the next wheel or
    // key step push afresh.
    setAxisLimits(m_history.takeLast());
    m_gesture = Gesture::None;
    emit historyChanged();
}

void PlotView::setLegendPlace(LegendPlace place)
{
    m_legendPlace = place;
    applyLegendPlace();
    replot();
}

void PlotView::applyLegendPlace()
{
    const bool outside = m_legendPlace == LegendPlace::Outside;
    // Outside, many names stand in columns as high as the plot.
    legend->setWrap(outside ? std::max(5, (height() - 80) / 17) : 0);
    legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
    if (outside != m_legendOutside) {
        if (outside) {
            axisRect()->insetLayout()->take(legend);
            // Cell 1,1 lies to the right of the axis rectangle, because the title holds row 0. The
            // tiny stretch factor keeps that column as narrow as the legend.
            plotLayout()->addElement(1, 1, legend);
            plotLayout()->setColumnStretchFactor(1, 0.001);
            legend->setMargins(QMargins(4, 4, 4, 4));
        } else {
            plotLayout()->take(legend);
            // simplify drops the column left empty once the legend comes back inside.
            plotLayout()->simplify();
            axisRect()->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
        }
        m_legendOutside = outside;
    }
    // Many curves cannot be named in a legend that leaves room for the plot.
    const bool shown = curveCount() > 1 && m_legendPlace != LegendPlace::Hidden
                       && (curveCount() <= LegendCurves || m_legendPlace != LegendPlace::Best);
    legend->setVisible(shown);
    // Best is placed in updateLayout and Moved by the drag, so only the fixed corners are set
    // here.
    if (outside || m_legendPlace == LegendPlace::Best || m_legendPlace == LegendPlace::Moved)
        return;
    const Qt::Alignment corner = m_legendPlace == LegendPlace::TopLeft       ? Qt::AlignTop | Qt::AlignLeft
                                 : m_legendPlace == LegendPlace::BottomLeft  ? Qt::AlignBottom | Qt::AlignLeft
                                 : m_legendPlace == LegendPlace::BottomRight ? Qt::AlignBottom | Qt::AlignRight
                                                                             : Qt::AlignTop | Qt::AlignRight;
    axisRect()->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipBorderAligned);
    axisRect()->insetLayout()->setInsetAlignment(0, corner);
}

void PlotView::updateLayout()
{
    // Runs after the layout, when the axis rectangle and the legend's size are known.
    QCustomPlot::updateLayout();
    // Not while the plot is dragged: a legend that jumped about under the hand would be worse
    // than one that hides a little until the drag ends.
    if (m_legendPlace == LegendPlace::Best && legend->visible() && !m_legendOutside && !m_mouseDown)
        placeLegendWhereItHidesLeast();
}

void PlotView::placeLegendWhereItHidesLeast()
{
    const QRect area = axisRect()->rect();
    // An area under 20 pixels either way is left alone.
    if (area.width() < 20 || area.height() < 20)
        return;
    Coverage coverage(area);
    for (CurvePlot* c : std::as_const(m_curves)) {
        if (!c->visible())
            continue;
        // Uses the pixel runs each curve last drew, so coverage matches what is on screen.
        for (const PixelRun& run : c->drawnRuns())
            coverage.addPolyline(run.points.constData(), run.points.size());
    }
    const Qt::Alignment place = leastHiddenPlace(coverage, area, legend->outerRect().size(), 0);
    QCPLayoutInset* inset = axisRect()->insetLayout();
    // Returns when nothing changed, so a layout pass that finds the same place asks for no further
    // layout update.
    if (inset->insetPlacement(0) == QCPLayoutInset::ipBorderAligned && inset->insetAlignment(0) == place)
        return;
    inset->setInsetPlacement(0, QCPLayoutInset::ipBorderAligned);
    inset->setInsetAlignment(0, place);
    inset->update(QCPLayoutElement::upLayout);
}

QRectF PlotView::legendRect() const
{
    // Empty when the legend is hidden.
    return legend->visible() ? QRectF(legend->outerRect()) : QRectF();
}

void PlotView::setGridShown(bool on)
{
    // The grid follows the x axis and the left y axis only; isGridShown reads the x axis.
    for (QCPAxis* a : {xAxis, yAxis})
        a->grid()->setVisible(on);
    replot();
}

bool PlotView::isGridShown() const
{
    return xAxis->grid()->visible();
}

void PlotView::setCrosshairShown(bool on)
{
    m_crosshair = on;
    // Only the overlay layer is redrawn.
    layer(QStringLiteral("overlay"))->replot();
}

PlotView::Hover PlotView::hoverAt(const QPointF& pos) const
{
    Hover hover;
    // Outside the axis rectangle the hover stays empty.
    if (m_sources.empty() || !axisRect()->rect().contains(pos.toPoint()))
        return hover;
    // When any shown curve is a path, the hover is the nearest drawn point on screen; otherwise it
    // is the row at the mouse's x.
    const bool anyPath = std::any_of(m_curves.begin(), m_curves.end(),
                                     [](CurvePlot* c) { return c->visible() && !c->isFunctionOfX(); });
    if (!anyPath) {
        // Functions of x: the row of the nearest x in the first table with a shown curve.
        const double x = xAxis->pixelToCoord(pos.x());
        for (int c = 0; c < curveCount(); ++c) {
            if (!isCurveVisible(c))
                continue;
            hover.source = m_curveSource.at(c);
            hover.row = nearestRow(curve(c)->xs(), x);
            return hover;
        }
        // With no curve shown, the row comes from the first source's x column.
        hover.source = 0;
        hover.row = nearestRow(m_sources.front().table->columns[std::size_t(xColumnOf(0))], x);
        return hover;
    }
    // The nearest point of a visible curve, measured on screen.
    double best = std::numeric_limits<double>::infinity();
    for (int c = 0; c < curveCount(); ++c) {
        if (!isCurveVisible(c))
            continue;
        const auto [row, distance] = curve(c)->nearestDrawnRow(pos);
        if (row >= 0 && distance < best) {
            best = distance;
            // Recording the curve makes the crosshair ring that curve only and draw its horizontal
            // line.
            hover = {m_curveSource.at(c), row, c};
        }
    }
    return hover;
}

QString PlotView::hoverText(const Hover& hover, const QPointF& pos) const
{
    const double x = xAxis->pixelToCoord(pos.x());
    // The mouse position is always read against the left y axis.
    const double y = yAxis->pixelToCoord(pos.y());
    const QString where = QStringLiteral("(%1, %2)").arg(number(x), number(y));
    if (hover.row < 0)
        return where;
    QStringList parts;
    for (int s = 0; s < sourceCount(); ++s) {
        if (hover.curve >= 0 && s != hover.source)
            continue;
        const PlotTable& t = *m_sources.at(std::size_t(s)).table;
        // Each table's own row at that x (for a path: the hovered point's row).
        const qsizetype row = s == hover.source ? hover.row : nearestRow(t.columns[std::size_t(xColumnOf(s))], x);
        if (row < 0 || row >= t.rowCount())
            continue;
        QStringList values{QStringLiteral("%1 = %2").arg(t.names.value(xColumnOf(s)),
                                                         number(t.columns[std::size_t(xColumnOf(s))][std::size_t(row)]))};
        for (int c = 0; c < curveCount(); ++c) {
            if (m_curveSource.at(c) != s || !isCurveVisible(c))
                continue;
            values.append(QStringLiteral("%1 = %2").arg(t.names.value(curve(c)->yColumn()),
                                                        number(curve(c)->ys()[std::size_t(row)])));
        }
        // In an overlay, a table with no shown curve at that row adds nothing.
        if (values.size() == 1 && sourceCount() > 1)
            continue;
        const QString text = values.join(QStringLiteral("   "));
        parts.append(sourceCount() > 1 ? QStringLiteral("%1: %2").arg(m_sources.at(std::size_t(s)).label, text) : text);
    }
    if (parts.isEmpty())
        return where;
    // For example "t = 1.5   v = 3      at (1.5, 2.9)".
    return QStringLiteral("%1      at %2").arg(parts.join(QStringLiteral("      ")), where);
}

QString PlotView::hoverCopy(const Hover& hover) const
{
    if (hover.row < 0)
        return {};
    QStringList lines;
    // Other tables are matched at the hovered point's exact x, not the mouse's.
    const double x = m_sources.at(std::size_t(hover.source)).table->columns[std::size_t(xColumnOf(hover.source))][std::size_t(hover.row)];
    for (int s = 0; s < sourceCount(); ++s) {
        if (hover.curve >= 0 && s != hover.source)
            continue;
        const PlotTable& t = *m_sources.at(std::size_t(s)).table;
        const qsizetype row = s == hover.source ? hover.row : nearestRow(t.columns[std::size_t(xColumnOf(s))], x);
        if (row < 0)
            continue;
        QStringList names{t.names.value(xColumnOf(s))};
        QStringList values{exactNumber(t.columns[std::size_t(xColumnOf(s))][std::size_t(row)])};
        for (int c = 0; c < curveCount(); ++c) {
            if (m_curveSource.at(c) != s || !isCurveVisible(c))
                continue;
            names.append(t.names.value(curve(c)->yColumn()));
            values.append(exactNumber(curve(c)->ys()[std::size_t(row)]));
        }
        // In an overlay, each line starts with the source's label, under an empty header cell.
        if (sourceCount() > 1) {
            names.prepend(QString());
            values.prepend(m_sources.at(std::size_t(s)).label);
        }
        // Only the first table listed writes a header line; the text is tab-separated with a
        // trailing newline, ready for pasting.
        if (lines.isEmpty())
            lines.append(names.join(QLatin1Char('\t')));
        lines.append(values.join(QLatin1Char('\t')));
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString PlotView::valuesAt(const QPointF& pos) const
{
    return hoverText(hoverAt(pos), pos);
}

QString PlotView::specialValuesNote() const
{
    QStringList parts;
    const auto counts = [](const SpecialCounts& n) {
        QStringList kinds;
        if (n.infinite)
            kinds.append(QStringLiteral("%1 infinite").arg(n.infinite));
        if (n.tooLarge)
            kinds.append(QStringLiteral("%1 too large").arg(n.tooLarge));
        if (n.missing)
            kinds.append(QStringLiteral("%1 missing").arg(n.missing));
        return kinds.join(QStringLiteral(", "));
    };
    for (int s = 0; s < sourceCount(); ++s) {
        const PlotTable& t = *m_sources.at(std::size_t(s)).table;
        const QString label = sourceCount() > 1 ? QStringLiteral(" (%1)").arg(m_sources.at(std::size_t(s)).label) : QString();
        SpecialCounts x;
        // A value is counted once: NaN as missing, then infinity, then any other value drawable
        // rejects as too large. Curves' counts come from specialValues.
        for (double v : t.columns[std::size_t(xColumnOf(s))]) {
            if (std::isnan(v))
                ++x.missing;
            else if (std::isinf(v))
                ++x.infinite;
            else if (!drawable(v))
                ++x.tooLarge;
        }
        if (x.total() > 0)
            parts.append(QStringLiteral("%1%2 %3").arg(t.names.value(xColumnOf(s)), label, counts(x)));
        for (int c = 0; c < curveCount(); ++c) {
            if (m_curveSource.at(c) != s)
                continue;
            const SpecialCounts n = curve(c)->specialValues();
            if (n.total() > 0)
                parts.append(QStringLiteral("%1%2 %3").arg(t.names.value(curve(c)->yColumn()), label, counts(n)));
        }
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Not drawn, marked at the edge: %1").arg(parts.join(QStringLiteral("; ")));
}

QString PlotView::shownDataCsv() const
{
    const auto quoted = [](const QString& text) {
        // A cell with a comma, quote or newline is quoted, with inner quotes doubled: a"b becomes
        // "a""b".
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
            return text;
        QString q = text;
        q.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QStringLiteral("\"%1\"").arg(q);
    };
    struct Block
    {
        const PlotTable* table;
        int x;
        QList<int> columns;
        qsizetype first, last; // rows
    };
    QList<Block> blocks;
    const QCPRange range = xAxis->range();
    for (int s = 0; s < sourceCount(); ++s) {
        Block b{m_sources.at(std::size_t(s)).table.get(), xColumnOf(s), {}, 0, 0};
        for (int c = 0; c < curveCount(); ++c) {
            if (m_curveSource.at(c) == s && isCurveVisible(c))
                b.columns.append(curve(c)->yColumn());
        }
        if (b.columns.isEmpty())
            continue;
        const auto& xs = b.table->columns[std::size_t(b.x)];
        b.last = qsizetype(xs.size());
        // For a function, binary search keeps the rows whose x lies in the visible range. With
        // range 1..2 and xs {0, 1, 1.5, 2, 3}, rows 1 to 3 are kept. A path exports every row.
        if (sourceIsFunction(s)) {
            // The rows in view.
            b.first = std::lower_bound(xs.begin(), xs.end(), range.lower) - xs.begin();
            b.last = std::upper_bound(xs.begin(), xs.end(), range.upper) - xs.begin();
        }
        blocks.append(b);
    }
    QStringList header;
    for (int i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks.at(i);
        const QString label = sourceCount() > 1 ? QStringLiteral(" (%1)").arg(m_sources.at(std::size_t(i)).label) : QString();
        header.append(quoted(b.table->names.value(b.x) + label));
        for (int c : b.columns)
            header.append(quoted(b.table->names.value(c) + label));
    }
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    qsizetype rows = 0;
    // Blocks stand side by side, and a shorter block is padded with empty cells down to the
    // longest.
    for (const Block& b : blocks)
        rows = std::max(rows, b.last - b.first);
    for (qsizetype r = 0; r < rows; ++r) {
        QStringList cells;
        for (const Block& b : blocks) {
            const qsizetype row = b.first + r;
            const bool has = row < b.last;
            cells.append(has ? exactNumber(b.table->columns[std::size_t(b.x)][std::size_t(row)]) : QString());
            for (int c : b.columns)
                cells.append(has ? exactNumber(b.table->columns[std::size_t(c)][std::size_t(row)]) : QString());
        }
        text += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text;
}

void PlotView::render(QCPPainter& painter, const QSize& size, double scale)
{
    painter.save();
    painter.scale(scale, scale);
    // The plot is laid out at the size divided by the scale and then drawn scaled up. 2000 by 1000
    // at scale 2 lays out 1000 by 500, and each side is at least 1.
    toPainter(&painter, std::max(1, qRound(size.width() / scale)), std::max(1, qRound(size.height() / scale)));
    painter.restore();
}

void PlotView::onLegendClick(QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*)
{
    auto* plItem = qobject_cast<QCPPlottableLegendItem*>(item);
    if (!plItem)
        return;
    // A click on a legend item toggles its curve. The selection is cleared so the item does not
    // stay marked as selected.
    const int curve = int(m_curves.indexOf(static_cast<CurvePlot*>(plItem->plottable())));
    if (curve >= 0)
        setCurveVisible(curve, !isCurveVisible(curve));
    legend->setSelectedParts(QCPLegend::spNone);
}

void PlotView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // Plus and equals zoom in and minus zooms out. The arrows pan a tenth of the view, Up
        // raising the visible range. Backspace goes back. Other keys go to QCustomPlot.
        zoomBy(1.25);
        return;
    case Qt::Key_Minus:
        zoomBy(0.8);
        return;
    case Qt::Key_Left:
        panBy(-0.1, 0);
        return;
    case Qt::Key_Right:
        panBy(0.1, 0);
        return;
    case Qt::Key_Up:
        panBy(0, 0.1);
        return;
    case Qt::Key_Down:
        panBy(0, -0.1);
        return;
    case Qt::Key_Backspace:
        goBack();
        return;
    default:
        QCustomPlot::keyPressEvent(event);
    }
}

void PlotView::mousePressEvent(QMouseEvent* event)
{
    m_mouseDown = true;
    // The limits at the press let the release record a drag or a rubber band as one step back.
    m_pressLimits = axisLimits();
    m_gesture = Gesture::None;
    // The right button, or Ctrl or Shift with a press, draws a zoom band; a plain left drag pans.
    const bool band = event->button() == Qt::RightButton
                      || (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
    setSelectionRectMode(band ? QCP::srmZoom : QCP::srmNone);
    // Only a plain left press on a visible legend inside the plot starts a legend drag.
    m_legendDragging = event->button() == Qt::LeftButton && !band && legend->visible() && !m_legendOutside
                       && legend->outerRect().contains(event->position().toPoint());
    if (m_legendDragging) {
        m_legendGrab = event->position();
        m_legendStart = legend->outerRect();
    }
    QCustomPlot::mousePressEvent(event);
}

void PlotView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_legendDragging && (event->buttons() & Qt::LeftButton)) {
        const QPointF moved = event->position() - m_legendGrab;
        // A first move under 3 pixels leaves the legend where it is, so a click that toggles a
        // curve does not shift it. Once it has been moved, every move counts.
        if (m_legendPlace == LegendPlace::Moved || moved.manhattanLength() > 3) {
            // Kept inside the plot's area, in fractions of it so it stays put when resized.
            const QRect area = axisRect()->rect();
            QRectF r = m_legendStart.translated(moved);
            r.moveLeft(std::clamp(r.left(), double(area.left()), double(area.right()) - r.width()));
            r.moveTop(std::clamp(r.top(), double(area.top()), double(area.bottom()) - r.height()));
            QCPLayoutInset* inset = axisRect()->insetLayout();
            inset->setInsetPlacement(0, QCPLayoutInset::ipFree);
            // Stored as fractions of the area: a legend at x 150 in an area starting at 50 and 400
            // wide gets 0.25.
            inset->setInsetRect(0, QRectF((r.left() - area.left()) / area.width(), (r.top() - area.top()) / area.height(),
                                          r.width() / area.width(), r.height() / area.height()));
            m_legendPlace = LegendPlace::Moved;
            // A queued replot runs once for several quick moves.
            replot(rpQueuedReplot);
        }
    }
    QCustomPlot::mouseMoveEvent(event);
    // The hover is worked out on every move, then the values text is sent and the crosshair
    // redrawn.
    m_hover = hoverAt(event->position());
    m_hoveredValues = hoverCopy(m_hover);
    emit valuesUnderMouse(hoverText(m_hover, event->position()));
    layer(QStringLiteral("overlay"))->replot();
}

void PlotView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first, so a finished band zoom is in the limits before they are
    // compared.
    QCustomPlot::mouseReleaseEvent(event);
    m_mouseDown = false;
    m_legendDragging = false;
    // A drag or a rubber band is one step back.
    if (axisLimits() != m_pressLimits) {
        pushHistory(m_pressLimits);
        replot();
    }
}

void PlotView::wheelEvent(QWheelEvent* event)
{
    // Wheel notches in a row share one history entry.
    beginGesture(Gesture::Wheel);
    QCustomPlot::wheelEvent(event);
}

void PlotView::leaveEvent(QEvent* event)
{
    QCustomPlot::leaveEvent(event);
    // Clearing the hover removes the crosshair once the mouse has left.
    m_hover = {};
    layer(QStringLiteral("overlay"))->replot();
}

} // namespace kv::plots
