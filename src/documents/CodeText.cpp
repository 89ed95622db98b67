/*
 * Turns Windows-1252 file bytes into the editor's UTF-8 text and back, and measures line widths in
 * character cells. A table built once holds each code-page byte's UTF-8 bytes and layout cell;
 * decoding writes from that table and feeds the same cells to a LineCounter. Saving and the checks
 * on UTF-8 text scan ASCII runs eight bytes at a time and decode only the multi-byte sequences
 * between them.
 */
#include "documents/CodeText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/Cp1252.h"

namespace kv::codetext {

namespace {

// How a character is laid out: one cell, a run to the next tab stop, a control blob, or a line
// end.
enum class Cell : unsigned char { Plain, Tab, Control, Cr, Lf };

// Per byte of the code page: its UTF-8 form and how it is laid out.
struct ByteForm
{
    char utf8[3];
    unsigned char size;
    Cell cell;
};

Cell cellOf(char32_t c)
{
    if (c == '\r')
        return Cell::Cr;
    if (c == '\n')
        return Cell::Lf;
    if (c == '\t')
        return Cell::Tab;
    // C0 controls, DEL and the C1 range all draw as a blob.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return Cell::Control;
    return Cell::Plain;
}

const std::array<ByteForm, 256>& byteForms()
{
    // Built on first use, as a function-local static, and then shared by every decode.
    static const std::array<ByteForm, 256> forms = [] {
        std::array<ByteForm, 256> t{};
        for (int b = 0; b < 256; ++b) {
            // The result is a 16-bit code unit, so each UTF-8 form takes at most three bytes.
            const char16_t u = cp1252::decodeByte(static_cast<unsigned char>(b));
            ByteForm& f = t[b];
            if (u < 0x80) {
                f.utf8[0] = char(u);
                f.size = 1;
            } else if (u < 0x800) {
                // For example, U+00E9 becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
                f.utf8[0] = char(0xC0 | (u >> 6));
                f.utf8[1] = char(0x80 | (u & 0x3F));
                f.size = 2;
            } else {
                f.utf8[0] = char(0xE0 | (u >> 12));
                f.utf8[1] = char(0x80 | ((u >> 6) & 0x3F));
                f.utf8[2] = char(0x80 | (u & 0x3F));
                f.size = 3;
            }
            f.cell = cellOf(u);
        }
        return t;
    }();
    return forms;
}

// Follows one line's cells.
struct LineCounter
{
    LineWidths widths;
    int columns = 0;

    void add(Cell cell)
    {
        switch (cell) {
        case Cell::Plain:
            ++columns;
            break;
        case Cell::Tab:
            // Runs on to the next multiple of TabColumns: from 3 columns this gives (3/8+1)*8 = 8,
            // and from 8 it gives 16, so a tab always adds at least one cell.
            columns = (columns / TabColumns + 1) * TabColumns;
            break;
        case Cell::Control:
            columns += ControlColumns;
            break;
        case Cell::Cr:
        case Cell::Lf:
            endLine();
            break;
        }
    }
    void endLine()
    {
        widths.take(columns);
        columns = 0;
    }
};

// The character of the multi-byte UTF-8 sequence at p[i] and its length; length 0 for a broken
// sequence (a stray continuation byte, a bad lead byte, a cut or interrupted sequence).
struct Utf8Char
{
    char32_t c;
    int length;
};

inline Utf8Char utf8At(const unsigned char* p, qsizetype i, qsizetype n)
{
    const unsigned char b = p[i];
    // The lead byte gives how many continuation bytes follow; a continuation byte (0x80 to 0xBF)
    // or a byte from 0xF8 up is no lead.
    const int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    // The sequence must end inside the text: i + extra must stay below n.
    if (extra < 0 || i + extra >= n)
        return {0, 0};
    // Keeps the lead's payload bits. For C3 A9 this gives 0xC3 & 0x1F = 0x03, then (0x03<<6)|0x29
    // = 0xE9.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (p[i + k] & 0x3F);
    }
    return {c, extra + 1};
}

// The first byte at or after p[i] that is not ASCII, or n; eight bytes at a time.
inline qsizetype skipAscii(const unsigned char* p, qsizetype i, qsizetype n)
{
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // The memcpy reads eight bytes at any alignment; the mask tests the high bit of every one
        // of them.
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    // Finds the exact byte inside the word that stopped the fast loop, and walks the last bytes
    // that do not fill a word.
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

qsizetype decodedSize(QByteArrayView cp1252)
{
    const auto& forms = byteForms();
    const auto* p = reinterpret_cast<const unsigned char*>(cp1252.data());
    const qsizetype n = cp1252.size();
    qsizetype size = 0;
    bool lineOpen = false;
    for (qsizetype i = 0; i < n; ++i) {
        // CR, or CR LF taken as one, always becomes two bytes. A lone LF falls to the table below
        // at one byte and leaves the line open.
        if (p[i] == '\r') {
            size += 2;
            if (i + 1 < n && p[i + 1] == '\n')
                ++i;
            lineOpen = false;
        } else {
            size += forms[p[i]].size;
            lineOpen = true;
        }
    }
    // An unfinished last line gets CR LF too. For example, "a\rb" counts 1 + 2 + 1 + 2 = 6, and
    // empty input counts 0.
    return lineOpen ? size + 2 : size;
}

LineWidths decode(QByteArrayView cp1252, const std::function<void(QByteArrayView)>& sink, qsizetype chunkBytes)
{
    const auto& forms = byteForms();
    const auto* p = reinterpret_cast<const unsigned char*>(cp1252.data());
    const qsizetype n = cp1252.size();
    // The floor of 16 keeps each piece useful even when a tiny or negative size is asked for.
    chunkBytes = qMax<qsizetype>(chunkBytes, 16);

    // Room for the largest piece one byte can make (a 3-byte character, or CR LF).
    QByteArray chunk(chunkBytes + 4, Qt::Uninitialized);
    char* const begin = chunk.data();
    // Writes stop only after out reaches flushAt. Before each byte out is below it, and one byte
    // writes at most three bytes, so the four spare bytes always hold it.
    char* const flushAt = begin + chunkBytes;
    char* out = begin;
    auto flush = [&] {
        if (out != begin)
            sink(QByteArrayView(begin, out - begin));
        out = begin;
    };

    LineCounter counter;
    bool lineOpen = false;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b == '\r') {
            *out++ = '\r';
            *out++ = '\n';
            if (i + 1 < n && p[i + 1] == '\n')
                ++i;
            counter.endLine();
            lineOpen = false;
        } else {
            const ByteForm& f = forms[b];
            out[0] = f.utf8[0];
            if (f.size > 1) {
                out[1] = f.utf8[1];
                if (f.size > 2)
                    out[2] = f.utf8[2];
            }
            out += f.size;
            counter.add(f.cell);
            lineOpen = true;
        }
        // Flushing here also leaves out below flushAt, so the two bytes of the final CR LF still
        // fit.
        if (out >= flushAt)
            flush();
    }
    if (lineOpen) {
        *out++ = '\r';
        *out++ = '\n';
        counter.endLine();
    }
    flush();
    counter.endLine();
    return counter.widths;
}

QByteArray decode(QByteArrayView cp1252, LineWidths* widths)
{
    QByteArray text;
    // Reserved to the exact size, so appending the pieces never reallocates.
    text.reserve(decodedSize(cp1252));
    const LineWidths w = decode(cp1252, [&text](QByteArrayView piece) { text.append(piece); });
    if (widths)
        *widths = w;
    return text;
}

QByteArray encodeForSave(QByteArrayView utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    // One byte per character, at most one per byte of UTF-8.
    QByteArray out(n + 2, Qt::Uninitialized);
    char* dst = out.data();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype ascii = skipAscii(p, i, n);
        std::memcpy(dst, p + i, size_t(ascii - i));
        dst += ascii - i;
        i = ascii;
        if (i == n)
            break;
        const Utf8Char u = utf8At(p, i, n);
        if (u.length == 0) {
            *dst++ = '?'; // a broken sequence: one byte that stands for nothing
            ++i;
            continue;
        }
        const int byte = cp1252::byteFor(u.c);
        *dst++ = byte < 0 ? '?' : char(byte);
        i += u.length;
    }
    *dst++ = '\r';
    *dst++ = '\n';
    // Each UTF-8 character gives one output byte and ASCII runs are copied whole, so the buffer is
    // cut to what was written.
    out.truncate(dst - out.constData());
    return out;
}

Unencodable firstUnencodable(QByteArrayView utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    qsizetype i = 0;
    // ASCII is always encodable, so only multi-byte sequences are tested.
    while ((i = skipAscii(p, i, n)) < n) {
        const Utf8Char u = utf8At(p, i, n);
        if (u.length == 0 || !cp1252::encodes(u.c)) {
            const char32_t c = u.length == 0 ? U'\uFFFD' : u.c;
            return {i, c, std::count(utf8.begin(), utf8.begin() + i, '\r') + 1};
        }
        i += u.length;
    }
    return {};
}

LineWidths measureUtf8(QByteArrayView utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    LineCounter counter;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            // Control bytes, CR and LF included, go through the same cell rules as decoded text.
            counter.add(cellOf(b));
            ++i;
            continue;
        }
        // A multi-byte character; a broken sequence shows as a blob of its byte.
        const Utf8Char u = utf8At(p, i, n);
        if (u.length == 0) {
            counter.add(Cell::Control);
            ++i;
            continue;
        }
        const char32_t c = u.c;
        i += u.length;
        if (!cp1252::encodes(c))
            counter.widths.unknown = true;
        counter.add(cellOf(c));
    }
    counter.endLine();
    return counter.widths;
}

} // namespace kv::codetext
