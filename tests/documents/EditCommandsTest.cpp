/*
 * Drives the Edit menu commands of EditCommands against documents made by the fixture, scripting
 * each dialog and message before the call that opens it. Find and Find Next share one search text
 * and one search position that outlive a single call and even a single document. After a hit the
 * position is the match start plus the search text's length, and after a miss it is -1 plus that
 * length. The search rule itself is checked directly through findInText, and the tests then cover
 * Undo, the clipboard commands, Replace, Select All and Go To Line.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "DocumentFixture.h"
#include "documents/EditCommands.h"
#include "documents/TextSearch.h"
#include "documents/frmFind.h"
#include "documents/frmReplace.h"

namespace kv::test {
namespace {

// The message text every missed search must show, queued by expectNotFound.
const QString NotFound = QStringLiteral("String not found");

class EditCommandsTest : public DocumentFixture
{
protected:
    // The Find dialog: shows the text it was given, then the user types `typed` and
    // presses Find, or Cancel when `cancel`.
    void expectFindDialog(const QString& shown, const QString& typed, bool cancel = false)
    {
        // The lambda captures by value because it runs only when a later command opens frmFind,
        // after this method has returned.
        dialogs().expectForm(QStringLiteral("frmFind"), [=](QDialog& form) {
            auto& find = static_cast<frmFind&>(form);
            EXPECT_EQ(find.windowTitle(), QStringLiteral("Find"));
            EXPECT_EQ(find.txtFind()->text(), shown);
            EXPECT_EQ(find.txtFind()->font().family(), QStringLiteral("Arial"));
            EXPECT_EQ(find.cmdFind()->text(), QStringLiteral("&Find"));
            EXPECT_EQ(find.cmdCancel()->text(), QStringLiteral("Cancel"));
            auto* label = find.findChild<QLabel*>(QStringLiteral("lblFind"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QStringLiteral("Find:"));
            // Cleared first so that `typed` replaces the offered text instead of being appended to
            // it.
            find.txtFind()->clear();
            QTest::keyClicks(find.txtFind(), typed);
            QTest::mouseClick(cancel ? find.cmdCancel() : find.cmdFind(), Qt::LeftButton);
        });
    }
    void expectNotFound()
    {
        // Answers OK to the exclamation box titled KV-Win, which the scripted dialogs require in
        // the order it appears.
        dialogs().expectMessage(QStringLiteral("KV-Win"), NotFound, MsgIcon::Exclamation, MsgButtons::OK,
                                MsgAnswer::OK);
    }
    frmDocument* documentHolding(const QString& text)
    {
        frmDocument* doc = newDocument();
        doc->setText(text);
        // The caret sits at 0 with an empty selection, so a first Find with no start index
        // searches the whole text.
        doc->setSelection(0, 0);
        return doc;
    }
    // The defaulted == lets EXPECT_EQ compare start and length together and print both on failure.
    struct Selected { int start; int length; bool operator==(const Selected&) const = default; };
    static Selected selectionOf(frmDocument* doc) { return {doc->SelStart(), doc->SelLength()}; }

    EditCommands edits{*env.ctx, files};
};

TEST_F(EditCommandsTest, FindAndFindNextWalkThroughTheText)
{
    frmDocument* doc = documentHolding(QStringLiteral("xxabcxxabc"));
    expectFindDialog(QString(), QStringLiteral("abc"));
    edits.mnuEditFind_Click();
    // "abc" first lies at index 2 of "xxabcxxabc", so the position becomes 2 + 3 = 5.
    EXPECT_EQ(selectionOf(doc), (Selected{2, 3}));
    EXPECT_EQ(edits.searchPosition(), 5);

    // Searching from 5 finds the second "abc" at 7, and the position moves to 7 + 3 = 10.
    edits.mnuEditFindNext_Click();
    EXPECT_EQ(selectionOf(doc), (Selected{7, 3}));
    EXPECT_EQ(edits.searchPosition(), 10);

    // Queued before the call because the message pops up during it; from 10 nothing is left to
    // find.
    expectNotFound();
    edits.mnuEditFindNext_Click();
    EXPECT_EQ(edits.searchPosition(), 2); // -1 plus the length of "abc"
    EXPECT_EQ(selectionOf(doc), (Selected{7, 3}));

    // From 2 the walk starts again at the first match.
    edits.mnuEditFindNext_Click();
    // The selection still holds the second match when the walk restarts from 2.
    EXPECT_EQ(selectionOf(doc), (Selected{2, 3}));
    EXPECT_TRUE(dialogs().allUsed());
}

TEST_F(EditCommandsTest, FindIgnoresCaseAndShowsTheLastSearchText)
{
    frmDocument* doc = documentHolding(QStringLiteral("Find a, b\r\nto min"));
    expectFindDialog(QString(), QStringLiteral("TO MIN"));
    edits.mnuEditFind_Click();
    // Case is ignored: "Find a, b\r\n" is 11 characters, so "to min" starts at 11 and runs 6.
    EXPECT_EQ(selectionOf(doc), (Selected{11, 6}));
    EXPECT_EQ(doc->SelText(), QStringLiteral("to min"));

    // The next Find offers the text again and searches inside the selection.
    doc->setSelection(0, 0);
    // The dialog now offers the previous search text "TO MIN", and the new text "b" is found at 8.
    expectFindDialog(QStringLiteral("TO MIN"), QStringLiteral("b"));
    edits.mnuEditFind_Click();
    EXPECT_EQ(selectionOf(doc), (Selected{8, 1}));
    EXPECT_EQ(edits.searchText(), QStringLiteral("b"));
}

TEST_F(EditCommandsTest, FindThatMissesStillAddsTheLength)
{
    documentHolding(QStringLiteral("nothing here"));
    expectFindDialog(QString(), QStringLiteral("absent"));
    expectNotFound();
    edits.mnuEditFind_Click();
    EXPECT_EQ(edits.searchText(), QStringLiteral("absent"));
    // The miss still adds the length: -1 + 6 for "absent" gives 5.
    EXPECT_EQ(edits.searchPosition(), 5);
}

TEST_F(EditCommandsTest, CancelChangesNeitherTextNorPosition)
{
    frmDocument* doc = documentHolding(QStringLiteral("xxabcxxabc"));
    expectFindDialog(QString(), QStringLiteral("abc"));
    edits.mnuEditFind_Click();

    // Cancel keeps the text, position and selection left by the earlier Find.
    expectFindDialog(QStringLiteral("abc"), QStringLiteral("xx"), /*cancel=*/true);
    edits.mnuEditFind_Click();
    EXPECT_EQ(edits.searchText(), QStringLiteral("abc"));
    EXPECT_EQ(edits.searchPosition(), 5);
    EXPECT_EQ(selectionOf(doc), (Selected{2, 3}));
}

TEST_F(EditCommandsTest, ClosingTheDialogByEscapeIsACancel)
{
    documentHolding(QStringLiteral("xxabc"));
    // Escape closes the form without Find, so the search text stays empty and the position stays
    // 0.
    dialogs().expectForm(QStringLiteral("frmFind"), [](QDialog& form) {
        auto& find = static_cast<frmFind&>(form);
        QTest::keyClicks(find.txtFind(), QStringLiteral("abc"));
        QTest::keyClick(find.txtFind(), Qt::Key_Escape);
    });
    edits.mnuEditFind_Click();
    EXPECT_EQ(edits.searchText(), QString());
    EXPECT_EQ(edits.searchPosition(), 0);
}

TEST_F(EditCommandsTest, FindNextBeforeAnyFindDoesNothing)
{
    frmDocument* doc = documentHolding(QStringLiteral("xxabc"));
    doc->setSelection(1, 2);
    // With no search text yet, no dialog or message appears and the selection is left as it was.
    edits.mnuEditFindNext_Click();
    EXPECT_EQ(selectionOf(doc), (Selected{1, 2}));
    EXPECT_EQ(edits.searchPosition(), 0);
    EXPECT_EQ(dialogs().requestCount(), 0);
}

TEST_F(EditCommandsTest, AnEmptySearchTextIsNeverFound)
{
    frmDocument* doc = documentHolding(QStringLiteral("xxabc"));
    expectFindDialog(QString(), QString());
    expectNotFound();
    edits.mnuEditFind_Click();
    // Empty text always misses: -1 + 0 gives -1.
    EXPECT_EQ(edits.searchPosition(), -1);
    EXPECT_EQ(selectionOf(doc), (Selected{0, 0}));
    // And Find Next has nothing to look for.
    edits.mnuEditFindNext_Click();
    // Confirms that the one scripted dialog and the one message were both used.
    EXPECT_TRUE(dialogs().allUsed());
}

TEST_F(EditCommandsTest, TheSearchPositionCarriesIntoTheNextDocument)
{
    documentHolding(QStringLiteral("abc......."));
    expectFindDialog(QString(), QStringLiteral("abc"));
    edits.mnuEditFind_Click();
    // "abc" at index 0 gives a position of 3.
    ASSERT_EQ(edits.searchPosition(), 3);

    frmDocument* second = documentHolding(QStringLiteral("abc...abc."));
    edits.mnuEditFindNext_Click();
    EXPECT_EQ(selectionOf(second), (Selected{6, 3})); // the first "abc" lies before position 3
    EXPECT_EQ(edits.searchPosition(), 9);
}

TEST_F(EditCommandsTest, FindWithoutADocumentEndsQuietly)
{
    // With no document the dialog still appears, but the position stays 0 and Find Next needs no
    // message.
    expectFindDialog(QString(), QStringLiteral("abc"));
    edits.mnuEditFind_Click();
    EXPECT_EQ(edits.searchPosition(), 0);
    edits.mnuEditFindNext_Click();
    EXPECT_TRUE(dialogs().allUsed());
}

TEST_F(EditCommandsTest, FindCountsCharactersNotBytes)
{
    // The accented letters take two bytes and the euro sign three in UTF-8, but indices count
    // characters: "été" is 0–2, the space 3, the euro sign 4, "5" 5, the space 6 and "étÉ" 7–9.
    frmDocument* doc = documentHolding(QStringLiteral("\u00e9t\u00e9 \u20ac5 \u00e9t\u00c9"));
    expectFindDialog(QString(), QStringLiteral("\u00c9T\u00c9"));
    edits.mnuEditFind_Click();
    EXPECT_EQ(selectionOf(doc), (Selected{0, 3}));
    edits.mnuEditFindNext_Click();
    EXPECT_EQ(selectionOf(doc), (Selected{7, 3}));
    EXPECT_EQ(doc->SelText(), QStringLiteral("\u00e9t\u00c9"));
}

TEST(TextSearch, StartIndexSelectionAndWholeText)
{
    const QString text = QStringLiteral("xxabcxxabc");
    // A selection is given as start and length: {6, 4} covers indices 6–9 and holds "abc" at 7,
    // while {6, 3} ends at 8 and cuts the match off.
    struct Row { const char* name; QString what; std::optional<int> start; TextRange selection; int found; } rows[] = {
        {"whole text", QStringLiteral("abc"), std::nullopt, {}, 2},
        {"from an index", QStringLiteral("abc"), 3, {}, 7},
        {"start index wins over the selection", QStringLiteral("abc"), 0, {6, 4}, 2},
        {"inside the selection", QStringLiteral("ABC"), std::nullopt, {6, 4}, 7},
        {"match must lie inside the selection", QStringLiteral("abc"), std::nullopt, {6, 3}, -1},
        {"past the end", QStringLiteral("abc"), 11, {}, -1},
        {"no whole-word rule", QStringLiteral("bcx"), std::nullopt, {}, 3},
        {"empty search text", QString(), std::nullopt, {}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(findInText(text, row.what, row.start, row.selection), row.found);
    }
}

TEST_F(EditCommandsTest, UndoTakesBackTheLastEdit)
{
    frmDocument* doc = documentHolding(QStringLiteral("abc"));
    // Emptied so that the typed letters are the only undoable step, and one Undo takes both back.
    doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    doc->rtfText()->setFocus();
    // The caret goes to the end so that the letters are appended.
    doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(doc->rtfText(), QStringLiteral("de"));
    ASSERT_EQ(doc->text(), QStringLiteral("abcde"));

    edits.mnuEditUndo_Click();
    EXPECT_EQ(doc->text(), QStringLiteral("abc"));
}

TEST_F(EditCommandsTest, UndoCutCopyPasteWithoutADocumentDoNothing)
{
    // Preset so that it shows that Cut and Copy, with no window open, leave the clipboard
    // untouched.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    edits.mnuEditUndo_Click();
    edits.mnuEditCut_Click();
    edits.mnuEditCopy_Click();
    edits.mnuEditPaste_Click();
    EXPECT_EQ(windowCount(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(EditCommandsTest, CutCopyPasteGoThroughTheClipboard)
{
    frmDocument* doc = documentHolding(QStringLiteral("one two"));
    doc->setSelection(0, 3);
    edits.mnuEditCopy_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one"));
    EXPECT_EQ(doc->text(), QStringLiteral("one two"));

    // Characters 3–6 are " two", taken out by Cut.
    doc->setSelection(3, 4);
    edits.mnuEditCut_Click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(" two"));
    EXPECT_EQ(doc->text(), QStringLiteral("one"));

    doc->setSelection(0, 0);
    // Paste at 0 puts the cut text before "one".
    edits.mnuEditPaste_Click();
    EXPECT_EQ(doc->text(), QStringLiteral(" twoone"));
    EXPECT_TRUE(doc->IsDirty());
}

// --- Beyond the program's own items ------------------------------------------------------

// Replace takes the selected match and selects the next; Replace All takes every match in
// any case, and one Undo puts them all back.
TEST_F(EditCommandsTest, ReplaceOneByOneThenAllUndoneAsOneStep)
{
    // "k = 1\r\n" is 7 characters, so after the first replacement "rate = 1\r\n" is 10 and the
    // next case-insensitive match is the "K" of "K2" at 10.
    frmDocument* doc = documentHolding(QStringLiteral("k = 1\r\nK2 = k*2\r\nprint k\r\n"));
    QStringList results;
    dialogs().expectForm(QStringLiteral("frmReplace"), [&](QDialog& form) {
        auto& replace = static_cast<frmReplace&>(form);
        EXPECT_EQ(replace.windowTitle(), QStringLiteral("Replace"));
        QTest::keyClicks(replace.txtFind(), "k");
        QTest::keyClicks(replace.txtReplace(), "rate");
        // Nothing matching is selected yet, so this first click only selects the match.
        QTest::mouseClick(replace.cmdReplace(), Qt::LeftButton); // selects the first match
        results << replace.lblResult()->text();
        QTest::mouseClick(replace.cmdReplace(), Qt::LeftButton); // replaces it, selects the next
        results << replace.lblResult()->text();
        QTest::mouseClick(replace.cmdClose(), Qt::LeftButton);
    });
    edits.mnuEditReplace_Click();
    EXPECT_EQ(doc->text(), QStringLiteral("rate = 1\r\nK2 = k*2\r\nprint k\r\n"));
    EXPECT_EQ(selectionOf(doc), (Selected{10, 1}));
    EXPECT_EQ(results, (QStringList{QString(), QString()}));

    const QString before = doc->text();
    dialogs().expectForm(QStringLiteral("frmReplace"), [&](QDialog& form) {
        auto& replace = static_cast<frmReplace&>(form);
        // Typed directly into the fields here; only their final text matters.
        replace.txtFind()->setText(QStringLiteral("k"));
        replace.txtReplace()->setText(QStringLiteral("kk"));
        // Replace All finds three matches, "K", "k" and "k", in any case and writes "kk" for each.
        // The Replace click that follows leaves the text exactly as Replace All made it.
        QTest::mouseClick(replace.cmdReplaceAll(), Qt::LeftButton);
        results << replace.lblResult()->text();
        QTest::mouseClick(replace.cmdReplace(), Qt::LeftButton);
        QTest::mouseClick(replace.cmdClose(), Qt::LeftButton);
    });
    edits.mnuEditReplace_Click();
    EXPECT_EQ(doc->text(), QStringLiteral("rate = 1\r\nkk2 = kk*2\r\nprint kk\r\n"));
    EXPECT_EQ(results.last(), QStringLiteral("3 replaced."));
    // A single Undo restores all three replacements, and Redo applies them again as one step.
    edits.mnuEditUndo_Click();
    EXPECT_EQ(doc->text(), before);
    edits.mnuEditRedo_Click();
    EXPECT_EQ(doc->text(), QStringLiteral("rate = 1\r\nkk2 = kk*2\r\nprint kk\r\n"));
}

TEST_F(EditCommandsTest, SelectAllAndGoToLine)
{
    frmDocument* doc = documentHolding(QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
    edits.mnuEditSelectAll_Click();
    // Four lines of one letter plus CRLF make 12 characters.
    EXPECT_EQ(selectionOf(doc), (Selected{0, 12}));

    struct Row { const char* name; QString typed; bool ok; int line; } rows[] = {
        {"a line", QStringLiteral("3"), true, 3},
        {"the last line", QStringLiteral("5"), true, 5},
        {"beyond the last line, refused by the box", QStringLiteral("9"), true, 5},
        {"cancelled", QStringLiteral("2"), false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs().expectForm(QStringLiteral("frmGoToLine"), [&](QDialog& form) {
            // Its value is selected first so that the typed digits replace it.
            auto* line = form.findChild<QSpinBox*>(QStringLiteral("txtLine"));
            ASSERT_NE(line, nullptr);
            line->selectAll();
            QTest::keyClicks(line, row.typed);
            if (row.ok)
                form.accept();
            else
                form.reject();
        });
        edits.mnuEditGoToLine_Click();
        EXPECT_EQ(doc->caretLine(), row.line);
    }
}

} // namespace
} // namespace kv::test
