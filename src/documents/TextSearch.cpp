#include "documents/TextSearch.h"

#include <QChar>
#include <QList>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv::textsearch {

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

std::uint64_t load8(const unsigned char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Non-zero when some byte of v is zero.
std::uint64_t zeroByte(std::uint64_t v)
{
    return (v - Ones) & ~v & Highs;
}

// One character at p[i]; a broken sequence reads as U+FFFD one byte long.
char32_t decodeAt(const unsigned char* p, qsizetype i, qsizetype n, int& length)
{
    const unsigned char b = p[i];
    length = 1;
    if (b < 0x80)
        return b;
    const int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra >= n)
        return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (p[i + k] & 0x3F);
    }
    length = extra + 1;
    return c;
}

char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

// Lead bytes of the characters outside ASCII that fold onto an ASCII letter (the Kelvin
// sign, the long s): only these can start a match of a needle that starts in ASCII.
const std::array<bool, 256>& leadsFoldingToAscii()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            if (fold(c) < 0x80)
                t[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
        }
        return t;
    }();
    return table;
}

} // namespace

qsizetype findNoCase(QByteArrayView utf8, QStringView needle, qsizetype from)
{
    std::vector<char32_t> folded;
    for (const char32_t c : needle.toUcs4())
        folded.push_back(fold(c));
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    if (folded.empty() || from < 0 || from >= n)
        return -1;

    // Bytes at which a match can start.
    const char32_t first = folded.front();
    std::array<bool, 256> starts{};
    unsigned char lower = 0x80, upper = 0x80; // ASCII forms of the first character, if any
    if (first < 0x80) {
        const auto& leads = leadsFoldingToAscii();
        for (int b = 0; b < 256; ++b)
            starts[b] = b < 0x80 ? fold(char32_t(b)) == first : leads[b];
        lower = static_cast<unsigned char>(first);
        upper = static_cast<unsigned char>(QChar::toUpper(first));
    } else {
        for (int b = 0xC0; b < 0x100; ++b)
            starts[b] = true;
    }

    auto matchesAt = [&](qsizetype i) {
        for (const char32_t want : folded) {
            if (i >= n)
                return false;
            int length = 0;
            if (fold(decodeAt(p, i, n, length)) != want)
                return false;
            i += length;
        }
        return true;
    };

    qsizetype i = from;
    // Eight bytes at a time: a word with no ASCII form of the first character and no byte
    // outside ASCII holds no start.
    const std::uint64_t lowerWord = Ones * lower;
    const std::uint64_t upperWord = Ones * upper;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = load8(p + i);
        if ((zeroByte(w ^ lowerWord) | zeroByte(w ^ upperWord) | (w & Highs)) == 0)
            continue;
        for (int k = 0; k < 8; ++k) {
            if (starts[p[i + k]] && matchesAt(i + k))
                return i + k;
        }
    }
    for (; i < n; ++i) {
        if (starts[p[i]] && matchesAt(i))
            return i;
    }
    return -1;
}

qsizetype charCount(QByteArrayView utf8, qsizetype bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = qBound<qsizetype>(0, bytes, utf8.size());
    // Every byte but a continuation byte (10xxxxxx) starts a character.
    qsizetype continuations = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = load8(p + i);
        continuations += std::popcount(w & ~(w << 1) & Highs);
    }
    for (; i < n; ++i)
        continuations += (p[i] & 0xC0) == 0x80;
    return n - continuations;
}

qsizetype byteOffset(QByteArrayView utf8, qsizetype chars)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype n = utf8.size();
    if (chars <= 0)
        return 0;
    qsizetype i = 0;
    qsizetype left = chars;
    // Whole words while they hold fewer starts than are left to pass.
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = load8(p + i);
        const qsizetype startsHere = 8 - std::popcount(w & ~(w << 1) & Highs);
        if (startsHere > left)
            break;
        left -= startsHere;
    }
    for (; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80 && left-- == 0)
            return i;
    }
    return n;
}

} // namespace kv::textsearch

namespace kv {

int findInUtf8(QByteArrayView utf8, const QString& what, std::optional<int> startIndex, TextRange selection)
{
    if (what.isEmpty())
        return -1;
    qsizetype from = 0;
    qsizetype to = utf8.size();
    if (startIndex) {
        from = textsearch::byteOffset(utf8, qMax(0, *startIndex));
    } else if (selection.length > 0) {
        from = textsearch::byteOffset(utf8, qMax(0, selection.start));
        to = textsearch::byteOffset(utf8, qMax(0, selection.start) + qsizetype(selection.length));
    }
    // A match must lie wholly inside the range.
    const qsizetype found = textsearch::findNoCase(utf8.first(to), what, from);
    return found < 0 ? -1 : static_cast<int>(textsearch::charCount(utf8, found));
}

int findInText(const QString& text, const QString& what, std::optional<int> startIndex, TextRange selection)
{
    return findInUtf8(text.toUtf8(), what, startIndex, selection);
}

} // namespace kv
