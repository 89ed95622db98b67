#pragma once

#include <QString>

namespace kv {

struct Context;
class FileCommands;
class frmDocument;

// The Edit menu's commands on the active document. The search text and position belong
// to the main window, not to a document: Find Next in another document starts at the
// position reached in the last one.
class EditCommands
{
public:
    EditCommands(Context& ctx, FileCommands& files);

    void mnuEditUndo_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditFind_Click();
    void mnuEditFindNext_Click();

    // Beyond the program's own items, what users of today's editors reach for.
    void mnuEditRedo_Click();
    void mnuEditSelectAll_Click();
    // The Replace dialog on the active document: Replace takes the match selected and
    // selects the next; Replace All takes every match, undone as one step.
    void mnuEditReplace_Click();
    void mnuEditGoToLine_Click();

    QString searchText() const { return m_searchText; }
    int searchPosition() const { return m_searchPos; }

    // Every match of what (found as Find finds, in any case) replaced by with, as one
    // step of the undo history; the number replaced.
    static int replaceAll(frmDocument& doc, const QString& what, const QString& with);
    // The selection, when it is a match, replaced; then the next match selected. False
    // when no next match is there.
    static bool replaceNext(frmDocument& doc, const QString& what, const QString& with);

private:
    void reportNotFound();

    Context& m_ctx;
    FileCommands& m_files;
    QString m_searchText;
    qint32 m_searchPos = 0;
};

} // namespace kv
