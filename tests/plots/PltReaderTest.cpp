/*
 * Tests readPlt, which turns the bytes of a .plt file into a PltReadResult: named columns, a
 * number layout, the described problems with their total count, and a fatal message when nothing
 * can be plotted. A parameterised table of ReaderRow inputs covers line endings, separators,
 * encodings, comments, missing headers, bad rows, numbers beyond double's range and decimal
 * commas, all checked by one test body. Further tests cover the cap on listed problems, a million
 * rows, a very wide header, every shipped .plt against the Plot line of its .out, Title and Colour
 * comment lines, xAscending and plotTitleFromOutput.
 */
#include "PlotsTestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/Cp1252.h"
#include "plots/PltReader.h"

namespace kv::plots {
namespace {

// One input and what readPlt should make of it; when fatal is non-empty only problems and fatal
// are checked, otherwise lastRow must hold one value per column.
struct ReaderRow
{
    const char* name;
    QByteArray bytes;
    QStringList names;
    qsizetype rows;
    QStringList problems; // described
    QString fatal;
    // The last row as read, when rows > 0.
    std::vector<double> lastRow;
    // How the numbers were written, when not as C writes them.
    NumberLayout layout = NumberLayout::Plain;
};

// Lets gtest show a failing parameter by its name instead of its bytes.
void PrintTo(const ReaderRow& row, std::ostream* os)
{
    *os << row.name;
}

// The kept problems, each turned into text by describe(), in the order readPlt listed them.
QStringList described(const PltReadResult& r)
{
    QStringList list;
    for (const PltProblem& p : r.problems)
        list.append(p.describe());
    return list;
}

// Row -1 is the header y0, y1 and so on; rows 0 and 1 hold r*c. Every value is followed by a
// blank, the last one too, so for 3 columns the bytes are "y0 y1 y2 \r\n0 0 0 \r\n0 1 2 \r\n".
QByteArray wideFile(int columns)
{
    QByteArray bytes;
    for (int r = -1; r < 2; ++r) {
        for (int c = 0; c < columns; ++c)
            bytes += (r < 0 ? "y" + QByteArray::number(c) : QByteArray::number(r * c)) + ' ';
        bytes += "\r\n";
    }
    return bytes;
}

QStringList wideNames(int columns)
{
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names.append(QStringLiteral("y%1").arg(c));
    return names;
}

// wideRow(n, 1) is the last row wideFile writes: 0, 1, up to n-1.
std::vector<double> wideRow(int columns, int row)
{
    std::vector<double> values;
    for (int c = 0; c < columns; ++c)
        values.push_back(double(row * c));
    return values;
}

class PltReaderTable : public ::testing::TestWithParam<ReaderRow>
{
};

TEST_P(PltReaderTable, ReadsColumnsAndNamesEveryLineLeftOut)
{
    const ReaderRow& row = GetParam();
    const PltReadResult r = readPlt(row.bytes);

    EXPECT_EQ(r.fatal, row.fatal);
    EXPECT_EQ(described(r), row.problems);
    // problemCount must equal the listed count, so no row in this table reaches the listing cap.
    EXPECT_EQ(r.problemCount, row.problems.size());
    // The return comes after the problem checks, so a fatal case such as NoRowReadable still has
    // its two problems compared.
    if (!row.fatal.isEmpty())
        return;
    EXPECT_EQ(r.table.names, row.names);
    EXPECT_EQ(r.layout, row.layout);
    ASSERT_EQ(r.table.columns.size(), std::size_t(row.names.size()));
    ASSERT_EQ(r.table.rowCount(), row.rows);
    for (const auto& column : r.table.columns)
        EXPECT_EQ(qsizetype(column.size()), row.rows);
    ASSERT_EQ(row.lastRow.size(), r.table.columns.size());
    for (std::size_t c = 0; c < row.lastRow.size(); ++c) {
        const double got = r.table.columns[c].back();
        // NaN never equals itself, so expected gaps are compared with isnan.
        if (std::isnan(row.lastRow[c]))
            EXPECT_TRUE(std::isnan(got)) << "column " << c;
        else
            EXPECT_DOUBLE_EQ(got, row.lastRow[c]) << "column " << c;
    }
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// The lambda names each instance after row.name. In ShortRowIsNamedAndLeftOut the third line has 3
// numbers against 4 names, so 2 rows remain and the last is 2 3 4 5; a lone column gets a "row"
// column counting 1, 2, 3, giving a last row of 3 and 7; "1,5" reads as 1.5 under a blank-split
// header but as 1 and 5 under "t,y".
INSTANTIATE_TEST_SUITE_P(
    Inputs, PltReaderTable,
    ::testing::Values(
        ReaderRow{"LineFeeds", "   t   y\n   0   1\n 0.5 2.5\n", {"t", "y"}, 2, {}, {}, {0.5, 2.5}},
        ReaderRow{"CarriageReturnLineFeeds", "t y\r\n0 1\r\n1 -3.25\r\n", {"t", "y"}, 2, {}, {}, {1, -3.25}},
        ReaderRow{"LoneCarriageReturns", "t y\r0 1\r2 4\r", {"t", "y"}, 2, {}, {}, {2, 4}},
        ReaderRow{"BlankLinesAnywhere", "\r\n\r\nt y\r\n\r\n0 1\r\n   \r\n1 2\r\n\r\n", {"t", "y"}, 2, {}, {}, {1, 2}},
        ReaderRow{"TabsAndCommas", "t,\ty, z\n0,\t1, 2\n1,3,4\n", {"t", "y", "z"}, 2, {}, {}, {1, 3, 4}},
        ReaderRow{"ShortRowIsNamedAndLeftOut", "t a b c\n0 1 2 3\n1 2 3\n2 3 4 5\n", {"t", "a", "b", "c"}, 2,
                  {"line 3: 3 numbers, the header has 4"}, {}, {2, 3, 4, 5}},
        ReaderRow{"LongRowIsNamedAndLeftOut", "t a\n0 1\n1 2 3\n", {"t", "a"}, 1,
                  {"line 3: 3 numbers, the header has 2"}, {}, {0, 1}},
        ReaderRow{"OneNumberRow", "t a\n0 1\n7\n", {"t", "a"}, 1, {"line 3: 1 number, the header has 2"}, {}, {0, 1}},
        ReaderRow{"NonNumberIsNamedAndLeftOut", "t a\n0 1\n1 abc\n2 3\n", {"t", "a"}, 2,
                  {"line 3: \"abc\" is not a number"}, {}, {2, 3}},
        ReaderRow{"ExponentsSignsAndGaps", "x y\n+1.5E+02 -2e-3\n2 1.0D+01\n3 NaN\n", {"x", "y"}, 3, {}, {},
                  {3, NaN}},
        ReaderRow{"CommentLines", "# from a run\nt y\n! note\n0 1\n", {"t", "y"}, 1, {}, {}, {0, 1}},
        ReaderRow{"NoHeaderNumbersTheColumns", "0 1 2\n1 2 3\n", {"Column 1", "Column 2", "Column 3"}, 2, {}, {},
                  {1, 2, 3}},
        ReaderRow{"NoHeaderShortRow", "0 1 2\n1 2\n", {"Column 1", "Column 2", "Column 3"}, 1,
                  {"line 2: 2 numbers, the first row has 3"}, {}, {0, 1, 2}},
        ReaderRow{"SingleColumnAgainstRowNumber", "y\n5\n6\n7\n", {"row", "y"}, 3, {}, {}, {3, 7}},
        ReaderRow{"ByteOrderMarkAndEndOfFileMark", "\xEF\xBB\xBFt y\r\n0 1\r\n\x1A", {"t", "y"}, 1, {}, {}, {0, 1}},
        ReaderRow{"HeaderInWindows1252", "t \xB0" "C\n0 1\n", {"t", QString::fromUtf8("\u00B0C")}, 1, {}, {}, {0, 1}},
        ReaderRow{"EmptyFile", "", {}, 0, {}, "The file is empty.", {}},
        ReaderRow{"BlanksOnly", " \r\n\t\r\n", {}, 0, {}, "The file is empty.", {}},
        ReaderRow{"HeaderOnly", "t theta omega\r\n", {}, 0, {}, "The file has a header but no rows of numbers.", {}},
        ReaderRow{"NoRowReadable", "t y\n1\n2 x\n", {}, 0,
                  {"line 2: 1 number, the header has 2", "line 3: \"x\" is not a number"},
                  "No row of the file could be read.", {}},
        // Beyond double's range: too large is infinite, too small is zero, with its sign.
        ReaderRow{"BeyondTheRange", "t a b c d e\n0 1e400 -1e400 1e-400 -1e-400 1.0D+400\n", {"t", "a", "b", "c", "d", "e"},
                  1, {}, {}, {0, Inf, -Inf, 0, -0.0, Inf}},
        ReaderRow{"TinyWithoutExponent", "t a\n0 0." + QByteArray(400, '0') + "1\n", {"t", "a"}, 1, {}, {}, {0, 0}},
        ReaderRow{"InfinitiesAndGaps", "t y\n0 0\n1 50\n2 -inf\n3 inf\n4 nan\n", {"t", "y"}, 5, {}, {}, {4, NaN}},
        ReaderRow{"DecimalCommaBesidePoints", "t y\n0.5 1,5\n1 2,25\n", {"t", "y"}, 2, {}, {}, {1, 2.25},
                  NumberLayout::DecimalComma},
        ReaderRow{"DecimalCommasOnly", "t a b\n1,5 2,5 3,5\n2 -0,5 1e3\n", {"t", "a", "b"}, 2, {}, {},
                  {2, -0.5, 1000}, NumberLayout::DecimalComma},
        ReaderRow{"DecimalCommasWithoutHeader", "0,5\t1,5\n1,0\t2,5\n", {"Column 1", "Column 2"}, 2, {}, {},
                  {1, 2.5}, NumberLayout::DecimalComma},
        // Commas between numbers stay separators, with or without blanks after them.
        ReaderRow{"CommasSeparateWithoutBlanks", "t,y\n0,1\n1,5\n", {"t", "y"}, 2, {}, {}, {1, 5}},
        ReaderRow{"Semicolons", "t;y;z\r\n0;1,5;2\r\n1;2,25;-3,5E2\r\n", {"t", "y", "z"}, 2, {}, {},
                  {1, 2.25, -350}, NumberLayout::Semicolons},
        ReaderRow{"SemicolonsAndPoints", "\"t\"; \"y\"\n0; 1.5\n1; 2.5\n", {"t", "y"}, 2, {}, {}, {1, 2.5},
                  NumberLayout::Semicolons},
        ReaderRow{"ProseIsNotNumbers", "t y\n0 1\nthe run stopped here\n", {"t", "y"}, 1,
                  {"line 3: \"the\" is not a number"}, {}, {0, 1}},
        ReaderRow{"ByteOrderMarkMeansUtf8", "\xEF\xBB\xBFt Temp\xC2\xB0" "C\r\n0 20\r\n", {"t", QString::fromUtf8("Temp\u00B0C")},
                  1, {}, {}, {0, 20}},
        ReaderRow{"Utf8WithoutMark", "t \xCE\xB8\n0 1\n", {"t", QString::fromUtf8("\u03B8")}, 1, {}, {}, {0, 1}},
        ReaderRow{"TwoHundredColumns", wideFile(200), wideNames(200), 2, {}, {}, wideRow(200, 1)},
        ReaderRow{"BinaryData", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13), {}, 0, {},
                  "The file holds binary data, not rows of numbers.", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PltReader, KeepsFiftyProblemsAndCountsTheRest)
{
    QByteArray bytes = "t y\n0 1\n";
    for (int i = 0; i < 200; ++i)
        bytes += "1 2 3\n";
    const PltReadResult r = readPlt(bytes);
    EXPECT_TRUE(r.usable());
    EXPECT_EQ(r.problems.size(), PltReadResult::MaxListedProblems);
    EXPECT_EQ(r.problemCount, 200);
    EXPECT_EQ(r.problems.last().line, 52);
}

TEST(PltReader, ReadsAMillionRows)
{
    QByteArray bytes = "t y z\r\n";
    // Reserving up front avoids repeated growth while about a million lines are appended.
    bytes.reserve(40'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        bytes += QByteArray::number(i * 0.001, 'g', 10) + ' ' + QByteArray::number(i) + " -" + QByteArray::number(i % 7) + "\r\n";
    const PltReadResult r = readPlt(bytes);
    ASSERT_TRUE(r.usable()) << r.fatal.toStdString();
    EXPECT_EQ(r.problemCount, 0);
    EXPECT_EQ(r.table.rowCount(), 1'000'000);
    EXPECT_DOUBLE_EQ(r.table.columns[0].back(), 999.999);
    EXPECT_DOUBLE_EQ(r.table.columns[1].back(), 999999);
    EXPECT_DOUBLE_EQ(r.table.columns[2].back(), -(999999 % 7));
    // The first column rises by 0.001 each row, so the table counts as x ascending.
    EXPECT_TRUE(r.table.xAscending());
}

// A header of many names over a few rows is read without reserving rows for every
// line of the file in every column.
TEST(PltReader, AVeryWideFileIsReadWithinItsOwnSize)
{
    // With 200000 columns over 3 rows, it is the capacity bound of 3 per column that is checked,
    // not only the row count.
    constexpr int Width = 200'000;
    QByteArray bytes;
    for (int c = 0; c < Width; ++c)
        bytes += "c" + QByteArray::number(c) + ' ';
    bytes += '\n';
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < Width; ++c)
            bytes += "1 ";
        bytes += '\n';
    }
    const PltReadResult r = readPlt(bytes);
    ASSERT_TRUE(r.usable());
    EXPECT_EQ(r.table.names.size(), Width);
    EXPECT_EQ(r.table.rowCount(), 3);
    EXPECT_LE(r.table.columns.back().capacity(), 3u);
}

// Every stored answer plots whole: the header names are the run's "Plot" names, every
// further line is a row, and the run gave it a title.
TEST(PltReader, ReadsEveryShippedAnswer)
{
    const QStringList plts = kv::test::shippedPlots(QStringLiteral("*.plt"));
    // At least nine .plt files are expected among the shipped answers.
    ASSERT_GE(plts.size(), 9);
    for (const QString& name : plts) {
        SCOPED_TRACE(name.toStdString());
        QFile file(kv::test::shippedAnswersDir() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const PltReadResult r = readPlt(bytes);
        ASSERT_TRUE(r.usable()) << r.fatal.toStdString();
        EXPECT_EQ(r.problemCount, 0);
        // Each '\n' ends a line, and every line but the header's must become a row.
        EXPECT_EQ(r.table.rowCount(), bytes.count('\n') - 1);
        EXPECT_GE(r.table.names.size(), 2);

        QFile out(kv::test::shippedAnswersDir() + "/" + name.chopped(4) + ".out");
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QString output = cp1252::decode(out.readAll());
        // The lazy group takes the names between "Plot " and the double blank before "(", such as
        // "t, theta, omega".
        const auto plotLine = QRegularExpression(QStringLiteral(R"(Plot (.*?)  \()")).match(output);
        ASSERT_TRUE(plotLine.hasMatch());
        // The names joined with ", " must equal that capture exactly, so order and spelling both
        // count.
        EXPECT_EQ(r.table.names.join(QStringLiteral(", ")), plotLine.captured(1));
        EXPECT_FALSE(plotTitleFromOutput(output, r.table.names).isEmpty());
    }
}

// The run's Title and Colour come on comment lines before the header; older viewers pass
// over them, and a file without them reads as before.
TEST(PltReader, TitleAndColourLinesBeforeTheHeader)
{
    // Keys match in any case, spelled Colour or Color, with blanks allowed around the colon;
    // values are trimmed and colours split at commas. A Title after the header gives nothing, and
    // neither does the "! Colour me" line.
    const struct {
        const char* name;
        QByteArray bytes;
        QString title;
        QStringList colours;
    } cases[] = {
        {"as the run-time writes them", "# Title: Pendulum released at 2.5 rad\r\n# Colour: Red, Blue\r\nt a b\r\n0 1 2\r\n",
         "Pendulum released at 2.5 rad", {"Red", "Blue"}},
        {"any case, the other spelling", "#color :black\n#TITLE:  spaced out  \nt a b\n0 1 2\n", "spaced out",
         {"black"}},
        {"after the header only comments", "t a b\n# Title: late\n0 1 2\n", "", {}},
        {"other comments", "# from a run\n! Colour me\nt a b\n0 1 2\n", "", {}},
        {"Windows-1252 title", "# Title: Growth \xB5m\nt a b\n0 1 2\n", QString::fromUtf8("Growth \u00B5m"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PltReadResult r = readPlt(c.bytes);
        ASSERT_TRUE(r.usable());
        EXPECT_EQ(r.table.names, (QStringList{"t", "a", "b"}));
        EXPECT_EQ(r.table.rowCount(), 1);
        // Every case has the same header and one row, so the comment lines never become rows.
        EXPECT_EQ(r.table.title, c.title);
        EXPECT_EQ(r.table.colours, c.colours);
    }
}

TEST(PltReader, PathsAreNotFunctionsOfX)
{
    // The x values 0, 0, 1 repeat yet still count as ascending, and a NaN x between 0 and 1 does
    // not break it either; 0, 2, 1 does.
    EXPECT_TRUE(readPlt("t y\n0 1\n0 2\n1 0\n").table.xAscending());
    EXPECT_TRUE(readPlt("t y\n0 1\nnan 2\n1 0\n").table.xAscending());
    EXPECT_FALSE(readPlt("x z\n0 1\n2 2\n1 0\n").table.xAscending());
}

TEST(PlotTitle, ComesFromTheOutputsPlotLine)
{
    // A Plot line whose names match the columns, ignoring case, gives the title; a lone Plot line
    // is used even when the names differ; with several and none matching, or with no text after
    // the point count, the title is empty.
    const struct {
        const char* name;
        QString output;
        QStringList names;
        QString title;
    } cases[] = {
        {"shipped form", " Sum 1\r\n Plot t, theta, omega  (1001 points)  Pendulum released at 2.5 rad\r\n\r\n",
         {"t", "theta", "omega"}, "Pendulum released at 2.5 rad"},
        {"the plot with these columns",
         " Plot t, a  (3 points)  First\r\n Plot t, b  (3 points)  Second\r\n", {"t", "b"}, "Second"},
        {"names in another case", " Plot T, Y  (3 points)  Upper\r\n Plot x, q  (1 point)  Other\r\n", {"t", "y"},
         "Upper"},
        {"the only plot, columns renamed", " Plot t, y  (3 points)  Only\r\n", {"time", "y"}, "Only"},
        {"two plots, neither matches", " Plot t, a  (3 points)  A\r\n Plot t, b  (3 points)  B\r\n", {"t", "c"},
         ""},
        {"no title", " Plot x, y  (46 points)\r\n", {"x", "y"}, ""},
        {"no plot line", " Normal end of Run.\r\n", {"x", "y"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plotTitleFromOutput(c.output, c.names), c.title);
    }
}

} // namespace
} // namespace kv::plots
