#include <QImage>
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
    // The window is as wide as the file's lines need in the font the control really draws
    // with: 800 pixels where Courier is of fixed pitch, wider where it resolves to another
    // font, whose lines the view can be sure of only with more room.
    frmDocument* shownDocument(const QByteArray& bytes)
    {
        frmDocument* doc = shownDocument(bytes, 800);
        for (; wide < 4000 && doc->wrapsLines(); wide += 200)
            showAt(wide + 200);
        return doc;
    }
    frmDocument* shownDocument(const QByteArray& bytes, int width)
    {
        frmDocument* doc = documentWith(QStringLiteral("C:\\Work\\big.kv"), bytes);
        // The caret must not blink between two pictures of the same screen.
        doc->rtfText()->SendScintilla(Sci::SCI_SETCARETPERIOD, 0UL);
        wide = width;
        showAt(wide);
        return doc;
    }
    void showAt(int width)
    {
        area.currentSubWindow()->resize(width, 400);
        QCoreApplication::processEvents();
    }
    // Pixels of a text in the control's font, as the control measures it.
    static double textWidth(frmDocument* doc, const QByteArray& utf8)
    {
        return double(doc->rtfText()->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_DEFAULT),
                                                    utf8.constData()));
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

    int wide = 800;
};

struct WideCase
{
    const char* name;
    QByteArray file;
};

class WideLineFile : public DocumentWrap, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WideLineFile, ShowsTheWideLineWrapped)
{
    frmDocument* doc = shownDocument(GetParam().file, 800);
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

// Lines of one letter repeated, each a letter or two wider than the text area, and half
// as long: whatever the letter, the first wraps and the second does not.
TEST_F(DocumentWrap, ALineWiderThanTheViewWrapsWhateverItsLetters)
{
    const QStringList letters = {QStringLiteral("W"), QStringLiteral("m"), QStringLiteral("i"), QStringLiteral("@"),
                                 QStringLiteral("\u00c6"), QStringLiteral("\u00e9"), QStringLiteral("\u00bd"),
                                 QStringLiteral("\u00c7i")};
    QByteArray bytes = "   a = 1\r\n";
    frmDocument* doc = shownDocument(bytes, 800);
    QsciScintilla* sci = doc->rtfText();
    int area = sci->viewport()->width() - int(sci->SendScintilla(Sci::SCI_GETMARGINLEFT))
               - int(sci->SendScintilla(Sci::SCI_GETMARGINRIGHT));
    for (unsigned long margin = 0; margin <= 4; ++margin)
        area -= int(sci->SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin));
    QString text;
    for (const QString& letter : letters) {
        QString line = letter;
        auto width = [&] {
            const QByteArray utf8 = line.toUtf8();
            return int(sci->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_DEFAULT),
                                          utf8.constData()));
        };
        const int one = width();
        while (width() <= area + 2 * one)
            line += letter;
        text += line + QStringLiteral("\r\n") + line.left(line.size() / 2) + QStringLiteral("\r\n");
    }
    doc->setText(text);
    QCoreApplication::processEvents();
    ASSERT_TRUE(doc->wrapsLines());
    for (int i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(letters[i].toStdString());
        EXPECT_TRUE(eventually([&] { return wrapCount(doc, 2 * i) > 1; }, 5000));
        EXPECT_EQ(wrapCount(doc, 2 * i + 1), 1);
    }
}

TEST_F(DocumentWrap, NarrowingTheWindowWrapsALineThatNoLongerFits)
{
    frmDocument* doc = shownDocument(codeFile());
    ASSERT_FALSE(doc->wrapsLines());

    showAt(220);
    EXPECT_TRUE(doc->wrapsLines());
    EXPECT_TRUE(eventually([&] { return wrapCount(doc, 0) > 1; }, 5000));

    showAt(wide);
    EXPECT_FALSE(doc->wrapsLines()) << "wide enough again";
}

TEST_F(DocumentWrap, AnEditThatMakesALineTooWideWrapsItBeforeItIsShown)
{
    frmDocument* doc = shownDocument(codeFile());
    ASSERT_FALSE(doc->wrapsLines());
    moveTo(doc, lineEnd(doc, 1));
    // Half as wide again as the window.
    const int letters = int(1.5 * wide * 100 / textWidth(doc, QByteArray(100, 'w'))) + 1;
    QTest::keyClicks(doc->rtfText(), QString(letters, QLatin1Char('w')));
    EXPECT_TRUE(doc->wrapsLines());
    EXPECT_TRUE(eventually([&] { return wrapCount(doc, 1) > 1; }, 5000));
    EXPECT_TRUE(doc->IsDirty());
}

TEST_F(DocumentWrap, LinesJoinedIntoOneTooWideWrapIt)
{
    // Near the start and far into the file.
    struct Row { const char* name; bool backspace; long near; } rows[] = {
        {"Delete at the line end", false, 0}, {"Backspace at the line start", true, 0},
        {"Delete at a line end far in", false, 300 * 1024}, {"Backspace at a line start far in", true, 300 * 1024}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frmDocument* doc = shownDocument(codeFile());
        ASSERT_FALSE(doc->wrapsLines());
        const long line = 3 + doc->rtfText()->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(row.near));
        // Lines enough to be wider than the window.
        const int joins = int(wide / textWidth(doc, "   x = a * b + c  ! r\xc3\xa9sum\xc3\xa9")) + 2;
        for (int joined = 0; joined < joins; ++joined) {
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
