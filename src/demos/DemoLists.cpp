#include "demos/DemoLists.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>

namespace kv {

ListSort sortByColumn(const ListSort& current, int n)
{
    ListSort next = current;
    if (current.sorted && current.key == n - 1) {
        next.order = current.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        next.order = Qt::AscendingOrder;
        next.key = n - 1;
    }
    next.sorted = true;
    return next;
}

void applySort(QTreeWidget& list, const ListSort& sort)
{
    if (!sort.sorted)
        return;
    // The rows are DemoListItems, which compare as a user expects (see listTextLess).
    list.header()->setSortIndicatorShown(true);
    list.sortItems(sort.key, sort.order);
    if (QTreeWidgetItem* current = list.currentItem())
        list.scrollToItem(current); // the chosen demo stays in sight
}

namespace demolists {

namespace {

struct Column
{
    const char* header;
    Qt::Alignment alignment;
    QHeaderView::ResizeMode resize;
};

const Column columns[] = {
    {"Filename", Qt::AlignLeft, QHeaderView::ResizeToContents},
    {"Description", Qt::AlignLeft, QHeaderView::Stretch},
    {"Levels", Qt::AlignHCenter, QHeaderView::ResizeToContents},
    {"Solver", Qt::AlignLeft, QHeaderView::ResizeToContents},
};

// Punctuation and blanks before digits before letters.
int charClass(QChar c)
{
    if (c.isLetter())
        return 2;
    if (c.isDigit())
        return 1;
    return 0;
}

// A row whose cells sort as a list's user expects rather than by character code.
class DemoListItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return listTextLess(text(column), other.text(column));
    }
};

enum class CellFormat { Plain, Bold, GuideDescription };

// First match wins: a guide's description, then any cell of the featured row.
CellFormat formatOf(const CatalogueRow& row, int subItem)
{
    if (isGuide(row.Filename) && subItem == 1)
        return CellFormat::GuideDescription;
    if (row.Filename == FeaturedDemo)
        return CellFormat::Bold;
    return CellFormat::Plain;
}

} // namespace

bool listTextLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(i);
        if (const int classA = charClass(ca), classB = charClass(cb); classA != classB)
            return classA < classB;
        if (const QChar la = ca.toCaseFolded(), lb = cb.toCaseFolded(); la != lb)
            return la < lb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Names that differ only in case keep a fixed order.
    return a < b;
}

bool isGuide(const QString& filename)
{
    return filename == FindGuide || filename == InitiateGuide;
}

QString selectedFileName(const QString& filename)
{
    return filename + (isGuide(filename) ? QStringLiteral(".txt") : QStringLiteral(".kv"));
}

void setUpColumns(QTreeWidget& list)
{
    list.setColumnCount(4);
    list.setRootIsDecorated(false);
    list.setItemsExpandable(false);
    list.setUniformRowHeights(true);
    list.setAllColumnsShowFocus(true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setSortingEnabled(false); // sorted only through the header clicks we handle
    list.header()->setSectionsClickable(true);
    list.header()->setSortIndicatorShown(false);
    list.header()->setStretchLastSection(false);

    auto* header = list.headerItem();
    for (int c = 0; c < 4; ++c) {
        header->setText(c, QString::fromLatin1(columns[c].header));
        header->setTextAlignment(c, columns[c].alignment | Qt::AlignVCenter);
        list.header()->setSectionResizeMode(c, columns[c].resize);
    }
}

QTreeWidgetItem* addRow(QTreeWidget& list, const CatalogueRow& row)
{
    auto* item = new DemoListItem(&list);
    item->setText(0, row.Filename);
    const QString cells[] = {row.Description, row.Levels, row.Solver};
    for (int c = 1; c < 4; ++c) {
        item->setText(c, cells[c - 1]);
        item->setTextAlignment(c, columns[c].alignment | Qt::AlignVCenter);
        const CellFormat format = formatOf(row, c);
        if (format == CellFormat::Plain)
            continue;
        QFont font = list.font();
        font.setBold(true);
        item->setFont(c, font);
        if (format == CellFormat::GuideDescription)
            item->setForeground(c, QBrush(QColor(255, 0, 0)));
    }
    return item;
}

namespace {

// Shows a cell's whole text as its tooltip while the column cuts it. Measured when the
// tooltip is asked for, so any later change of the column widths counts.
class CutTextTips : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid() || !index.data(Qt::ToolTipRole).isNull())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QStyle* style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
        // The item view leaves this margin on each side of a cell's text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        if (cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width() - 2 * margin) {
            QToolTip::showText(event->globalPos(), cell.text, view->viewport(), option.rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return false;
    }
};

} // namespace

void tipCutCells(QTreeWidget& list)
{
    list.setItemDelegate(new CutTextTips(&list));
}

int wholeCellsWidth(const QTreeWidget& list)
{
    // The item view leaves this margin on each side of a cell's text.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    // A description may run to 62 characters; an average one of the list's shows whole.
    constexpr int LongestDescription = 62;
    QString longest;
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        int widest = 0;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list.topLevelItem(i);
            widest = std::max(widest, QFontMetrics(item->font(c)).horizontalAdvance(item->text(c)));
            if (c == 1 && item->text(1).size() > longest.size())
                longest = item->text(1);
        }
        if (c == 1 && !longest.isEmpty()) {
            const QString sample = QString(longest + QLatin1Char(' ') + longest).left(LongestDescription);
            widest = std::max(widest, QFontMetrics(list.font()).horizontalAdvance(sample));
        }
        total += widest + 2 * margin;
    }
    return total;
}

QList<ListSort> addCatalogue(const QList<QTreeWidget*>& lists, const QList<CatalogueTab>& catalogue)
{
    // Alg, BVP, IVP, IP, PDE, Stat, Solvers, Templates.
    static const int buildOrder[] = {0, 2, 1, 3, 4, 5, 6, 7};
    QList<ListSort> sorts(lists.size());
    for (int tab : buildOrder) {
        if (tab >= lists.size() || tab >= catalogue.size() || !lists[tab])
            continue;
        QTreeWidget& list = *lists[tab];
        for (const CatalogueRow& row : catalogue[tab].rows)
            addRow(list, row);
        if (auto* first = list.topLevelItem(0)) {
            list.setCurrentItem(first);
            first->setSelected(true);
        }
    }
    if (TemplatesTab < lists.size() && lists[TemplatesTab]) {
        sorts[TemplatesTab] = ListSort{true, 0, Qt::AscendingOrder};
        applySort(*lists[TemplatesTab], sorts[TemplatesTab]);
    }
    return sorts;
}

} // namespace demolists
} // namespace kv
