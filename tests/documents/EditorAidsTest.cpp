/*
 * Tests the editor's aids. They cover how the Korvane lexer colours text, twin styles on long
 * comment runs, recolouring after edits, fonts and text left unchanged, line numbers and caret
 * place, brace highlighting as painted, wrapped-line indentation, dirty-state signals and
 * accessibility once a screen reader starts. Each test gets documents from DocumentFixture through
 * newDocument or documentWith. It drives the QsciScintilla control with SendScintilla messages.
 * Styles are read back with SCI_GETSTYLEAT only after SCI_COLOURISE has forced the lexer over the
 * range, so the results do not depend on what has been painted.
 */
#include "DocumentFixture.h"

#include <Qsci/qsciscintilla.h>
#include <QAccessible>
#include <QSet>
#include <QScopeGuard>
#include <QTest>

#include "documents/EditorAccessibility.h"
#include "documents/KorvaneLexer.h"

namespace kv::test {
namespace {

using S = KorvaneLexer::Style;

// A snippet and the style of each range, written as "text" + style per run.
struct LexRow
{
    const char* name;
    // Raw UTF-8 bytes; every position in these tests is a byte offset, because SCI_GETSTYLEAT
    // indexes bytes, not characters.
    QByteArray code;
    QList<QPair<QByteArray, S>> runs; // consecutive; together they are the whole code
};

// Parameterised by LexRow; each table row becomes its own test, named by row.name through the name
// generator given at instantiation.
class KorvaneColouring : public DocumentFixture, public ::testing::WithParamInterface<LexRow>
{
};

// Styles read back from the control itself after it has coloured the text.
TEST_P(KorvaneColouring, StylesEachRange)
{
    const LexRow& row = GetParam();
    frmDocument* doc = newDocument();
    doc->setText(QString::fromUtf8(row.code));
    QsciScintilla* sci = doc->rtfText();
    // Start 0 and end -1 style the whole document now, instead of leaving the work until the
    // control draws it.
    sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);

    QByteArray joined;
    int pos = 0;
    // pos runs on across all runs, so each run starts where the one before ended: in
    // CommentAfterCode "x " covers bytes 0-1, "=" byte 2, " " byte 3 and "1" byte 4.
    for (const auto& [text, style] : row.runs) {
        joined += text;
        for (int i = 0; i < text.size(); ++i, ++pos) {
            const int actual = int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
            EXPECT_EQ(actual, int(style)) << "at byte " << pos << " of \"" << row.code.constData() << "\" ('"
                                          << text.constData() << "')";
        }
    }
    // Catches a table row whose runs leave out or add bytes; without this check, a run list
    // shorter than the code would pass with the code's tail never compared.
    ASSERT_EQ(joined, row.code) << "the table row's runs must spell the code";
}

// The rows cover these cases. A comment mark, a keyword or an ampersand inside quotes stays Text.
// An ampersand outside quotes is Continuation, and the comment after it still counts. Keywords
// match in any case ("END", "find"), and names with digits such as k2 stay Default. Numbers may
// carry a D or e exponent or start with a dot. An unclosed quote ends with its line. An apostrophe
// after a name is an Operator.
INSTANTIATE_TEST_SUITE_P(
    Table, KorvaneColouring,
    ::testing::Values(
        LexRow{"CommentAfterCode", "x = 1 ! first guess",
               {{"x ", S::Default}, {"=", S::Operator}, {" ", S::Default}, {"1", S::Number}, {" ", S::Default},
                {"! first guess", S::Comment}}},
        LexRow{"KeywordInsideText", "Print \"Find the End\", E",
               {{"Print", S::Keyword}, {" ", S::Default}, {"\"Find the End\"", S::Text}, {",", S::Operator},
                {" E", S::Default}}},
        LexRow{"CommentMarkInsideText", "Print \"a ! b\" ! note",
               {{"Print", S::Keyword}, {" ", S::Default}, {"\"a ! b\"", S::Text}, {" ", S::Default},
                {"! note", S::Comment}}},
        LexRow{"ContinuationLine", "y = a + &  ! more\r\n    b",
               {{"y ", S::Default}, {"=", S::Operator}, {" a ", S::Default}, {"+", S::Operator}, {" ", S::Default},
                {"&", S::Continuation}, {"  ", S::Default}, {"! more", S::Comment}, {"\r\n    b", S::Default}}},
        LexRow{"AmpersandInsideText", "Print \"R&D\"",
               {{"Print", S::Keyword}, {" ", S::Default}, {"\"R&D\"", S::Text}}},
        LexRow{"CaseVariants", "END problem\r\nfind x IN m BY ambrel TO match r",
               {{"END", S::Keyword}, {" ", S::Default}, {"problem", S::Keyword}, {"\r\n", S::Default},
                {"find", S::Keyword}, {" x ", S::Default}, {"IN", S::Keyword}, {" m ", S::Default},
                {"BY", S::Keyword}, {" ", S::Default}, {"ambrel", S::Solver}, {" ", S::Default},
                {"TO", S::Keyword}, {" ", S::Default}, {"match", S::Keyword}, {" r", S::Default}}},
        LexRow{"NumbersAndNames", "k2 = 1.5D3*SIN(.5e-2) + x1",
               {{"k2 ", S::Default}, {"=", S::Operator}, {" ", S::Default}, {"1.5D3", S::Number}, {"*", S::Operator},
                {"SIN", S::Function}, {"(", S::Operator}, {".5e-2", S::Number}, {")", S::Operator}, {" ", S::Default},
                {"+", S::Operator}, {" x1", S::Default}}},
        LexRow{"UnclosedTextEndsWithTheLine", "Print \"open\r\nEnd",
               {{"Print", S::Keyword}, {" ", S::Default}, {"\"open", S::Text}, {"\r\n", S::Default}, {"End", S::Keyword}}},
        LexRow{"Derivative", "theta' = omega",
               {{"theta", S::Default}, {"'", S::Operator}, {" ", S::Default}, {"=", S::Operator}, {" omega", S::Default}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain fixture for the single-case tests below.
class EditorAids : public DocumentFixture
{
};

// A comment hundreds of bytes long: its blanks may take the comment's twin style, which
// must look exactly like the comment; everything else is styled as on a short line.
TEST_F(EditorAids, LongRunsKeepTheirLookAndStyle)
{
    // Repeats words, numbers and two-byte UTF-8 characters until the comment reaches at least 2000
    // bytes, far past the 30-byte piece limit checked below.
    QByteArray comment = "! ";
    for (int i = 0; comment.size() < 2000; ++i)
        comment += "w" + QByteArray::number(i % 31) + " r\xc3\xa9sum\xc3\xa9 ";
    const QByteArray code = "x = 1 " + comment;
    frmDocument* doc = newDocument();
    doc->setText(QString::fromUtf8(code));
    QsciScintilla* sci = doc->rtfText();
    sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);

    // Expected style for each byte of the 6-byte "x = 1 ": 'x', ' ', '=', ' ', '1', ' '; every
    // byte after these belongs to the comment.
    const QList<S> head = {S::Default, S::Default, S::Operator, S::Default, S::Number, S::Default};
    int twins = 0;
    int piece = 0; // bytes since the last change of style within the comment
    int longestPiece = 0;
    int previous = -1;
    for (int pos = 0; pos < code.size(); ++pos) {
        const int style = int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
        const S expected = pos < head.size() ? head[pos] : S::Comment;
        // Styles from TwinOffset up are twins; baseStyle maps one back to its base, so the next
        // check treats a twin blank as Comment.
        if (style >= KorvaneLexer::TwinOffset) {
            ++twins;
            EXPECT_EQ(code[pos], ' ') << "only blanks take the twin, at byte " << pos;
        }
        EXPECT_EQ(KorvaneLexer::baseStyle(style), int(expected)) << "at byte " << pos;
        if (pos >= head.size()) {
            // Length of the current same-style run within the comment, restarted on each change:
            // Comment, Comment, twin, twin, twin gives 1, 2, 1, 2, 3.
            piece = style == previous ? piece + 1 : 1;
            longestPiece = qMax(longestPiece, piece);
        }
        previous = style;
    }
    EXPECT_GT(twins, 0);
    // The control keeps the widths of pieces shorter than 30 bytes only.
    EXPECT_LT(longestPiece, 30);

    // For each style from 0 to Operator, every attribute read back for its twin must equal the
    // base's, so switching to the twin changes nothing visible.
    for (int style = 0; style <= KorvaneLexer::Operator; ++style) {
        const auto twin = static_cast<unsigned long>(style + KorvaneLexer::TwinOffset);
        const auto base = static_cast<unsigned long>(style);
        for (int message : {QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLEGETBACK,
                            QsciScintillaBase::SCI_STYLEGETSIZE, QsciScintillaBase::SCI_STYLEGETBOLD,
                            QsciScintillaBase::SCI_STYLEGETITALIC, QsciScintillaBase::SCI_STYLEGETUNDERLINE,
                            QsciScintillaBase::SCI_STYLEGETWEIGHT, QsciScintillaBase::SCI_STYLEGETCASE,
                            QsciScintillaBase::SCI_STYLEGETEOLFILLED, QsciScintillaBase::SCI_STYLEGETVISIBLE}) {
            EXPECT_EQ(sci->SendScintilla(message, twin), sci->SendScintilla(message, base))
                << "style " << style << ", message " << message;
        }
        // Zeroed 128-byte buffers take the NUL-terminated font names, so EXPECT_STREQ can compare
        // them as C strings.
        char baseFont[128] = {};
        char twinFont[128] = {};
        sci->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, base, baseFont);
        sci->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, twin, twinFont);
        EXPECT_STREQ(twinFont, baseFont) << style;
    }
}

namespace {

// A line long enough that an edit in it is coloured only from near the edit onwards.
QByteArray longCodeLine()
{
    // Starts with "En x" so that one inserted letter makes a keyword. It repeats assignments
    // holding names, numbers, a function call, quoted text and a word until the line passes 6000
    // bytes. It closes with a trailing comment that edits can aim at.
    QByteArray line = "y = En x ";
    for (int i = 0; line.size() < 6000; ++i)
        line += "k" + QByteArray::number(i) + " = 1.5e3 * sin(t) + \"s p\" / Hestrel ";
    return line + "+ c   ! tail note with words";
}

// One change to the text: at the first occurrence of anchor (plus offset), remove bytes,
// then insert text.
struct Change
{
    // Found anew in the text as it stands before each change; offset counts bytes from the
    // anchor's first byte.
    QByteArray anchor;
    int offset;
    // Bytes deleted at the change position; 0 deletes nothing.
    int remove;
    QByteArray insert;
};

struct RecolourRow
{
    const char* name;
    QList<Change> changes;
    bool undo = false; // then undo them all
};

// One byte per document byte, holding the base style, so a twin blank compares equal to a plain
// comment blank; an edited document and a freshly coloured one can then be compared byte by byte.
QByteArray stylesOf(QsciScintilla* sci)
{
    const long length = sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray styles;
    for (long pos = 0; pos < length; ++pos)
        styles += char(KorvaneLexer::baseStyle(
            int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)))));
    return styles;
}

} // namespace

// After edits to a coloured long line, the control asks for colours from the first edit
// on; the styles it then holds must be those of the new text coloured afresh.
TEST_F(EditorAids, RecolouringAfterEditsMatchesColouringAfresh)
{
    // The first line ends in a continuation mark and a comment, so joining lines can carry the
    // continuation onto the long line; "End Problem" after it gives a later line whose styling may
    // change.
    const QByteArray code = "x = a + b & ! first\r\n" + longCodeLine() + "\r\nEnd Problem\r\n";
    // Worked example: "exponent cut" finds its anchor first in the k6 term; offset 4 in "1.5e3" is
    // the '3', and removing it leaves "1.5e". "quote closing" removes the byte at offset 3 of "s
    // p\"", the closing quote.
    const RecolourRow rows[] = {
        {"letter inside a word mid-line", {{"k40 ", 1, 0, "Q"}}},
        {"letters in the trailing comment", {{"tail note", 5, 0, "more words "}}},
        {"comment mark mid-line", {{"k40 ", 0, 0, "! "}}},
        {"comment mark taken away", {{"! tail", 0, 1, ""}}},
        {"quote opening text mid-line", {{"k40 ", 0, 0, "\""}}},
        {"quote closing text taken away", {{"s p\" / Hestrel k41", 3, 1, ""}}},
        {"word completed into a keyword", {{"En x", 2, 0, "d"}}},
        {"exponent cut from a number", {{"1.5e3 * sin(t) + \"s p\" / Hestrel k7 ", 4, 1, ""}}},
        {"continuation mark added before the comment", {{"+ c   !", 3, 0, " &"}}},
        {"continuation mark followed by code", {{"+ c   !", 3, 0, " & z"}}},
        {"lines joined", {{"! first\r\n", 7, 2, ""}}},
        {"line joined to the comment before it", {{"words\r\n", 5, 2, ""}}},
        {"line split inside the long line", {{"k40 ", 0, 0, "\r\n"}}},
        {"line split inside the comment", {{"tail note", 4, 0, "\r\n"}}},
        {"two edits far apart", {{"k3 ", 0, 0, "z"}, {"k90 ", 1, 0, "!"}}},
        {"blank typed after a word", {{"k40 ", 3, 0, " "}}},
        {"edits undone", {{"k40 ", 0, 0, "! "}, {"k90 ", 0, 0, "\""}}, true},
    };
    for (const RecolourRow& row : rows) {
        SCOPED_TRACE(row.name);
        frmDocument* doc = newDocument();
        QsciScintilla* sci = doc->rtfText();
        doc->setText(QString::fromUtf8(code));
        sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        for (const Change& change : row.changes) {
            // Read again for each change, because an earlier change shifts the positions of
            // everything after it.
            const QByteArray text = sci->text().toUtf8();
            const qsizetype at = text.indexOf(change.anchor);
            ASSERT_GE(at, 0) << change.anchor.constData();
            const auto pos = static_cast<unsigned long>(at + change.offset);
            // Delete, then insert at the same position: a replacement. An empty insert only
            // deletes, and a remove of 0 only inserts.
            sci->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, pos, long(change.remove));
            sci->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, pos, change.insert.constData());
        }
        // Undo is repeated until nothing is left to undo, so the text returns to the original
        // while the control still holds the styling left by the edits.
        if (row.undo) {
            while (sci->isUndoAvailable())
                sci->undo();
        }
        // As the control asks when it lays the edited line out: up to the line after it,
        // then the rest.
        const long endStyled = sci->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
        // endStyled is where valid styling now stops; its line, and the position where the next
        // line starts, give the range that the control would colour first.
        const long line = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(endStyled));
        const long lineAfter = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1));
        sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(endStyled), lineAfter);
        sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(
                                                                 sci->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED)),
                           -1L);

        // A reference document with the same final text, coloured in one pass from the start.
        frmDocument* fresh = newDocument();
        fresh->setText(sci->text());
        fresh->rtfText()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        const QByteArray got = stylesOf(sci);
        const QByteArray want = stylesOf(fresh->rtfText());
        ASSERT_EQ(got.size(), want.size());
        // Index of the first byte whose style differs, or got.size() when all match; the message
        // reports it.
        const qsizetype differs = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
        EXPECT_EQ(differs, got.size()) << "first difference at byte " << differs;
    }
}

TEST_F(EditorAids, ColoursLeaveTextAndFontAlone)
{
    // Holds bytes that are not valid UTF-8; the loaded text must equal the bytes read as Latin-1,
    // both before and after colouring.
    const QByteArray bytes = "Global all\r\nProblem P ! \xe9t\xe9\r\n   Print \"x\", 1\r\nEnd Problem\r\n";
    frmDocument* doc = documentWith(QStringLiteral("C:\\m.kv"), bytes);
    doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    EXPECT_EQ(doc->text(), QString::fromLatin1(bytes));
    // Every style from 0 to Operator must keep Courier at 12 points.
    for (int style = 0; style <= KorvaneLexer::Operator; ++style) {
        const QFont font = doc->rtfText()->lexer()->font(style);
        EXPECT_EQ(font.family(), QStringLiteral("Courier")) << style;
        EXPECT_EQ(font.pointSize(), 12) << style;
    }
    // Colouring alone must not mark the document as changed.
    EXPECT_FALSE(doc->IsDirty());
}

TEST_F(EditorAids, LineNumbersCaretPlaceAndGoToLine)
{
    QByteArray bytes;
    // 300 lines, each ending in CRLF, so the document has a 301st empty line; that is where a
    // far-too-large goToLine lands.
    for (int i = 1; i <= 300; ++i)
        bytes += "x = " + QByteArray::number(i) + "\r\n";
    frmDocument* doc = documentWith(QStringLiteral("C:\\lines.kv"), bytes);
    QsciScintilla* sci = doc->rtfText();
    EXPECT_EQ(sci->marginType(0), QsciScintilla::NumberMargin);
    EXPECT_GT(sci->marginWidth(0), 0);
    EXPECT_TRUE(sci->autoIndent());
    EXPECT_EQ(doc->caretLine(), 1);
    EXPECT_EQ(doc->caretColumn(), 1);

    doc->goToLine(250);
    EXPECT_EQ(doc->caretLine(), 250);
    EXPECT_EQ(doc->caretColumn(), 1);
    const long first = sci->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long shown = sci->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    EXPECT_TRUE(first <= 249 && 249 < first + shown) << first << " " << shown;

    // Beyond the end goes to the last line; the column counts characters, not bytes.
    doc->goToLine(100000);
    EXPECT_EQ(doc->caretLine(), 301);
    // Each of the two accented characters takes two bytes, so byte 5 falls after "x": three
    // characters before the caret, column 4.
    doc->setText(QStringLiteral("\u00e9\u00e9x"));
    sci->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 5UL);
    EXPECT_EQ(doc->caretColumn(), 4);
}

// A brace beside the caret is shown with its partner on the matched-brace background, or
// alone in the unmatched colour; seen in what the control paints. The unmatched brace is
// told by its cell alone changing when only the unmatched style's colour changes, so the
// check holds whatever font draws the text and however its edges are smoothed.
TEST_F(EditorAids, BracesBesideTheCaretAreShownMatched)
{
    frmDocument* doc = newDocument();
    QsciScintilla* sci = doc->rtfText();
    // Painting and pixel positions need a shown, sized widget; the area and the maximised document
    // give it a fixed size.
    area.resize(700, 400);
    area.show();
    doc->showMaximized();
    const long badStyle = QsciScintillaBase::STYLE_BRACEBAD;
    // Scintilla keeps colours as 0xBBGGRR.
    EXPECT_EQ(sci->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, static_cast<unsigned long>(badStyle)), 0x0000d0L)
        << "the unmatched brace is drawn in red";
    // Processes pending events so the control repaints before its viewport is grabbed.
    auto paint = [sci] {
        QCoreApplication::processEvents();
        return sci->viewport()->grab().toImage();
    };
    // The character's cell, a pixel in from each side.
    auto cellOf = [sci](long pos) {
        const int x = int(sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
        const int next = int(sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos + 1));
        const int y = int(sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
        const int height = int(sci->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        // One pixel in from the left and top, and two from the next character's start, since
        // QRect's bottom-right corner is inclusive; this keeps neighbouring glyphs and smoothed
        // edges out of the cell.
        return QRect(QPoint(x + 1, y + 1), QPoint(next - 2, y + height - 2));
    };
    auto coloursIn = [](const QImage& image, const QRect& cell) {
        QSet<QRgb> colours;
        for (int px = cell.left(); px <= cell.right(); ++px)
            for (int py = cell.top(); py <= cell.bottom(); ++py)
                colours.insert(image.pixel(px, py) & 0xffffff);
        return colours;
    };
    const QRgb matched = 0xc8e6c9;
    // In "y = (a + b) * c" the '(' is at 4 and the ')' at 10. Caret 11 sits just after the ')' and
    // caret 4 just before the '('. Caret 7 sits between a blank and '+', with no brace beside it.
    // In "y = (a + b", caret 5 follows a '(' that has no partner.
    struct Row { const char* name; QString text; long caret; QList<long> matchedAt; long unmatchedAt; } rows[] = {
        {"after the closing brace", QStringLiteral("y = (a + b) * c"), 11, {4, 10}, -1},
        {"before the opening brace", QStringLiteral("y = (a + b) * c"), 4, {4, 10}, -1},
        {"square brackets", QStringLiteral("v[i] = 1"), 1, {1, 3}, -1},
        {"no brace beside the caret", QStringLiteral("y = (a + b) * c"), 7, {}, -1},
        {"unmatched", QStringLiteral("y = (a + b"), 5, {}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->setText(row.text);
        sci->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(row.caret));
        const QImage shown = paint();
        // Only pixels drawn in the unmatched style can differ between the two grabs; the colour is
        // then restored for the next row.
        sci->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, static_cast<unsigned long>(badStyle), 0x00ff00L);
        const QImage recoloured = paint();
        sci->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, static_cast<unsigned long>(badStyle), 0x0000d0L);
        for (long pos = 0; pos < row.text.size(); ++pos) {
            const QRect cell = cellOf(pos);
            ASSERT_FALSE(cell.isEmpty()) << "at " << pos;
            // The matched background must appear in exactly the listed cells, and the recolouring
            // must change exactly the unmatched brace's cell.
            EXPECT_EQ(coloursIn(shown, cell).contains(matched), row.matchedAt.contains(pos)) << "at " << pos;
            EXPECT_EQ(shown.copy(cell) != recoloured.copy(cell), pos == row.unmatchedAt) << "at " << pos;
        }
    }
}

// A wrapped line goes on indented past its own indent, so it is not read as a line of its
// own in a line-based language, and its break is marked.
TEST_F(EditorAids, AWrappedLineGoesOnIndentedAndMarked)
{
    frmDocument* doc = newDocument();
    QsciScintilla* sci = doc->rtfText();
    area.resize(500, 400);
    area.show();
    doc->showMaximized();
    // A 3-blank indent followed by 59 added terms, which is wide enough to wrap in the 500-pixel
    // area.
    QString line = QStringLiteral("   y = a0");
    for (int i = 1; i < 60; ++i)
        line += QStringLiteral(" + a%1").arg(i);
    doc->setText(line + QStringLiteral("\r\nz = 1\r\n"));
    QCoreApplication::processEvents();
    auto x = [sci](long pos) { return int(sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)); };
    auto y = [sci](long pos) { return int(sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)); };
    long continuation = 0;
    // Walks forward until the first position drawn on a lower row, which is the first character of
    // the wrapped continuation.
    while (continuation < line.size() && y(continuation) == y(0))
        ++continuation;
    ASSERT_LT(continuation, line.size()) << "the line must wrap";
    // x(3) is the first non-blank of the line, so the continuation must start further right than
    // the line's own text.
    EXPECT_GT(x(continuation), x(3)) << "the continuation starts right of the line's own indent";
    // line.size() + 2 skips the CRLF, giving the start of "z = 1".
    EXPECT_EQ(x(line.size() + 2), x(0)) << "the next line starts at the margin";
    // Nonzero wrap visual flags mean a mark is drawn at the wrap.
    EXPECT_NE(sci->SendScintilla(QsciScintillaBase::SCI_GETWRAPVISUALFLAGS), 0L);
}

TEST_F(EditorAids, DirtyChangesAreAnnounced)
{
    frmDocument* doc = documentWith(QStringLiteral("C:\\d.kv"), "a\r\n");
    QList<bool> seen;
    // Records each dirtyChanged value in the order the signals arrive.
    QObject::connect(doc, &frmDocument::dirtyChanged, [&](bool dirty) { seen.append(dirty); });
    // The typed key makes the document dirty and sends true. setIsDirty(true) then sends nothing,
    // since the state is unchanged, and setIsDirty(false) sends false.
    QTest::keyClicks(doc->rtfText(), "b");
    doc->setIsDirty(true);
    doc->setIsDirty(false);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

// While no screen reader listens the editor has a plain accessible object, which counts
// nothing at a caret move; a reader that starts later gets the control's own, reading the
// text as it is typed.
bool readerListens = false;

TEST_F(EditorAids, ScreenReaderStartedLaterReadsTheEditor)
{
    // Replaces the screen-reader check with one that reads the flag, so the test decides when a
    // reader "starts".
    setScreenReaderCheck([] { return readerListens; });
    // Runs on every exit, including a failed ASSERT, so later tests get Qt's own check and an
    // inactive accessibility layer back.
    const auto restore = qScopeGuard([] {
        readerListens = false;
        QAccessible::setActive(false);
        setScreenReaderCheck(&QAccessible::isActive);
    });
    frmDocument* doc = documentWith(QStringLiteral("C:\\r.kv"), "abc\r\ndef\r\n");
    doc->showMaximized();
    QsciScintilla* sci = doc->rtfText();
    QCoreApplication::processEvents();
    // A caret move while no reader listens; the plain object must have no text interface to
    // update.
    QTest::keyClick(sci, Qt::Key_Down);
    QAccessibleInterface* quiet = QAccessible::queryAccessibleInterface(sci);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->role(), QAccessible::EditableText);
    EXPECT_EQ(quiet->textInterface(), nullptr);

    // Sets the flag for the replaced check and turns on Qt's accessibility; the next query must
    // return an object that reads text.
    readerListens = true;
    QAccessible::setActive(true);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(sci);
    ASSERT_TRUE(read && read->textInterface());
    QAccessibleTextInterface* text = read->textInterface();
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("abc\r\ndef\r\n"));
    // Places the caret after "abc", so the typed "x" lands at character 3 and the caret ends at 4.
    sci->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 3UL);
    QTest::keyClicks(sci, "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("abcx\r\ndef\r\n"));
    EXPECT_EQ(text->cursorPosition(), 4);
}

} // namespace
} // namespace kv::test
