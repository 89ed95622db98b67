/*
 * Converts between Windows-1252 bytes and Qt text. Bytes below 0x80 and from 0xA0 to 0xFF equal
 * their code points, and only 0x80..0x9F go through kHigh. Encoding looks those characters up in a
 * hash built once from the same table, so decoding and encoding share one mapping for all 32
 * entries.
 */
#include "platform/Cp1252.h"

#include <QHash>

namespace kv::cp1252 {

namespace {

// 0x80..0x9F. The unassigned 0x81, 0x8D, 0x8F, 0x90, 0x9D stand for themselves (C1 controls),
// as Windows' own conversion does, so every byte survives a round trip.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<char16_t, char>& reverseHigh()
{
    // Built on the first call and kept for the program's life; each table character maps back to
    // 0x80 plus its index.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kHigh[i], char(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

char16_t decodeByte(unsigned char byte)
{
    // Example: byte 0x85 reads kHigh[5], while 0x41 and 0xE9 come back as their own code points.
    return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char16_t(byte);
}

int byteFor(char32_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return int(character);
    // Nothing above U+FFFF is in the table, and the char16_t cast below would otherwise truncate
    // such a character onto an unrelated key.
    if (character > 0xFFFF)
        return -1;
    const auto& reverse = reverseHigh();
    const auto it = reverse.constFind(char16_t(character));
    // The stored char is negative for 0x80..0x9F where char is signed; the unsigned cast yields
    // 128..159 instead of a negative value that callers would read as "no byte".
    return it == reverse.constEnd() ? -1 : static_cast<unsigned char>(it.value());
}

QString decode(const QByteArray& bytes)
{
    // One code unit per byte, so the output has exactly the input's length and the loop writes
    // every slot.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *dst++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QByteArray encode(const QString& text)
{
    // At most one byte per code unit. A surrogate pair writes a single '?' for two units, so the
    // buffer may end up shorter and is truncated after the loop.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    const QChar* src = text.constData();
    const qsizetype size = text.size();
    const auto& reverse = reverseHigh();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = src[i].unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *dst++ = char(u);
        } else if (auto it = reverse.constFind(u); it != reverse.constEnd()) {
            *dst++ = it.value();
        } else {
            // A surrogate pair is one character: one '?'.
            if (QChar::isHighSurrogate(u) && i + 1 < size && src[i + 1].isLowSurrogate())
                ++i;
            *dst++ = '?';
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

} // namespace kv::cp1252
