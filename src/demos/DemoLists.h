#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include "demos/DemoCatalogue.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

// The list's "Sorted", "SortKey" (0-based column) and "SortOrder".
struct ListSort
{
    bool sorted = false;
    int key = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const ListSort&) const = default;
};

// A click on the header of 1-based column n: the sort column toggles its order,
// any other column becomes the ascending sort column.
ListSort sortByColumn(const ListSort& current, int n);

// Sorts the list's rows by the key column's text, in the order the state names, the way
// a user expects of a list: case-insensitive, punctuation before digits before letters.
// Does nothing for an unsorted state.
void applySort(QTreeWidget& list, const ListSort& sort);

namespace demolists {

// The order of two cell texts in a sorted list: case-insensitive, and punctuation
// (the guides' "^") before digits before letters.
bool listTextLess(const QString& a, const QString& b);

// The two guide names, compared exactly.
bool isGuide(const QString& filename);

// The file a row stands for: a guide's ".txt", any other row's ".kv".
QString selectedFileName(const QString& filename);

// Report view, four columns "Filename", "Description", "Levels" (centred), "Solver".
// Filename, Levels and Solver take the width of their widest text; Description takes
// the rest of the list's width.
void setUpColumns(QTreeWidget& list);

// Adds one catalogue row at the end: the item text is the file name, the three sub-items
// follow, formatted as the guide and featured rows require.
QTreeWidgetItem* addRow(QTreeWidget& list, const CatalogueRow& row);

// Fills lists (indexed by tab: Alg, IVP, BVP, IP, PDE, Stat, Solv, Temp) from the catalogue
// in build order, selects each list's first row and returns the sort state of each list:
// only Templates comes out sorted, by file name ascending.
QList<ListSort> addCatalogue(const QList<QTreeWidget*>& lists, const QList<CatalogueTab>& catalogue);

// A cell whose column is too narrow for its text shows the whole text as a tooltip;
// a cell shown whole has none.
void tipCutCells(QTreeWidget& list);

// The width of the list's viewport that shows every cell whole, with the Description
// column wide enough for a description of the longest length the catalogue allows.
int wholeCellsWidth(const QTreeWidget& list);

// Tab index of the Templates list, the one the build sorts.
constexpr int TemplatesTab = 7;

} // namespace demolists
} // namespace kv
