#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace kv::codetext {

// How the control lays a line out in a fixed-pitch font, counted in character cells:
// a tab runs on to the next multiple of TabColumns, and a control character is drawn
// as a blob of its name that takes at most ControlColumns cells.
inline constexpr int TabColumns = 8;
inline constexpr int ControlColumns = 5;

// Width of a text in cells, line by line (a line ends at CR or LF, as the control
// splits them).
struct LineWidths
{
    int widest = 0;           // cells of the widest line seen
    bool unknown = false;     // a character whose cells cannot be told (outside the code page)

    void take(int columns) { widest = columns > widest ? columns : widest; }
};

// Bytes of UTF-8 that decode() makes of a Windows-1252 file, counted without decoding.
qsizetype decodedSize(QByteArrayView cp1252);

// LoadFile's text in one pass over the file's Windows-1252 bytes, straight to the
// control's UTF-8: a line ends at CR LF or a lone CR and is put back followed by CR LF
// (so the text ends with CR LF when there is a line at all); a lone LF stays inside its
// line. The text goes to sink in pieces of about chunkBytes, so it is never held whole
// a second time. Returns the cells of the widest line.
LineWidths decode(QByteArrayView cp1252, const std::function<void(QByteArrayView)>& sink,
                  qsizetype chunkBytes = 256 * 1024);

// The same text in one piece.
QByteArray decode(QByteArrayView cp1252, LineWidths* widths = nullptr);

// What writeAnsFile writes of the control's UTF-8 text: the text in Windows-1252 (a
// character outside the code page becomes '?', as cp1252::encode does), then CR LF.
// One pass, straight from the control's buffer.
QByteArray encodeForSave(QByteArrayView utf8);

// The first character of UTF-8 text that Windows-1252 cannot hold, found without
// decoding the text: its byte offset (-1 when there is none), the character (a broken
// sequence stands for U+FFFD, as the decoded text shows it) and its line, counted by CR.
struct Unencodable
{
    qsizetype offset = -1;
    char32_t character = 0;
    qsizetype line = 0;
};
Unencodable firstUnencodable(QByteArrayView utf8);

// Widths of UTF-8 text as the control holds it. A character outside Windows-1252 makes
// the widths unknown: its glyph may come from another font.
LineWidths measureUtf8(QByteArrayView utf8);

} // namespace kv::codetext
