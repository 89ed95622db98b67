/*
 * Checks how code files on disk, read as Windows-1252 bytes, become the UTF-8 text the editor
 * holds, and how that text goes back to bytes. decode converts a whole file or hands its output to
 * a callback in small pieces, and fills LineWidths with the widest line in cells; decodedSize must
 * give the exact length of decode's output. encodeForSave maps the text back to code-page bytes
 * and adds a CR LF in every case shown. measureUtf8 must measure text already in the editor with
 * the same widths decode reports for the file.
 */
#include <QString>
#include <gtest/gtest.h>

#include "documents/CodeText.h"
#include "platform/Cp1252.h"

namespace kv::test {
namespace {

using namespace kv::codetext;

struct DecodeCase
{
    const char* name;
    QByteArray file;
    QString text;   // the control's text, as characters
    int widest;     // cells of the widest line
};

class CodeTextDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(CodeTextDecode, MakesTheLoadedTextAndItsWidestLine)
{
    const DecodeCase& c = GetParam();
    LineWidths widths;
    // decode both returns the text and fills widths. The next check requires decodedSize to match
    // the result byte for byte, not just roughly.
    const QByteArray utf8 = decode(c.file, &widths);
    EXPECT_EQ(QString::fromUtf8(utf8), c.text);
    EXPECT_EQ(decodedSize(c.file), utf8.size());
    EXPECT_EQ(widths.widest, c.widest);
    // No case uses a character outside the code page, so nothing is flagged unknown.
    EXPECT_FALSE(widths.unknown);

    // Pieces as small as they come join to the same text, and never split a line end.
    QByteArray joined;
    // The third argument sets the piece size to 16. The joined pieces must equal the whole-file
    // result, so cutting the file into pieces changes nothing.
    decode(c.file, [&](QByteArrayView piece) {
        EXPECT_FALSE(piece.endsWith('\r')) << "a piece ends between CR and LF";
        joined.append(piece);
    }, 16);
    EXPECT_EQ(joined, utf8);

    // The control measures its own text the same way.
    EXPECT_EQ(measureUtf8(utf8).widest, c.widest);
}

// A non-empty file that does not end in CR LF gets one added; an LF alone does not count as one.
// In CrLfAcrossPieces, file byte 15 is the first CR and byte 31 is the lone CR, so each is the
// last byte of a 16-byte block. Tabs stop every 8 cells: ab then a tab reaches 8, c makes 9, and
// two tabs make 16.
INSTANTIATE_TEST_SUITE_P(
    Files, CodeTextDecode,
    ::testing::Values(
        DecodeCase{"Empty", "", "", 0},
        DecodeCase{"NoFinalLineEnd", "a\r\nbc", "a\r\nbc\r\n", 2},
        DecodeCase{"LoneLfStaysButBreaksTheShownLine", "abc\nd\n", "abc\nd\n\r\n", 3},
        DecodeCase{"LoneCrEndsALine", "a\rbcd\r", "a\r\nbcd\r\n", 3},
        DecodeCase{"CrLfAcrossPieces", QByteArray(15, 'x') + "\r\n" + QByteArray(14, 'y') + "\r\r\n",
                   QString(15, QLatin1Char('x')) + "\r\n" + QString(14, QLatin1Char('y')) + "\r\n\r\n", 15},
        DecodeCase{"TabRunsToTheNextStop", "ab\tc\r\n\t\t\r\n", "ab\tc\r\n\t\t\r\n", 16},
        DecodeCase{"ControlsAreBlobs", "a\x01\x7f\x81\r\n", QStringLiteral("a\u0001\u007f\u0081\r\n"),
                   1 + 3 * ControlColumns},
        DecodeCase{"Windows1252IsOneCellEach", "caf\xe9 \x80\x99\xff\r\n",
                   QStringLiteral("caf\u00e9 \u20ac\u2122\u00ff\r\n"), 8},
        DecodeCase{"NulIsKept", QByteArray("a\0b", 3), QString::fromUtf8("a\0b\r\n", 5), 1 + ControlColumns + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// CR is left out because a lone CR comes back as CR LF and would break the one-to-one match with
// cp1252::decode. 255 bytes repeated 3000 times make 765000 bytes. The file ends in byte 255, so
// one CR LF is added.
TEST(CodeText, EveryByteValueDecodesAsTheCodePageSaysAndInLongFiles)
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r')
            bytes.append(char(b));
    }
    // Long enough to cross many pieces.
    QByteArray file;
    for (int i = 0; i < 3000; ++i)
        file += bytes;
    const QByteArray utf8 = decode(file);
    EXPECT_EQ(QString::fromUtf8(utf8), cp1252::decode(file) + QStringLiteral("\r\n"));
    EXPECT_EQ(decodedSize(file), utf8.size());
}

TEST(CodeText, SaveEncodingIsTheCodePagePlusALineEndAndUndoesTheDecoding)
{
    struct Row { const char* name; QString text; QByteArray saved; };
    // Each character maps to its code-page byte, and CR LF is added even to empty text. A
    // character outside the page gives one '?': U+1F600, two UTF-16 units, still yields a single
    // '?'.
    const Row rows[] = {
        {"Empty", QString(), "\r\n"},
        {"Ascii", QStringLiteral("a = 1\r\n"), "a = 1\r\n\r\n"},
        {"CodePage", QStringLiteral("caf\u00e9 \u20ac\u2122"), "caf\xe9 \x80\x99\r\n"},
        {"OutsideBecomesOneQuestionMarkEach", QStringLiteral("x\u4e2d\U0001F600y"), "x??y\r\n"},
        {"NulKept", QString::fromUtf8("a\0b", 3), QByteArray("a\0b\r\n", 5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(encodeForSave(row.text.toUtf8()), row.saved);
        EXPECT_EQ(encodeForSave(row.text.toUtf8()), cp1252::encode(row.text) + "\r\n");
    }
    // A broken sequence in the buffer is never read past, and stands for nothing.
    EXPECT_EQ(encodeForSave(QByteArrayView("a\xe2\x82", 3)), QByteArray("a??\r\n"));

    // The file already ends in CR LF, so decode leaves it as it is, and the save adds exactly one
    // more CR LF.
    QByteArray every;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r')
            every.append(char(b));
    }
    every.append("\r\n");
    EXPECT_EQ(encodeForSave(decode(every)), every + "\r\n");
}

struct MeasureCase
{
    const char* name;
    QString text;
    int widest;
    bool unknown;
};

class CodeTextMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(CodeTextMeasure, CountsCellsLineByLine)
{
    const MeasureCase& c = GetParam();
    const LineWidths widths = measureUtf8(c.text.toUtf8());
    EXPECT_EQ(widths.widest, c.widest);
    EXPECT_EQ(widths.unknown, c.unknown);
}

// LF and CR LF both split lines for measuring: ab, abcde and abc give 5. After 1234567 a tab
// reaches stop 8 and x makes 9. A character outside the code page counts as one cell but sets
// unknown.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodeTextMeasure,
    ::testing::Values(
        MeasureCase{"WidestOfSeveralLines", QStringLiteral("ab\r\nabcde\nabc"), 5, false},
        MeasureCase{"TabAfterSevenCells", QStringLiteral("1234567\tx"), 9, false},
        MeasureCase{"C1ControlIsABlob", QStringLiteral("a\u0081"), 1 + ControlColumns, false},
        MeasureCase{"OutsideTheCodePageIsUnknown", QStringLiteral("a\u4e2db"), 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A lead byte with nothing after it, and a continuation byte with no lead, each measure as one
// blob of ControlColumns cells.
TEST(CodeText, BrokenUtf8ShowsAsBlobs)
{
    EXPECT_EQ(measureUtf8(QByteArrayView("a\xc3", 2)).widest, 1 + ControlColumns);
    EXPECT_EQ(measureUtf8(QByteArrayView("\x80z", 2)).widest, ControlColumns + 1);
}

} // namespace
} // namespace kv::test
