/*
 * Builds two modal dialogs over a PlotView: one where axis limits are typed, and one where the x
 * column and each curve's visibility and y axis are chosen. Typed limits pass through typedNumber
 * and parseLimits, which give back either a full AxisLimits built on the view's current one or a
 * message. AxisLimitsDialog::accept shows that message and stays open, or keeps the limits for
 * limits() and closes. ColumnsDialog rebuilds its curve rows from the view's sources each time the
 * x column changes, and choices() reads the ticks back from the data stored on each row.
 */
#include "ViewDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace kv::plots {

namespace {

// Trims the text, turns every comma into a point, then reads it in the C locale, so "1,5" and
// "1.5" both give 1.5, while "1,000.5" becomes "1.000.5" and is refused.
std::optional<double> typedNumber(QString text)
{
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    // Text that does not parse and a result that is infinite or NaN both give nullopt, so no
    // caller has to check for them again.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Starts from current, so an axis that is not read (the right y axis when y2Shown is false) keeps
// its limits. The axes are read as x, then y, then right y, and the first failure ends the call
// with that axis's message. For example, x from "10" to "1" gives "x: the first limit must be
// below the second."
std::variant<AxisLimits, QString> parseLimits(const LimitTexts& texts, bool logX, bool logY, bool y2Shown,
                                              const AxisLimits& current)
{
    AxisLimits limits = current;
    const auto read = [](const QString& axis, const QString& from, const QString& to, bool log,
                         QCPRange& range) -> QString {
        const auto a = typedNumber(from);
        const auto b = typedNumber(to);
        if (!a)
            return QStringLiteral("%1 from: \"%2\" is not a number.").arg(axis, from.trimmed());
        if (!b)
            return QStringLiteral("%1 to: \"%2\" is not a number.").arg(axis, to.trimmed());
        // Written as !(a < b), so two equal limits such as 5 and 5 are refused as well.
        if (!(*a < *b))
            return QStringLiteral("%1: the first limit must be below the second.").arg(axis);
        // Checked before the span test, so a log axis from 0 gets this message rather than the one
        // about drawing.
        if (log && *a <= 0)
            return QStringLiteral("%1: a logarithmic axis starts above zero.").arg(axis);
        // drawable and QCPRange::validRange both have to accept the pair before the range is
        // taken.
        if (!drawable(*a) || !drawable(*b) || !QCPRange::validRange(*a, *b))
            return QStringLiteral("%1: the limits are too far apart or too close to be shown.").arg(axis);
        // The range is written only once every check has passed.
        range = QCPRange(*a, *b);
        return {};
    };
    if (QString e = read(QStringLiteral("x"), texts.xFrom, texts.xTo, logX, limits.x); !e.isEmpty())
        return e;
    if (QString e = read(QStringLiteral("y"), texts.yFrom, texts.yTo, logY, limits.y); !e.isEmpty())
        return e;
    // The right axis is read with logY, so it follows the left axis's log setting. When the right
    // axis is hidden its texts are empty and would not parse, so the read is skipped.
    if (y2Shown) {
        if (QString e = read(QStringLiteral("Right y"), texts.y2From, texts.y2To, logY, limits.y2); !e.isEmpty())
            return e;
    }
    return limits;
}

// Fills every field from view.axisLimits(). The right-axis row is built only when yAxis2 is
// visible; otherwise m_y2From and m_y2To stay null, and accept() uses that null as y2Shown. The
// '&' in each label gives the row an Alt shortcut.
AxisLimitsDialog::AxisLimitsDialog(const PlotView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setObjectName(QStringLiteral("AxisLimitsDialog"));
    setWindowTitle(QStringLiteral("Axis Limits"));
    const AxisLimits now = view.axisLimits();
    auto* form = new QFormLayout;
    const auto row = [&](const QString& label, QLineEdit* from, QLineEdit* to) {
        auto* pair = new QHBoxLayout;
        pair->addWidget(from);
        pair->addWidget(new QLabel(QStringLiteral("to")));
        pair->addWidget(to);
        form->addRow(label, pair);
    };
    m_xFrom = edit(QStringLiteral("xFrom"), now.x.lower);
    m_xTo = edit(QStringLiteral("xTo"), now.x.upper);
    m_yFrom = edit(QStringLiteral("yFrom"), now.y.lower);
    m_yTo = edit(QStringLiteral("yTo"), now.y.upper);
    row(QStringLiteral("&x (%1)").arg(view.xAxis->label()), m_xFrom, m_xTo);
    row(QStringLiteral("&y"), m_yFrom, m_yTo);
    if (view.yAxis2->visible()) {
        m_y2From = edit(QStringLiteral("y2From"), now.y2.lower);
        m_y2To = edit(QStringLiteral("y2To"), now.y2.upper);
        row(QStringLiteral("&Right y"), m_y2From, m_y2To);
    }
    // Stays empty until accept() finds a problem.
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
}

// Shows the value with 8 significant digits, so 0.123456789 appears as 0.12345679.
QLineEdit* AxisLimitsDialog::edit(const QString& name, double value)
{
    auto* e = new QLineEdit(QString::number(value, 'g', 8));
    e->setObjectName(name);
    return e;
}

void AxisLimitsDialog::accept()
{
    // When the right-axis row was not built, its texts are passed as empty strings, and
    // parseLimits never reads them.
    const LimitTexts texts{m_xFrom->text(), m_xTo->text(), m_yFrom->text(), m_yTo->text(),
                           m_y2From ? m_y2From->text() : QString(), m_y2To ? m_y2To->text() : QString()};
    const auto parsed = parseLimits(texts, m_view.isLogarithmic(Qt::Horizontal), m_view.isLogarithmic(Qt::Vertical),
                                    m_y2From != nullptr, m_view.axisLimits());
    // On a problem the message is shown and QDialog::accept is not called, so the dialog stays
    // open with the user's text intact.
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        m_problem->setText(*problem);
        return;
    }
    m_limits = std::get<AxisLimits>(parsed);
    QDialog::accept();
}

// fillCurves runs before the combo's signal is connected. The tree is still empty at that point,
// so the first fill takes its ticks from the view's own curve choices.
ColumnsDialog::ColumnsDialog(const PlotView& view, QWidget* parent) : QDialog(parent), m_view(view)
{
    setObjectName(QStringLiteral("ColumnsDialog"));
    setWindowTitle(QStringLiteral("Columns"));
    m_x = new QComboBox;
    m_x->setObjectName(QStringLiteral("xColumn"));
    m_x->addItems(view.columnNames());
    m_x->setCurrentIndex(view.xColumn());
    m_curves = new QTreeWidget;
    m_curves->setObjectName(QStringLiteral("curves"));
    m_curves->setHeaderLabels({QStringLiteral("Curve"), QStringLiteral("Shown"), QStringLiteral("Right y axis")});
    m_curves->setRootIsDecorated(false);
    m_curves->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_curves->setMinimumSize(420, 300);
    fillCurves();
    connect(m_x, &QComboBox::currentIndexChanged, this, [this] { fillCurves(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&x axis:"), m_x);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_curves, 1);
    layout->addWidget(buttons);
}

// For each source, finds the x column by a case-insensitive match against the combo's text, or
// uses column 0 when no name matches. Every other column then becomes a row. Each row stores its
// source index and column name under UserRole and UserRole + 1 for choices().
void ColumnsDialog::fillCurves()
{
    // What the user ticked so far stays ticked when another x column is chosen.
    QList<CurveChoice> before = m_curves->topLevelItemCount() > 0 ? choices() : m_view.curveChoices();
    m_curves->clear();
    const QString xName = m_x->currentText();
    for (int s = 0; s < m_view.sourceCount(); ++s) {
        const PlotSource& source = m_view.source(s);
        const QStringList& names = source.table->names;
        int x = 0;
        for (int c = 0; c < names.size(); ++c)
            if (names.at(c).compare(xName, Qt::CaseInsensitive) == 0)
                x = c;
        for (int c = 0; c < names.size(); ++c) {
            if (c == x)
                continue;
            CurveChoice choice{s, names.at(c)};
            // Matched by source and column name, so a column that was the x before comes back with
            // any earlier ticks it had.
            for (const CurveChoice& b : std::as_const(before))
                if (b.source == s && b.column == names.at(c))
                    choice = b;
            QString text = names.at(c);
            // The source label is added only when several files are drawn together, to tell
            // same-named curves apart.
            if (m_view.sourceCount() > 1)
                text += QStringLiteral(" (%1)").arg(source.label);
            auto* item = new QTreeWidgetItem(m_curves, {text});
            item->setData(0, Qt::UserRole, s);
            item->setData(0, Qt::UserRole + 1, names.at(c));
            item->setCheckState(1, choice.visible ? Qt::Checked : Qt::Unchecked);
            item->setCheckState(2, choice.secondAxis ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// Index into the combo, which was filled from view.columnNames().
int ColumnsDialog::xColumn() const
{
    return m_x->currentIndex();
}

// One entry per row in row order: the source, the column name, then the "Shown" and "Right y axis"
// ticks.
QList<CurveChoice> ColumnsDialog::choices() const
{
    QList<CurveChoice> list;
    for (int i = 0; i < m_curves->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_curves->topLevelItem(i);
        list.append({item->data(0, Qt::UserRole).toInt(), item->data(0, Qt::UserRole + 1).toString(),
                     item->checkState(1) == Qt::Checked, item->checkState(2) == Qt::Checked});
    }
    return list;
}

} // namespace kv::plots
