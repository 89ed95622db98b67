#include "documents/EditCommands.h"

#include <QLineEdit>
#include <Qsci/qsciscintilla.h>

#include "documents/FileCommands.h"
#include "documents/TextSearch.h"
#include "documents/frmDocument.h"
#include "documents/frmFind.h"
#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

namespace {

// The document's find operation: the match is selected and its index returned.
int findInDocument(frmDocument& doc, const QString& what, std::optional<int> startIndex)
{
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
    if (form.CancelPressed)
        return;

    m_searchText = form.txtFind()->text();
    frmDocument* doc = m_files.activeDocument();
    if (!doc)
        return; // nothing to search: the command ends quietly
    m_searchPos = findInDocument(*doc, m_searchText, std::nullopt);
    if (m_searchPos == -1)
        reportNotFound();
    // Also after a miss: the next start is then the length of the text minus one.
    m_searchPos += static_cast<qint32>(m_searchText.size());
}

void EditCommands::mnuEditFindNext_Click()
{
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

} // namespace kv
