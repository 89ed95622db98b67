#pragma once

#include <QHash>
#include <memory>
#include <qcustomplot.h>
#include <vector>

#include "CurvePlot.h"
#include "PltReader.h"

namespace kv::plots {

// The nearest row to x in a column that never decreases (NaN rows aside); -1 when none.
qsizetype nearestRow(const std::vector<double>& xs, double x);

// "t = 0.06   theta = 2.48941   omega = -0.35392": the row's values of the x column and the
// columns shown.
QString rowValuesText(const PlotTable& table, qsizetype row, const QList<bool>& shown);

// One table in the plot: a file, or one run of it. The label names its curves in an overlay.
struct PlotSource
{
    QString label;
    std::shared_ptr<const PlotTable> table;
};

enum class LegendPlace { Best, TopLeft, TopRight, BottomLeft, BottomRight, Outside, Hidden, Moved };

// Whether a column of a table is drawn, and against which y axis.
struct CurveChoice
{
    int source = 0;
    QString column;
    bool visible = true;
    bool secondAxis = false;
    bool operator==(const CurveChoice&) const = default;
};

// The shown ranges of the axes (y2 only matters while a curve is on it).
struct AxisLimits
{
    QCPRange x, y, y2;
    bool operator==(const AxisLimits&) const = default;
};

// The curves of one or more tables: a chosen x column, one curve per further column.
// Wheel zooms, dragging pans, a drag with Ctrl or Shift (or the right button) zooms to a
// rubber band; the keys +, - and the arrows zoom and pan, Backspace goes back one view.
// A click on a legend entry hides or shows that curve; dragging the legend moves it.
class PlotView : public QCustomPlot
{
    Q_OBJECT

public:
    // With more curves than this the legend starts hidden: it could not name them all.
    static constexpr int LegendCurves = 30;
    // Views kept for going back.
    static constexpr int HistoryDepth = 100;

    enum class KeepView { No, IfSameColumns };

    explicit PlotView(QWidget* parent = nullptr);

    // One file.
    void setTable(PlotTable table, const QString& title, KeepView keep = KeepView::No);
    // Several files or runs in one plot, each curve named by its source's label.
    void setSources(QList<PlotSource> sources, const QString& title, KeepView keep = KeepView::No);
    const PlotTable& table() const;
    int sourceCount() const { return int(m_sources.size()); }
    const PlotSource& source(int index) const { return m_sources.at(std::size_t(index)); }
    QString title() const;

    // Columns of the first table; the x column is chosen by name in every table.
    QStringList columnNames() const;
    int xColumn() const;
    void setXColumn(int column);

    int curveCount() const { return int(m_curves.size()); }
    CurvePlot* curve(int index) const { return m_curves.at(index); }
    QString curveName(int curve) const;
    bool isCurveVisible(int curve) const;
    void setCurveVisible(int curve, bool visible);
    bool isOnSecondAxis(int curve) const;
    void setOnSecondAxis(int curve, bool on);
    // Every column of every table but its x column, as drawn now.
    QList<CurveChoice> curveChoices() const;
    // A new x column and the curves' choices at once; the view is reset.
    void setColumns(int xColumn, const QList<CurveChoice>& choices);

    void setLogarithmic(Qt::Orientation axis, bool on);
    bool isLogarithmic(Qt::Orientation axis) const;

    // Every shown point in view, with a little margin; values that cannot be drawn
    // (infinite, missing, beyond DrawableLimit) are left out of the ranges.
    void resetView();
    // The user's own reset: the view before it can be gone back to.
    void showAll();
    void zoomBy(double factor);
    // Moves the view by fractions of its width and height.
    void panBy(double dx, double dy);
    bool canGoBack() const { return !m_history.isEmpty(); }
    void goBack();
    AxisLimits axisLimits() const;
    void setAxisLimits(const AxisLimits& limits);
    // Limits the user typed: a view like any other, so Back returns from it.
    void typeAxisLimits(const AxisLimits& limits);

    LegendPlace legendPlace() const { return m_legendPlace; }
    void setLegendPlace(LegendPlace place);
    // The legend's rectangle in widget pixels; empty when it is not shown.
    QRectF legendRect() const;

    void setGridShown(bool on);
    bool isGridShown() const;
    void setCrosshairShown(bool on);
    bool isCrosshairShown() const { return m_crosshair; }

    // What lies under a widget position: the x value's row (or the nearest point of a path).
    QString valuesAt(const QPointF& pos) const;
    // The values last shown under the mouse as tab-separated lines, names first.
    QString hoveredValues() const { return m_hoveredValues; }
    // What could not be drawn, for the status bar; empty when everything was.
    QString specialValuesNote() const;
    // The shown curves' rows in view (all rows of a path) as comma-separated text.
    QString shownDataCsv() const;

    // Draws the plot at size on painter (image, SVG, PDF or printer); scale enlarges text,
    // lines and marks alike, as the window would look at that zoom.
    void render(QCPPainter& painter, const QSize& size, double scale = 1.0);

signals:
    void valuesUnderMouse(const QString& text);
    void curveVisibilityChanged(int curve, bool visible);
    // The curves were made anew (other x column, axis, tables).
    void curvesChanged();
    void historyChanged();

protected:
    void updateLayout() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct CurveState
    {
        bool visible = true;
        bool secondAxis = false;
    };
    struct Hover
    {
        int source = -1;
        qsizetype row = -1;
        int curve = -1; // for a path: the curve whose point is nearest
    };
    enum class Gesture { None, Wheel, Keys };

    void buildCurves();
    void updateLabels();
    void applyLegendPlace();
    void placeLegendWhereItHidesLeast();
    void styleLegendItem(int curve);
    void onLegendClick(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);
    QString stateKey(int source, int column) const;
    int xColumnOf(int source) const;
    bool sourceIsFunction(int source) const;
    Hover hoverAt(const QPointF& pos) const;
    QString hoverText(const Hover& hover, const QPointF& pos) const;
    QString hoverCopy(const Hover& hover) const;
    void pushHistory(const AxisLimits& limits);
    void beginGesture(Gesture gesture);
    friend class Crosshair;

    std::vector<PlotSource> m_sources;
    QString m_xName;
    QList<CurvePlot*> m_curves;
    QList<int> m_curveSource; // the source of each curve
    QHash<QString, CurveState> m_state;
    QCPTextElement* m_title = nullptr;
    class Crosshair* m_crosshairItem = nullptr;
    bool m_crosshair = true;
    Hover m_hover;
    QString m_hoveredValues;

    LegendPlace m_legendPlace = LegendPlace::Best;
    bool m_legendOutside = false;
    bool m_legendDragging = false;
    bool m_mouseDown = false;
    QPointF m_legendGrab;
    QRectF m_legendStart;

    QList<AxisLimits> m_history;
    Gesture m_gesture = Gesture::None;
    AxisLimits m_pressLimits;
};

} // namespace kv::plots
