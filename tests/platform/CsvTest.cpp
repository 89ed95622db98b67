// Comma-separated tables: what a spreadsheet writes reads back field for field, and what
// we write reads back the same.

#include "platform/Csv.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// One parameter row: a name that becomes the test's suffix, the text to read, and the table
// expected from it as a header followed by rows.
struct CsvCase
{
    const char* name;
    std::string text;
    CsvTable table;
};

class CsvRead : public ::testing::TestWithParam<CsvCase> {};

// Two checks in one: the text must read as the expected table, and writing that table with csvText
// and reading it again must give the same header and rows. The written text need not match the
// input, so line-feed input may come back with CRLF.
TEST_P(CsvRead, GivesTheFieldsAndWritesBackTheSameTable)
{
    const CsvTable t = readCsv(GetParam().text);
    EXPECT_EQ(t.header, GetParam().table.header);
    EXPECT_EQ(t.rows, GetParam().table.rows);
    const CsvTable again = readCsv(csvText(t));
    EXPECT_EQ(again.header, t.header);
    EXPECT_EQ(again.rows, t.rows);
}

// Blank lines are dropped, but a line of only commas is a row of empty fields: ",," gives three.
// In the last case the leading bytes are not part of the first header name, which reads as "L".
INSTANTIATE_TEST_SUITE_P(
    Table, CsvRead,
    ::testing::Values(
        CsvCase{"Plain", "a,b\r\n1,2\r\n3,4\r\n", {{"a", "b"}, {{"1", "2"}, {"3", "4"}}}},
        CsvCase{"LineFeedsAndNoLastEnd", "a,b\n1,2\n3,4", {{"a", "b"}, {{"1", "2"}, {"3", "4"}}}},
        CsvCase{"QuotedCommaQuoteAndLineBreak", "name,note\r\n\"x, y\",\"say \"\"hi\"\"\r\nthere\"\r\n",
                {{"name", "note"}, {{"x, y", "say \"hi\"\r\nthere"}}}},
        CsvCase{"EmptyFieldsAndBlankLines", "a,b,c\r\n\r\n1,,3\r\n,,\r\n", {{"a", "b", "c"}, {{"1", "", "3"}, {"", "", ""}}}},
        CsvCase{"ByteOrderMark", "\xEF\xBB\xBFL\r\n0.5\r\n", {{"L"}, {{"0.5"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A field is quoted only when it holds a comma or a quote, and its inner quotes are doubled. An
// empty field is written as nothing, and every line, the last included, ends in CRLF.
TEST(CsvWrite, QuotesOnlyWhereItMust)
{
    EXPECT_EQ(csvText({{"case", "error"}, {{"1", "a.kv(3): expected ')', found \"x\""}, {"2", ""}}}),
              "case,error\r\n1,\"a.kv(3): expected ')', found \"\"x\"\"\"\r\n2,\r\n");
}

TEST(CsvRead, AQuoteNeverClosedNamesItsLine)
{
    try {
        readCsv("a\r\n1\r\n\"open\r\n");
        // Reached only if readCsv returns instead of throwing CsvError.
        ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
        EXPECT_EQ(e.line, 3);
        EXPECT_EQ(e.message, "a quoted field is never closed");
    }
}

} // namespace
} // namespace kv::test
