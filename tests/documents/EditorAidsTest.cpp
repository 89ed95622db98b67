#include "DocumentFixture.h"

#include <Qsci/qsciscintilla.h>
#include <QTest>

#include "documents/KorvaneLexer.h"

namespace kv::test {
namespace {

using S = KorvaneLexer::Style;

// A snippet and the style of each range, written as "text" + style per run.
struct LexRow
{
    const char* name;
    QByteArray code;
    QList<QPair<QByteArray, S>> runs; // consecutive; together they are the whole code
};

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
    sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);

    QByteArray joined;
    int pos = 0;
    for (const auto& [text, style] : row.runs) {
        joined += text;
        for (int i = 0; i < text.size(); ++i, ++pos) {
            const int actual = int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
            EXPECT_EQ(actual, int(style)) << "at byte " << pos << " of \"" << row.code.constData() << "\" ('"
                                          << text.constData() << "')";
        }
    }
    ASSERT_EQ(joined, row.code) << "the table row's runs must spell the code";
}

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

class EditorAids : public DocumentFixture
{
};

// A comment hundreds of bytes long: its blanks may take the comment's twin style, which
// must look exactly like the comment; everything else is styled as on a short line.
TEST_F(EditorAids, LongRunsKeepTheirLookAndStyle)
{
    QByteArray comment = "! ";
    for (int i = 0; comment.size() < 2000; ++i)
        comment += "w" + QByteArray::number(i % 31) + " r\xc3\xa9sum\xc3\xa9 ";
    const QByteArray code = "x = 1 " + comment;
    frmDocument* doc = newDocument();
    doc->setText(QString::fromUtf8(code));
    QsciScintilla* sci = doc->rtfText();
    sci->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);

    const QList<S> head = {S::Default, S::Default, S::Operator, S::Default, S::Number, S::Default};
    int twins = 0;
    int piece = 0; // bytes since the last change of style within the comment
    int longestPiece = 0;
    int previous = -1;
    for (int pos = 0; pos < code.size(); ++pos) {
        const int style = int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
        const S expected = pos < head.size() ? head[pos] : S::Comment;
        if (style >= KorvaneLexer::TwinOffset) {
            ++twins;
            EXPECT_EQ(code[pos], ' ') << "only blanks take the twin, at byte " << pos;
        }
        EXPECT_EQ(KorvaneLexer::baseStyle(style), int(expected)) << "at byte " << pos;
        if (pos >= head.size()) {
            piece = style == previous ? piece + 1 : 1;
            longestPiece = qMax(longestPiece, piece);
        }
        previous = style;
    }
    EXPECT_GT(twins, 0);
    // The control keeps the widths of pieces shorter than 30 bytes only.
    EXPECT_LT(longestPiece, 30);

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
        char baseFont[128] = {};
        char twinFont[128] = {};
        sci->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, base, baseFont);
        sci->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, twin, twinFont);
        EXPECT_STREQ(twinFont, baseFont) << style;
    }
}

TEST_F(EditorAids, ColoursLeaveTextAndFontAlone)
{
    const QByteArray bytes = "Global all\r\nProblem P ! \xe9t\xe9\r\n   Print \"x\", 1\r\nEnd Problem\r\n";
    frmDocument* doc = documentWith(QStringLiteral("C:\\m.kv"), bytes);
    doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    EXPECT_EQ(doc->text(), QString::fromLatin1(bytes));
    for (int style = 0; style <= KorvaneLexer::Operator; ++style) {
        const QFont font = doc->rtfText()->lexer()->font(style);
        EXPECT_EQ(font.family(), QStringLiteral("Courier")) << style;
        EXPECT_EQ(font.pointSize(), 12) << style;
    }
    EXPECT_FALSE(doc->IsDirty());
}

TEST_F(EditorAids, LineNumbersCaretPlaceAndGoToLine)
{
    QByteArray bytes;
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
    doc->setText(QStringLiteral("\u00e9\u00e9x"));
    sci->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 5UL);
    EXPECT_EQ(doc->caretColumn(), 4);
}

TEST_F(EditorAids, DirtyChangesAreAnnounced)
{
    frmDocument* doc = documentWith(QStringLiteral("C:\\d.kv"), "a\r\n");
    QList<bool> seen;
    QObject::connect(doc, &frmDocument::dirtyChanged, [&](bool dirty) { seen.append(dirty); });
    QTest::keyClicks(doc->rtfText(), "b");
    doc->setIsDirty(true);
    doc->setIsDirty(false);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

} // namespace
} // namespace kv::test
