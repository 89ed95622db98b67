/*
 * Handles the Edit menu on the document that FileCommands reports as current; each command ends
 * quietly when there is none. Find and Find Next share the stored search text and the next start
 * position, so a search goes on across documents. The static replace helpers serve the Replace
 * dialog's two buttons through connections made while it is shown modally.
 */
#include "documents/EditCommands.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <Qsci/qsciscintilla.h>

#include "documents/FileCommands.h"
#include "documents/TextSearch.h"
#include "documents/frmDocument.h"
#include "documents/frmFind.h"
#include "documents/frmReplace.h"
#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

namespace {

// The document's find operation: the match is selected and its index returned.
int findInDocument(frmDocument& doc, const QString& what, std::optional<int> startIndex)
{
    // The match's length is the search text's length, so the selection covers exactly the found
    // text.
    const int found = doc.findText(what, startIndex);
    if (found >= 0)
        doc.setSelection(found, static_cast<int>(what.size()));
    return found;
}

} // namespace

EditCommands::EditCommands(Context& ctx, FileCommands& files) : m_ctx(ctx), m_files(files) {}

void EditCommands::mnuEditUndo_Click()
{
    // Without a code document there is nothing to undo.
    if (frmDocument* doc = m_files.activeDocument())
        doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_UNDO, 0UL, 0L);
}

void EditCommands::mnuEditCut_Click()
{
    if (frmDocument* doc = m_files.activeDocument())
        doc->Cut();
}

void EditCommands::mnuEditCopy_Click()
{
    if (frmDocument* doc = m_files.activeDocument())
        doc->Copy();
}

void EditCommands::mnuEditPaste_Click()
{
    if (frmDocument* doc = m_files.activeDocument())
        doc->Paste();
}

void EditCommands::reportNotFound()
{
    m_ctx.dialogs.message(QString(), QStringLiteral("String not found"), MsgIcon::Exclamation);
}

void EditCommands::mnuEditFind_Click()
{
    frmFind form(m_ctx.main ? m_ctx.main->widget() : nullptr);
    form.txtFind()->setText(m_searchText);
    m_ctx.dialogs.execForm(form);
    // A cancelled dialog keeps the previous search text and position.
    if (form.CancelPressed)
        return;

    m_searchText = form.txtFind()->text();
    frmDocument* doc = m_files.activeDocument();
    if (!doc)
        return; // nothing to search: the command ends quietly
    // A new search passes no start position; Find Next passes the position stored here.
    m_searchPos = findInDocument(*doc, m_searchText, std::nullopt);
    if (m_searchPos == -1)
        reportNotFound();
    // Also after a miss: the next start is then the length of the text minus one.
    m_searchPos += static_cast<qint32>(m_searchText.size());
}

void EditCommands::mnuEditFindNext_Click()
{
    // Without an earlier Find there is nothing to search for.
    if (m_searchText.isEmpty())
        return;
    frmDocument* doc = m_files.activeDocument();
    if (!doc)
        return;
    m_searchPos = findInDocument(*doc, m_searchText, m_searchPos);
    if (m_searchPos == -1)
        reportNotFound();
    m_searchPos += static_cast<qint32>(m_searchText.size());
}

void EditCommands::mnuEditRedo_Click()
{
    if (frmDocument* doc = m_files.activeDocument())
        doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_REDO, 0UL, 0L);
}

void EditCommands::mnuEditSelectAll_Click()
{
    if (frmDocument* doc = m_files.activeDocument())
        doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_SELECTALL, 0UL, 0L);
}

int EditCommands::replaceAll(frmDocument& doc, const QString& what, const QString& with)
{
    if (what.isEmpty())
        return 0;
    QsciScintilla* sci = doc.rtfText();
    int count = 0;
    int from = 0;
    // The begin and end markers group every replacement into one undo step.
    sci->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION, 0UL, 0L);
    for (int found = doc.findText(what, from); found >= 0; found = doc.findText(what, from)) {
        doc.setSelection(found, static_cast<int>(what.size()));
        sci->replaceSelectedText(with);
        // Searching goes on after the inserted text, so a replacement that contains what, such as
        // "a" to "aa", is never matched again.
        from = found + static_cast<int>(with.size());
        ++count;
    }
    sci->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION, 0UL, 0L);
    return count;
}

bool EditCommands::replaceNext(frmDocument& doc, const QString& what, const QString& with)
{
    if (what.isEmpty())
        return false;
    int from = doc.SelStart();
    // Only a selection that is itself a match, in any case, is replaced; otherwise the command
    // only moves on to the next match.
    if (doc.SelLength() == what.size() && doc.SelText().compare(what, Qt::CaseInsensitive) == 0) {
        doc.rtfText()->replaceSelectedText(with);
        // The next search starts past the replacement, not past the old match.
        from += static_cast<int>(with.size());
    }
    const int found = doc.findText(what, from);
    if (found < 0)
        return false;
    doc.setSelection(found, static_cast<int>(what.size()));
    return true;
}

void EditCommands::mnuEditReplace_Click()
{
    frmDocument* doc = m_files.activeDocument();
    if (!doc)
        return;
    frmReplace form(m_ctx.main ? m_ctx.main->widget() : nullptr);
    // A one-line selection seeds the Find box; a selection that spans lines, or none, falls back
    // to the last search text.
    form.txtFind()->setText(doc->SelLength() > 0 && !doc->SelText().contains(QLatin1Char('\n')) ? doc->SelText()
                                                                                              : m_searchText);
    // The lambdas hold form by reference, which holds because the dialog runs modally within this
    // function.
    QObject::connect(&form, &frmReplace::replaceOne, &form, [&form, doc] {
        const bool more = replaceNext(*doc, form.txtFind()->text(), form.txtReplace()->text());
        form.lblResult()->setText(more ? QString() : QStringLiteral("Not found."));
    });
    QObject::connect(&form, &frmReplace::replaceAll, &form, [&form, doc] {
        const int n = replaceAll(*doc, form.txtFind()->text(), form.txtReplace()->text());
        form.lblResult()->setText(QStringLiteral("%1 replaced.").arg(n));
    });
    m_ctx.dialogs.execForm(form);
}

void EditCommands::mnuEditGoToLine_Click()
{
    frmDocument* doc = m_files.activeDocument();
    if (!doc)
        return;
    // The dialog is given the caret line and the line count as its limits.
    const int last = int(doc->rtfText()->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    frmGoToLine form(doc->caretLine(), last, m_ctx.main ? m_ctx.main->widget() : nullptr);
    if (m_ctx.dialogs.execForm(form) == QDialog::Accepted)
        doc->goToLine(form.txtLine()->value());
}

} // namespace kv
