/*
 * Tests the case-insensitive search of UTF-8 text in kv::textsearch, and its conversion between
 * character and byte positions. Each FindCase gives positions in characters. The test turns the
 * start into a byte offset, searches, and turns the hit back into characters. It also checks the
 * table's expected answer against a plain indexOf on case-folded QStrings, so the table itself is
 * verified.
 */
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include "documents/TextSearch.h"

namespace kv::test {
namespace {

using namespace kv::textsearch;

struct FindCase
{
    const char* name;
    QString text;
    QString needle;
    int fromChar;
    int expectChar; // -1: not found
};

class NoCaseFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(NoCaseFind, FindsTheFirstMatchFromTheStart)
{
    const FindCase& c = GetParam();
    const QByteArray utf8 = c.text.toUtf8();
    const qsizetype at = findNoCase(utf8, c.needle, byteOffset(utf8, c.fromChar));
    EXPECT_EQ(at < 0 ? -1 : charCount(utf8, at), c.expectChar);
    // The same answer as a plain search of the folded texts.
    const QString plain = c.text.toCaseFolded();
    // QString::indexOf finds an empty needle at the start position, so the reference gives -1 for
    // it by hand, matching findNoCase.
    const qsizetype want = c.needle.isEmpty() ? -1 : plain.indexOf(c.needle.toCaseFolded(), c.fromChar);
    EXPECT_EQ(c.expectChar, want);
}

// A thousand dots come first, then x at 1000, é at 1001 (two bytes in UTF-8) and Zebra at 1003.
// After its five letters come a space, € and a space, so zebra starts at 1011.
const QString Long = QString(1000, QLatin1Char('.')) + QStringLiteral("x\u00e9 Zebra \u20ac zebra");

INSTANTIATE_TEST_SUITE_P(
    Texts, NoCaseFind,
    ::testing::Values(
        FindCase{"TwoHitsFirstOne", QStringLiteral("xxabcxxabc"), QStringLiteral("abc"), 0, 2},
        FindCase{"FromAfterTheFirst", QStringLiteral("xxabcxxabc"), QStringLiteral("abc"), 5, 7},
        FindCase{"NoneLeft", QStringLiteral("xxabcxxabc"), QStringLiteral("abc"), 8, -1},
        FindCase{"UpperNeedleFindsLower", QStringLiteral("find a, b"), QStringLiteral("FIND A"), 0, 0},
        FindCase{"LowerNeedleFindsUpper", QStringLiteral("x By COBYLA"), QStringLiteral("cobyla"), 0, 5},
        FindCase{"AccentedLettersFold", QStringLiteral("r\u00e9sum\u00e9 R\u00c9SUM\u00c9"),
                 QStringLiteral("r\u00e9sum\u00e9"), 1, 7},
        FindCase{"CharactersNotBytesBeforeTheHit", QStringLiteral("\u20ac\u00e9 abc"), QStringLiteral("ABC"), 0, 3},
        FindCase{"HitAtTheVeryEnd", QStringLiteral("abcdefghij"), QStringLiteral("HIJ"), 0, 7},
        FindCase{"NeedleRunsPastTheEnd", QStringLiteral("abcdefghij"), QStringLiteral("ijk"), 0, -1},
        FindCase{"FarIntoALongText", Long, QStringLiteral("ZEBRA"), 0, 1003},
        FindCase{"SecondHitInALongText", Long, QStringLiteral("zebra"), 1004, 1011},
        FindCase{"NeedleStartingOutsideAscii", Long, QStringLiteral("\u00c9 z"), 0, 1001},
        FindCase{"KelvinSignFoldsToK", QStringLiteral("1 \u212A = 1 k"), QStringLiteral("k"), 0, 2},
        FindCase{"EmptyNeedleFindsNothing", QStringLiteral("abc"), QString(), 0, -1},
        FindCase{"CrLfInsideTheNeedle", QStringLiteral("a\r\nb\r\nc"), QStringLiteral("B\r\nC"), 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextSearch, CharactersAndBytesConvertBothWays)
{
    // Mixes characters of one, two, three and four UTF-8 bytes. The emoji is one code point but
    // two QString units, so positions come from toUcs4.
    const QString text = QStringLiteral("a\u00e9\u20ac\U0001F600b") + QString(40, QLatin1Char('z')) + QStringLiteral("\u00e9");
    const QByteArray utf8 = text.toUtf8();
    // Characters are code points, as the control counts them.
    const QList<uint> codePoints = text.toUcs4();
    qsizetype bytes = 0;
    // Runs up to i equal to the count, so the end of the text is also checked in both directions.
    for (int i = 0; i <= codePoints.size(); ++i) {
        EXPECT_EQ(byteOffset(utf8, i), bytes) << "character " << i;
        EXPECT_EQ(charCount(utf8, bytes), i) << "character " << i;
        if (i < codePoints.size())
            bytes += QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoints[i]), 1).toUtf8().size();
    }
    EXPECT_EQ(byteOffset(utf8, 10000), utf8.size());
    EXPECT_EQ(byteOffset(utf8, -1), 0);
}

TEST(TextSearch, BrokenUtf8NeverReadsPastTheEnd)
{
    // A three-byte sequence cut off after two bytes. The search must stop at the end of the data
    // and still find B at byte 1.
    const QByteArray text("ab\xe2\x82", 4);
    EXPECT_EQ(findNoCase(text, QStringLiteral("\u20ac")), -1);
    EXPECT_EQ(findNoCase(text, QStringLiteral("B")), 1);
}

} // namespace
} // namespace kv::test
