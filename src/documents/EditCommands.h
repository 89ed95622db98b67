#pragma once

#include <QString>

namespace kv {

struct Context;
class FileCommands;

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

    QString searchText() const { return m_searchText; }
    int searchPosition() const { return m_searchPos; }

private:
    void reportNotFound();

    Context& m_ctx;
    FileCommands& m_files;
    QString m_searchText;
    qint32 m_searchPos = 0;
};

} // namespace kv
