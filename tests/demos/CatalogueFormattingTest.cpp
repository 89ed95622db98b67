/*
 * Tests the list helpers behind the demo catalogue: column setup and row adding in demolists,
 * sorting through applySort and sortByColumn, and filling all tabs through addCatalogue. Each test
 * builds a QTreeWidget, fills it through these helpers, and reads back texts, fonts, colours,
 * alignment, order and selection. cellOf reduces a cell's font and foreground to one of three
 * kinds, so the expected formatting can be written as a table.
 */
#include <QColor>
#include <QTreeWidget>
#include <algorithm>

#include "demos/DemoCatalogue.h"
#include "demos/DemoLists.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

enum class Cell { Plain, Bold, BoldRed };

Cell cellOf(const QTreeWidgetItem& item, int column)
{
    // Plain means nothing set on the cell at all: the list's own font and colour.
    if (!item.data(column, Qt::FontRole).isValid() && !item.data(column, Qt::ForegroundRole).isValid())
        return Cell::Plain;
    // Bold red requires a foreground set to pure red (255, 0, 0). Bold requires bold with no
    // foreground set at all. Any other mix, such as red without bold or bold with a different
    // colour, counts as Plain.
    const bool bold = item.font(column).bold();
    const bool red = item.data(column, Qt::ForegroundRole).isValid()
                     && item.foreground(column).color() == QColor(255, 0, 0);
    if (bold && red)
        return Cell::BoldRed;
    return bold && !item.data(column, Qt::ForegroundRole).isValid() ? Cell::Bold : Cell::Plain;
}

struct FormatCase
{
    const char* name;
    CatalogueRow row;
    Cell description, levels, solver;
    const char* selectedFile;
};

// Only the exact guide names get a bold red description, even the one with a solver filled in.
// Only the exact featured name is bold in all three columns; a longer name, or the same name in
// other case, stays plain. selectedFile shows the extension rule: "^find-stmt" is not a guide and
// so maps to .kv.
const FormatCase formatCases[] = {
    {"find guide", {"^FIND-stmt", "Solver Guide", "00", ""}, Cell::BoldRed, Cell::Plain, Cell::Plain,
     "^FIND-stmt.txt"},
    {"initiate guide", {"^Initiate-stmt", "Integration Guide", "00", "RK4"}, Cell::BoldRed, Cell::Plain,
     Cell::Plain, "^Initiate-stmt.txt"},
    {"featured demo", {"CurveFit3L", "Fit a curve", "10", "NEWTON/SIMPLEX"}, Cell::Bold, Cell::Bold,
     Cell::Bold, "CurveFit3L.kv"},
    {"featured name with more characters", {"CurveFit3L2", "Another fit", "10", "NEWTON"}, Cell::Plain,
     Cell::Plain, Cell::Plain, "CurveFit3L2.kv"},
    {"featured name in other case", {"curvefit3l", "Lower case", "10", "NEWTON"}, Cell::Plain, Cell::Plain,
     Cell::Plain, "curvefit3l.kv"},
    {"guide name in other case", {"^find-stmt", "Not a guide", "00", ""}, Cell::Plain, Cell::Plain,
     Cell::Plain, "^find-stmt.kv"},
    {"plain demo with empty solver", {"Orbit", "Two bodies", "01", ""}, Cell::Plain, Cell::Plain,
     Cell::Plain, "Orbit.kv"},
};

TEST(CatalogueFormatting, AddRowFormatsSubItemsByRowKind)
{
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.name);
        QTreeWidget list;
        demolists::setUpColumns(list);
        QTreeWidgetItem* item = demolists::addRow(list, c.row);

        ASSERT_EQ(list.topLevelItemCount(), 1);
        EXPECT_EQ(item->columnCount(), 4);
        const QStringList texts = {item->text(0), item->text(1), item->text(2), item->text(3)};
        EXPECT_EQ(texts, QStringList({c.row.Filename, c.row.Description, c.row.Levels, c.row.Solver}));
        // Column 0 holds the filename, and no font or colour is ever set on it.
        EXPECT_EQ(cellOf(*item, 0), Cell::Plain) << "the item text is never formatted";
        EXPECT_EQ(cellOf(*item, 1), c.description);
        EXPECT_EQ(cellOf(*item, 2), c.levels);
        EXPECT_EQ(cellOf(*item, 3), c.solver);
        EXPECT_EQ(demolists::selectedFileName(c.row.Filename), QString::fromLatin1(c.selectedFile));
    }
}

TEST(CatalogueFormatting, ListsHaveTheFourColumnsInOrder)
{
    QTreeWidget list;
    demolists::setUpColumns(list);
    const QTreeWidgetItem* header = list.headerItem();
    const struct { const char* text; Qt::Alignment align; } columns[] = {
        {"Filename", Qt::AlignLeft},
        {"Description", Qt::AlignLeft},
        {"Levels", Qt::AlignHCenter},
        {"Solver", Qt::AlignLeft},
    };
    ASSERT_EQ(list.columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(columns[c].text);
        EXPECT_EQ(header->text(c), QString::fromLatin1(columns[c].text));
        // Only the horizontal bits are compared, and Levels must be centred both in the header and
        // on every added row.
        EXPECT_EQ(Qt::Alignment(header->textAlignment(c)) & Qt::AlignHorizontal_Mask, columns[c].align);
    }
    QTreeWidgetItem* row = demolists::addRow(list, {"Orbit", "Two bodies", "01", ""});
    EXPECT_EQ(Qt::Alignment(row->textAlignment(2)) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// Sorted as a list's user expects: case-insensitive, punctuation before digits before
// letters. Each table's rows stand in an order that character codes would not give.
TEST(CatalogueFormatting, SortedListsCompareAsAUserExpects)
{
    const struct
    {
        const char* name;
        int column;
        QStringList rows;     // cell texts in catalogue order
        QStringList ascending;
    } cases[] = {
        {"guides lead the file names", 0,
         {"TmplIVP", "^FIND-stmt", "batchFit", "^Initiate-stmt", "Zeta", "apple"},
         {"^FIND-stmt", "^Initiate-stmt", "apple", "batchFit", "TmplIVP", "Zeta"}},
        {"case is ignored", 0, {"beta", "Alpha", "alpine", "BETB"}, {"Alpha", "alpine", "beta", "BETB"}},
        {"digits before letters, punctuation first", 0, {"x1", "xa", "x_", "X0"}, {"x_", "X0", "x1", "xa"}},
        {"a shorter name before its longer form", 0, {"CurveFit3Lb", "curvefit3l"}, {"curvefit3l", "CurveFit3Lb"}},
        {"descriptions", 1,
         {"book: tank draining", "Book: Beam", "'Find' statement Guide", "a circle"},
         {"'Find' statement Guide", "a circle", "Book: Beam", "book: tank draining"}},
        {"solvers", 3, {"velloc", "Ambrel/Tavrun", "", "ambrel"}, {"", "ambrel", "Ambrel/Tavrun", "velloc"}},
    };
    // Each case fills only the tested column, with fixed values elsewhere, and checks that
    // descending order is the exact reverse of ascending. For example, "x_", "X0", "x1", "xa"
    // ascend as punctuation, then digits, then letters, with case ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidget list;
        demolists::setUpColumns(list);
        for (const QString& text : c.rows) {
            CatalogueRow row{QStringLiteral("f"), QStringLiteral("d"), QStringLiteral("00"), QStringLiteral("s")};
            (c.column == 0 ? row.Filename : c.column == 1 ? row.Description : row.Solver) = text;
            demolists::addRow(list, row);
        }
        auto order = [&] {
            QStringList texts;
            for (int i = 0; i < list.topLevelItemCount(); ++i)
                texts << list.topLevelItem(i)->text(c.column);
            return texts;
        };

        applySort(list, ListSort{true, c.column, Qt::AscendingOrder});
        EXPECT_EQ(order(), c.ascending);

        applySort(list, ListSort{true, c.column, Qt::DescendingOrder});
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(order(), descending);
    }
}

TEST(CatalogueFormatting, SortByColumnTogglesOnlyTheSortColumn)
{
    const struct { const char* name; ListSort before; int clicked; ListSort after; } cases[] = {
        {"unsorted list, first column", {false, 0, Qt::AscendingOrder}, 1, {true, 0, Qt::AscendingOrder}},
        {"unsorted list keeps no old order", {false, 2, Qt::DescendingOrder}, 3, {true, 2, Qt::AscendingOrder}},
        {"same column flips to descending", {true, 2, Qt::AscendingOrder}, 3, {true, 2, Qt::DescendingOrder}},
        {"same column flips back", {true, 2, Qt::DescendingOrder}, 3, {true, 2, Qt::AscendingOrder}},
        {"another column starts ascending", {true, 2, Qt::DescendingOrder}, 2, {true, 1, Qt::AscendingOrder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // clicked is 1-based. Clicking 3 on a list sorted by column 2 flips the order, while
        // clicking 2 moves to column 1 ascending. An unsorted list always starts ascending on the
        // clicked column, whatever order it held before.
        EXPECT_EQ(sortByColumn(c.before, c.clicked), c.after);
    }
}

TEST(CatalogueFormatting, AddCatalogueSelectsFirstRowsAndSortsOnlyTemplates)
{
    QList<CatalogueTab> catalogue;
    // All eight tabs get the same three rows, so only the tab index can make their results differ.
    for (int tab = 0; tab < 8; ++tab)
        catalogue.append({QStringLiteral("Tab"), QStringLiteral("List"),
                          {{"b", "second", "10", ""}, {"^FIND-stmt", "Solver Guide", "00", ""}, {"A", "first", "01", ""}}});
    // The unique_ptrs own the widgets, while lists holds the raw pointers that addCatalogue takes.
    std::vector<std::unique_ptr<QTreeWidget>> owned;
    QList<QTreeWidget*> lists;
    for (int tab = 0; tab < 8; ++tab) {
        owned.push_back(std::make_unique<QTreeWidget>());
        demolists::setUpColumns(*owned.back());
        lists.append(owned.back().get());
    }

    const QList<ListSort> sorts = demolists::addCatalogue(lists, catalogue);

    ASSERT_EQ(sorts.size(), 8);
    for (int tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        QTreeWidget& l = *lists[tab];
        QStringList names;
        for (int i = 0; i < l.topLevelItemCount(); ++i)
            names.append(l.topLevelItem(i)->text(0));
        const bool templates = tab == demolists::TemplatesTab;
        // The guide leads, then the names regardless of case.
        EXPECT_EQ(names, templates ? QStringList({"^FIND-stmt", "A", "b"}) : QStringList({"b", "^FIND-stmt", "A"}));
        // Only the Templates tab is sorted: guide first, then "A" before "b" with case ignored.
        // The other tabs keep catalogue order and return a default ListSort.
        const ListSort expected = templates ? ListSort{true, 0, Qt::AscendingOrder} : ListSort{};
        EXPECT_EQ(sorts[tab], expected);
        ASSERT_NE(l.currentItem(), nullptr);
        // The first row added, "b", is current and selected on every tab, even on Templates, where
        // sorting moves it last.
        EXPECT_EQ(l.currentItem()->text(0), QStringLiteral("b")) << "the first row added stays selected";
        EXPECT_TRUE(l.currentItem()->isSelected());
    }
}

} // namespace
} // namespace kv
