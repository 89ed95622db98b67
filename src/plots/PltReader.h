#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv::plots {

// A line the reader could not use; line 0 stands for the whole file.
struct PltProblem
{
    int line = 0;
    QString text;

    // "line 17: 3 numbers, the header has 4"
    QString describe() const;
    bool operator==(const PltProblem&) const = default;
};

// Columns of a plot file: the first is the x axis, every further one a curve.
struct PlotTable
{
    QStringList names;
    std::vector<std::vector<double>> columns; // columns[column][row]
    // The run's own choices, from "# Title:" and "# Colour:" lines before the header.
    QString title;
    QStringList colours; // one name a curve, in the curves' order

    qsizetype rowCount() const { return columns.empty() ? 0 : qsizetype(columns.front().size()); }
    // x never decreases (gaps aside): a function of x rather than a path in the plane.
    bool xAscending() const;
};

// How a file writes its numbers, when not in C's way (blanks, tabs or commas between
// numbers, a point before the decimals).
enum class NumberLayout {
    Plain,
    DecimalComma, // blanks or tabs between numbers, a comma before the decimals
    Semicolons,   // semicolons between numbers, a comma or a point before the decimals
};

struct PltReadResult
{
    // At most this many problems are kept; problemCount counts all of them.
    static constexpr int MaxListedProblems = 50;

    PlotTable table;
    NumberLayout layout = NumberLayout::Plain;
    QList<PltProblem> problems;
    qsizetype problemCount = 0;
    // Set when nothing can be plotted (empty file, binary data, no row of numbers).
    QString fatal;

    bool usable() const { return fatal.isEmpty(); }
};

// Reads the bytes of a .plt file: a header row of column names, then rows of numbers
// separated by blanks, tabs or commas (or semicolons, with decimal commas). A row that does
// not fit is named in problems and left out; the rest still plots. Never throws.
PltReadResult readPlt(const QByteArray& bytes);

// The title the run gave the plot with these columns: the text after "(N points)" on the
// output's "Plot a, b, c  (N points)  Title" line. Empty when the output names none.
QString plotTitleFromOutput(const QString& outputText, const QStringList& names);

} // namespace kv::plots
