/*
 * Checks the single-byte code-page conversion both ways: every byte value survives decoding and
 * encoding again, sample bytes map to and from their known code points, and characters outside the
 * page encode as '?'.
 */
#include <gtest/gtest.h>

#include "platform/Cp1252.h"

using namespace kv;

TEST(Cp1252, AllByteValuesSurviveARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = cp1252::decode(all);
    // One character for each byte.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1252::encode(text), all);
}

TEST(Cp1252, KnownCharacters)
{
    // Unassigned bytes decode to the C1 control with the same value, which lets them round-trip
    // too.
    struct Row { const char* name; unsigned char byte; char16_t unicode; } rows[] = {
        {"ASCII", 'A', u'A'},
        {"euro sign", 0x80, 0x20AC},
        {"unassigned 0x81 is a C1 control", 0x81, 0x0081},
        {"unassigned 0x8D", 0x8D, 0x008D},
        {"unassigned 0x8F", 0x8F, 0x008F},
        {"unassigned 0x90", 0x90, 0x0090},
        {"unassigned 0x9D", 0x9D, 0x009D},
        {"left double quote", 0x93, 0x201C},
        {"Y with diaeresis", 0x9F, 0x0178},
        {"no-break space", 0xA0, 0x00A0},
        {"y with diaeresis", 0xFF, 0x00FF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cp1252::decode(QByteArray(1, char(row.byte))), QString(QChar(row.unicode)));
        EXPECT_EQ(cp1252::encode(QString(QChar(row.unicode))), QByteArray(1, char(row.byte)));
    }
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(cp1252::encode(QStringLiteral("a\u03A9b")), QByteArray("a?b"));
    // Four UTF-8 bytes make one character that needs two UTF-16 units, yet it encodes as a single
    // '?'.
    EXPECT_EQ(cp1252::encode(QString::fromUtf8("\xF0\x9F\x98\x80")), QByteArray("?")); // one character, one '?'
    // U+0080 has no byte of its own, because byte 0x80 decodes to the euro sign.
    EXPECT_EQ(cp1252::encode(QString(QChar(0x0080))), QByteArray("?"));
}
