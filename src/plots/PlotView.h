#pragma once

#include <qcustomplot.h>

#include "PltReader.h"

namespace kv::plots {

// The nearest row to x in a column that never decreases (NaN rows aside); -1 when none.
qsizetype nearestRow(const std::vector<double>& xs, double x);

// "t = 0.06   theta = 2.48941   omega = -0.35392": the row's values of the x column and the
// columns shown.
QString rowValuesText(const PlotTable& table, qsizetype row, const QList<bool>& shown);

// The curves of one table: the first column on x, one curve per further column.
// Wheel zooms, dragging pans, a drag with Ctrl or Shift (or the right button) zooms to a
// rubber band; a click on a legend entry hides or shows that curve.
class PlotView : public QCustomPlot
{
    Q_OBJECT

public:
    // More curves than this are not drawn: the legend and the drawing would be of no use.
    static constexpr int MaxCurves = 100;

    explicit PlotView(QWidget* parent = nullptr);

    void setTable(PlotTable table, const QString& title);
    const PlotTable& table() const { return m_table; }
    QString title() const;

    int curveCount() const { return int(m_curves.size()); }
    QString curveName(int curve) const;
    bool isCurveVisible(int curve) const;
    void setCurveVisible(int curve, bool visible);

    void setLogarithmic(Qt::Orientation axis, bool on);
    bool isLogarithmic(Qt::Orientation axis) const;

    // Every shown point in view, with a little margin.
    void resetView();

    // What lies under a widget position: the x value's row (or the nearest point of a path).
    QString valuesAt(const QPointF& pos) const;

    // Draws the plot at size on painter (image, SVG, PDF or printer).
    void render(QCPPainter& painter, const QSize& size);

signals:
    void valuesUnderMouse(const QString& text);
    void curveVisibilityChanged(int curve, bool visible);

private:
    void onMouseMove(QMouseEvent* event);
    void onMousePress(QMouseEvent* event);
    void onLegendClick(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);
    void styleLegendItem(int curve);
    QCPAbstractPlottable* plottable(int curve) const { return m_curves.at(curve); }

    PlotTable m_table;
    bool m_functionOfX = true;
    QList<QCPAbstractPlottable*> m_curves;
    QCPTextElement* m_title = nullptr;
};

} // namespace kv::plots
