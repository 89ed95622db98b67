#pragma once

#include <QByteArray>
#include <QString>

namespace kv::cp1252 {

// Windows-1252 text, the code page of every file the program reads and writes.
// The five unassigned bytes map to the C1 controls U+0081, U+008D, U+008F, U+0090, U+009D,
// so all 256 byte values survive a decode/encode round trip.
QString decode(const QByteArray& bytes);

// Characters outside the code page become '?'.
QByteArray encode(const QString& text);

// The character one byte stands for.
char16_t decodeByte(unsigned char byte);

// The byte the code page has for the character, or -1 when it has none.
int byteFor(char32_t character);

// True when the code page has a byte for the character.
inline bool encodes(char32_t character)
{
    return byteFor(character) >= 0;
}

} // namespace kv::cp1252
