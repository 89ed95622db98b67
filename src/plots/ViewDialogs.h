#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <variant>

#include "PlotView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace kv::plots {

// The six limits as typed: x, y and (when shown) the right-hand y axis, each from and to.
struct LimitTexts
{
    QString xFrom, xTo, yFrom, yTo, y2From, y2To;
};

// Typed limits read as numbers (a decimal comma is taken too), or what is wrong with them.
std::variant<AxisLimits, QString> parseLimits(const LimitTexts& texts, bool logX, bool logY, bool y2Shown,
                                              const AxisLimits& current);

// View > Axis Limits: type where each axis starts and ends. OK refuses limits that cannot
// be shown and says why in the dialog.
class AxisLimitsDialog : public QDialog
{
    Q_OBJECT

public:
    AxisLimitsDialog(const PlotView& view, QWidget* parent = nullptr);
    AxisLimits limits() const { return m_limits; }

    void accept() override;

private:
    QLineEdit* edit(const QString& name, double value);

    const PlotView& m_view;
    QLineEdit *m_xFrom, *m_xTo, *m_yFrom, *m_yTo, *m_y2From = nullptr, *m_y2To = nullptr;
    QLabel* m_problem;
    AxisLimits m_limits;
};

// View > Columns: the x column, and for each curve whether it is shown and on which y axis.
class ColumnsDialog : public QDialog
{
    Q_OBJECT

public:
    ColumnsDialog(const PlotView& view, QWidget* parent = nullptr);
    int xColumn() const;
    QList<CurveChoice> choices() const;

private:
    void fillCurves();

    const PlotView& m_view;
    QComboBox* m_x;
    QTreeWidget* m_curves;
};

} // namespace kv::plots
