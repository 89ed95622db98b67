#include <QImage>
#include <functional>
#include <random>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "DocumentFixture.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

using Sci = QsciScintillaBase;

// Short lines, many of them: a file large enough that wrapping it all would cost time.
QByteArray codeFile(const QByteArray& lineThree = "   b = 2\r\n")
{
    QByteArray bytes = "   Find a, b In model\r\n   a = 1\r\n" + lineThree;
    while (bytes.size() < 400 * 1024)
        bytes += "   x = a * b + c  ! r\xe9sum\xe9\r\n";
    return bytes;
}

const QByteArray WideLine = "   y = " + QByteArray(300, 'w') + "\r\n";

class DocumentWrap : public DocumentFixture
{
protected:
    frmDocument* shownDocument(const QByteArray& bytes, QSize size = {800, 400})
    {
        frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\big.kv"), bytes);
        area.currentSubWindow()->resize(size);
        QCoreApplication::processEvents();
        // The caret must not blink between two pictures of the same screen.
        doc->rtfText()->SendScintilla(Sci::SCI_SETCARETPERIOD, 0UL);
        return doc;
    }
    static long wrapCount(frmDocument* doc, long line)
    {
        return doc->rtfText()->SendScintilla(Sci::SCI_WRAPCOUNT, static_cast<unsigned long>(line));
    }
    static void moveTo(frmDocument* doc, long position)
    {
        doc->rtfText()->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position));
        QCoreApplication::processEvents();
    }
    static long lineEnd(frmDocument* doc, long line)
    {
        return doc->rtfText()->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    }
};

struct WideCase
{
    const char* name;
    QByteArray file;
};

class WideLineFile : public DocumentWrap, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WideLineFile, ShowsTheWideLineWrapped)
{
    frmDocument* doc = shownDocument(GetParam().file);
    EXPECT_TRUE(doc->wrapsLines());
    EXPECT_TRUE(eventually([&] { return wrapCount(doc, 2) > 1; }, 5000));
    EXPECT_EQ(wrapCount(doc, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WideLineFile,
    ::testing::Values(WideCase{"Small", "   a = 1\r\n   b = 2\r\n" + WideLine},
                      WideCase{"Large", codeFile(WideLine)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentWrap, LinesThatFitLookTheSameAsWrapped)
{
    frmDocument* doc = shownDocument(codeFile());
    ASSERT_FALSE(doc->wrapsLines()) << "no line reaches the wrap width";
    // The caret at the end of the widest line must not scroll the view sideways either.
    moveTo(doc, lineEnd(doc, 3));
    const QImage unwrapped = doc->rtfText()->grab().toImage();

    doc->rtfText()->SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(Sci::SC_WRAP_WORD));
    QCoreApplication::processEvents();
    const QImage wrapped = doc->rtfText()->grab().toImage();
    EXPECT_EQ(unwrapped, wrapped);
}

TEST_F(DocumentWrap, NarrowingTheWindowWrapsALineThatNoLongerFits)
{
    frmDocument* doc = shownDocument(codeFile());
    ASSERT_FALSE(doc->wrapsLines());

    area.currentSubWindow()->resize(220, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc->wrapsLines());
    EXPECT_TRUE(eventually([&] { return wrapCount(doc, 0) > 1; }, 5000));

    area.currentSubWindow()->resize(800, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(doc->wrapsLines()) << "wide enough again";
}

TEST_F(DocumentWrap, AnEditThatMakesALineTooWideWrapsItBeforeItIsShown)
{
    frmDocument* doc = shownDocument(codeFile());
    ASSERT_FALSE(doc->wrapsLines());
    moveTo(doc, lineEnd(doc, 1));
    QTest::keyClicks(doc->rtfText(), QString(120, QLatin1Char('w')));
    EXPECT_TRUE(doc->wrapsLines());
    EXPECT_TRUE(eventually([&] { return wrapCount(doc, 1) > 1; }, 5000));
    EXPECT_TRUE(doc->IsDirty());
}

TEST_F(DocumentWrap, LinesJoinedIntoOneTooWideWrapIt)
{
    // Near the start, and far in, where a key's edits are told once it is done.
    struct Row { const char* name; bool backspace; long near; } rows[] = {
        {"Delete at the line end", false, 0}, {"Backspace at the line start", true, 0},
        {"Delete at a line end far in", false, 300 * 1024}, {"Backspace at a line start far in", true, 300 * 1024}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frmDocument* doc = shownDocument(codeFile());
        ASSERT_FALSE(doc->wrapsLines());
        const long line = 3 + doc->rtfText()->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(row.near));
        for (int joined = 0; joined < 4; ++joined) {
            moveTo(doc, row.backspace ? lineEnd(doc, line) + 2 : lineEnd(doc, line));
            QTest::keyClick(doc->rtfText(), row.backspace ? Qt::Key_Backspace : Qt::Key_Delete);
        }
        EXPECT_TRUE(doc->wrapsLines());
        EXPECT_TRUE(eventually([&] { return wrapCount(doc, line) > 1; }, 5000));
        doc->setIsDirty(false);
        FileCommands::closeDocument(*doc);
    }
}

TEST_F(DocumentWrap, TextOutsideTheCodePageWraps)
{
    // Its glyphs may come from another font, of another width.
    frmDocument* doc = shownDocument(codeFile());
    ASSERT_FALSE(doc->wrapsLines());
    moveTo(doc, 0);
    doc->rtfText()->replaceSelectedText(QStringLiteral("\u4e2d"));
    EXPECT_TRUE(doc->wrapsLines());
}

TEST_F(DocumentWrap, UndoAfterALoadKeepsTheLoadedText)
{
    frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\a.kv"), "first\r\nsecond\r\n");
    const QString loaded = doc->text();
    EXPECT_EQ(doc->rtfText()->SendScintilla(Sci::SCI_CANUNDO), 0);
    doc->rtfText()->undo();
    EXPECT_EQ(doc->text(), loaded);

    // Edits after the load still undo, back to the loaded text.
    doc->rtfText()->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    QTest::keyClicks(doc->rtfText(), QStringLiteral("xy"));
    EXPECT_EQ(doc->text(), QStringLiteral("xyfirst\r\nsecond\r\n"));
    while (doc->rtfText()->SendScintilla(Sci::SCI_CANUNDO))
        doc->rtfText()->undo();
    EXPECT_EQ(doc->text(), loaded);
}

TEST_F(DocumentWrap, TypingIntoAVeryLongLineKeepsItWrappedWholeAndUndoable)
{
    // One line far wider than the view: code, then a comment of words, letters of the code page.
    QByteArray line = "   x = a * (b + 0.5) - c  ! ";
    for (int i = 0; line.size() < 200 * 1024; ++i)
        line += "r\xe9sum\xe9 w" + QByteArray::number(i % 97) + " a" + QByteArray::number(i % 13) + " ";
    frmDocument* doc = shownDocument(line + "\r\nEnd\r\n");
    const QString loaded = doc->text();
    ASSERT_TRUE(doc->wrapsLines());

    // The caret in the middle of the line, on a character boundary.
    const int middle = int(loaded.indexOf(QLatin1Char(' '), loaded.size() / 2)) + 1;
    doc->setSelection(middle, 0);
    // A line this long with the caret is laid out with room to grow, which changes nothing
    // of the text, its undo history or its state.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(doc->text(), loaded);
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_FALSE(doc->rtfText()->SendScintilla(Sci::SCI_CANUNDO));
    EXPECT_EQ(doc->caretColumn(), middle + 1);
    QTest::keyClicks(doc->rtfText(), QStringLiteral("xy"));
    // keyClicks takes only ASCII; the accented letter goes as a key with its text.
    QTest::sendKeyEvent(QTest::Click, doc->rtfText(), Qt::Key_Eacute, QStringLiteral("\u00e9"),
                        Qt::NoModifier);
    QCoreApplication::processEvents();

    EXPECT_EQ(doc->text(), QString(loaded).insert(middle, QStringLiteral("xy\u00e9")));
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_EQ(doc->caretLine(), 1);
    EXPECT_EQ(doc->caretColumn(), middle + 4) << "the column counts characters, not bytes";
    EXPECT_TRUE(doc->wrapsLines());
    EXPECT_TRUE(eventually([&] { return wrapCount(doc, 0) > 100; }, 5000)) << wrapCount(doc, 0);
    EXPECT_EQ(wrapCount(doc, 1), 1);

    while (doc->rtfText()->SendScintilla(Sci::SCI_CANUNDO))
        doc->rtfText()->undo();
    EXPECT_EQ(doc->text(), loaded);
}

// Far into a large text a typed key's edits are told to the rest of the program once the key
// is done; they must be told as they are near the start: the same edits, the same signals,
// the same text, colours and undo. Each row types the same keys on the same line, once near
// the start and once far in.
struct KeysRow
{
    const char* name;
    long column;     // the caret's, in bytes from the line start
    long selectTo;   // the selection's other end, from the same line start; -1: none
    std::function<void(QWidget*)> keys;
};

class KeysFarIn : public DocumentWrap, public ::testing::WithParamInterface<KeysRow> {};

TEST_P(KeysFarIn, AreToldAsNearTheStart)
{
    const KeysRow& row = GetParam();
    frmDocument* doc = shownDocument(codeFile());
    QsciScintilla* sci = doc->rtfText();
    const long nearLine = 10;
    const long farLine = sci->SendScintilla(Sci::SCI_LINEFROMPOSITION, 300UL * 1024);
    auto lineStart = [sci](long line) {
        return sci->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    };
    auto lineText = [sci, &lineStart](long line) {
        QByteArray text(int(lineStart(line + 1) - lineStart(line)), '\0');
        sci->SendScintilla(Sci::SCI_GETTEXTRANGE, lineStart(line), lineStart(line + 1), text.data());
        return text;
    };
    auto stylesOf = [sci, &lineStart](long first, long last) {
        sci->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        QByteArray styles;
        for (long pos = lineStart(first); pos < lineStart(last + 1); ++pos)
            styles += char(sci->SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
        return styles;
    };
    const long linesBefore = sci->SendScintilla(Sci::SCI_GETLINECOUNT);

    struct Told { long type; long offset; long length; long linesAdded; };
    struct Run { QList<Told> told; int textChanged = 0; int linesChanged = 0; QByteArray lines; QByteArray styles; long lineCount = 0; };
    auto typeAt = [&](long line) {
        Run run;
        const long base = lineStart(line);
        QMetaObject::Connection c1 = QObject::connect(sci, &QsciScintillaBase::SCN_MODIFIED,
            [&](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                const long kind = type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT);
                if (kind)
                    run.told.append({kind | (type & Sci::SC_PERFORMED_USER), position - base, length, linesAdded});
            });
        QMetaObject::Connection c2 = QObject::connect(sci, &QsciScintilla::textChanged, [&] { ++run.textChanged; });
        QMetaObject::Connection c3 = QObject::connect(sci, &QsciScintilla::linesChanged, [&] { ++run.linesChanged; });
        const long anchor = row.selectTo < 0 ? base + row.column : base + row.selectTo;
        sci->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), base + row.column);
        row.keys(sci);
        QCoreApplication::processEvents();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        QObject::disconnect(c3);
        run.lineCount = sci->SendScintilla(Sci::SCI_GETLINECOUNT) - linesBefore;
        run.lines = lineText(line) + lineText(line + 1);
        run.styles = stylesOf(line, line + 1);
        return run;
    };

    const Run nearStart = typeAt(nearLine);
    const long linesAfterNear = sci->SendScintilla(Sci::SCI_GETLINECOUNT);
    Run farIn = typeAt(farLine + (linesAfterNear - linesBefore));
    farIn.lineCount -= linesAfterNear - linesBefore;

    ASSERT_FALSE(nearStart.told.isEmpty());
    ASSERT_EQ(farIn.told.size(), nearStart.told.size());
    for (qsizetype i = 0; i < nearStart.told.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(farIn.told[i].type, nearStart.told[i].type);
        EXPECT_EQ(farIn.told[i].offset, nearStart.told[i].offset);
        EXPECT_EQ(farIn.told[i].length, nearStart.told[i].length);
        EXPECT_EQ(farIn.told[i].linesAdded, nearStart.told[i].linesAdded);
    }
    EXPECT_EQ(farIn.textChanged, nearStart.textChanged);
    EXPECT_EQ(farIn.linesChanged, nearStart.linesChanged);
    EXPECT_EQ(farIn.lineCount, nearStart.lineCount);
    EXPECT_EQ(farIn.lines, nearStart.lines);
    EXPECT_EQ(farIn.styles, nearStart.styles);
    EXPECT_TRUE(doc->IsDirty());

    const QString edited = doc->text();
    while (sci->SendScintilla(Sci::SCI_CANUNDO))
        sci->undo();
    EXPECT_EQ(doc->text().toUtf8(), QString::fromLatin1(codeFile()).toUtf8());
    EXPECT_NE(edited, doc->text());
}

INSTANTIATE_TEST_SUITE_P(
    DocumentWrap, KeysFarIn,
    ::testing::Values(
        KeysRow{"typed_word", 7, -1, [](QWidget* w) { QTest::keyClicks(w, "ab c"); }},
        KeysRow{"enter_keeps_the_indentation", 9, -1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }},
        KeysRow{"backspace_joins_lines", 0, -1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }},
        KeysRow{"delete_joins_lines", 28, -1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }},
        KeysRow{"typed_over_lines_selected", 5, 30 + 3, [](QWidget* w) { QTest::keyClicks(w, "z"); }},
        KeysRow{"tab", 3, -1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Tab); }},
        KeysRow{"overtype", 4, -1,
                [](QWidget* w) {
                    QTest::keyClick(w, Qt::Key_Insert);
                    QTest::keyClicks(w, "qr");
                    QTest::keyClick(w, Qt::Key_Insert);
                }}),
    [](const ::testing::TestParamInfo<KeysRow>& info) { return std::string(info.param.name); });

// The same, for a long run of keys picked at random (with a fixed seed): after each key the
// two places have heard the same edits and hold the same text.
TEST_F(DocumentWrap, RandomKeysFarInAreToldAsNearTheStart)
{
    frmDocument* doc = shownDocument(codeFile());
    QsciScintilla* sci = doc->rtfText();
    auto lineStart = [sci](long line) {
        return sci->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    };
    auto textAt = [sci](long from, long length) {
        QByteArray text(int(length), '\0');
        sci->SendScintilla(Sci::SCI_GETTEXTRANGE, from, from + length, text.data());
        return text;
    };
    const long nearStart = lineStart(10);
    long farStart = lineStart(sci->SendScintilla(Sci::SCI_LINEFROMPOSITION, 300UL * 1024));
    long regionLength = lineStart(13) - nearStart;
    ASSERT_EQ(textAt(nearStart, regionLength), textAt(farStart, regionLength));

    struct Told { long type; long offset; long length; long linesAdded; };
    QList<Told> told;
    long base = 0;
    QObject::connect(sci, &QsciScintillaBase::SCN_MODIFIED,
                     [&](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                         if (const long kind = type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))
                             told.append({kind, position - base, length, linesAdded});
                     });

    std::mt19937 random(20261213);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const QString typed = QStringLiteral("abcxyz019 !()*+-=.,\u00e9");
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        // Inside the region, two bytes clear of its ends, so no key reaches past them.
        // A region grown small only grows again: no selection, nothing deleted.
        const bool small = regionLength < 40;
        const long caret = 2 + pick(int(regionLength - 4));
        const long anchor = !small && pick(5) == 0 ? 2 + pick(int(regionLength - 4)) : caret;
        const int kind = small ? (pick(2) == 0 ? 0 : 4) : pick(10);
        const QChar ch = typed.at(pick(int(typed.size())));
        auto press = [&] {
            switch (kind) {
            case 0: QTest::keyClick(sci, Qt::Key_Return); break;
            case 1: QTest::keyClick(sci, Qt::Key_Backspace); break;
            case 2: QTest::keyClick(sci, Qt::Key_Delete); break;
            case 3: QTest::keyClick(sci, Qt::Key_Tab); break;
            default: QTest::sendKeyEvent(QTest::Click, sci, Qt::Key_A, ch, Qt::NoModifier);
            }
        };
        QList<QList<Told>> heard;
        long lengthChange = 0;
        for (const bool far : {false, true}) {
            const long start = far ? farStart : nearStart;
            told.clear();
            base = start;
            const long before = sci->SendScintilla(Sci::SCI_GETLENGTH);
            // A position inside a character is moved to its start by the control; both
            // places hold the same bytes, so both move alike.
            sci->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(start + anchor), start + caret);
            press();
            heard.append(told);
            lengthChange = sci->SendScintilla(Sci::SCI_GETLENGTH) - before;
            if (!far)
                farStart += lengthChange; // the near edit moved the far place
        }
        ASSERT_EQ(heard[1].size(), heard[0].size());
        for (qsizetype i = 0; i < heard[0].size(); ++i) {
            EXPECT_EQ(heard[1][i].type, heard[0][i].type);
            EXPECT_EQ(heard[1][i].offset, heard[0][i].offset);
            EXPECT_EQ(heard[1][i].length, heard[0][i].length);
            EXPECT_EQ(heard[1][i].linesAdded, heard[0][i].linesAdded);
        }
        regionLength += lengthChange;
        ASSERT_GT(regionLength, 8);
        ASSERT_EQ(textAt(farStart, regionLength), textAt(nearStart, regionLength));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc->IsDirty());
    while (sci->SendScintilla(Sci::SCI_CANUNDO))
        sci->undo();
    EXPECT_EQ(doc->text(), QString::fromLatin1(codeFile()));
}

TEST_F(DocumentWrap, FindCountsCharactersInTheControlsText)
{
    frmDocument* doc = newDocument();
    doc->setText(QStringLiteral("\u20ac\u00e9 abc ABC\r\nabc"));
    doc->setSelection(0, 0);
    EXPECT_EQ(doc->findText(QStringLiteral("ABC"), std::nullopt), 3);
    EXPECT_EQ(doc->findText(QStringLiteral("abc"), 4), 7);
    EXPECT_EQ(doc->findText(QStringLiteral("abc"), 8), 12);
    EXPECT_EQ(doc->findText(QStringLiteral("abc"), 13), -1);
    EXPECT_EQ(doc->findText(QString(), std::nullopt), -1);

    // Without a start index, inside the selection only.
    doc->setSelection(5, 6);
    EXPECT_EQ(doc->SelStart(), 5);
    EXPECT_EQ(doc->SelLength(), 6);
    EXPECT_EQ(doc->findText(QStringLiteral("abc"), std::nullopt), 7);
    doc->setSelection(5, 4);
    EXPECT_EQ(doc->findText(QStringLiteral("abc"), std::nullopt), -1) << "the hit runs past the selection";
}

} // namespace
} // namespace kv::test
