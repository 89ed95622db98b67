#pragma once

#include <QString>

class QMdiArea;
class QMdiSubWindow;

namespace kv {

struct Context;
class CodeDocument;
class RuntimeError;
class frmDocument;

// Save As on one document: ask for a name with the save dialog, then save under it.
// SaveFile falls back to it when the name it was given cannot be written.
void SaveAsDocument(Context& ctx, CodeDocument& doc);

// Tells the user that a file could not be loaded; the program goes on.
void showLoadError(Context& ctx, const QString& path, const RuntimeError& error);

// The File menu's commands on the main window's MDI area. They work on the active child
// through the document's members only.
class FileCommands
{
public:
    // A window in the normal state made to fit the document area, its own buttons and
    // scroll bars in sight: smaller where it is too big, moved in where it sticks out.
    static void fitIntoArea(QMdiSubWindow& child);

    FileCommands(Context& ctx, QMdiArea& area);

    // 0 no active child, 1 a code document, -1 another kind of child.
    short ChildFormType() const;
    frmDocument* activeDocument() const;

    frmDocument* mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileClose_Click();
    void mnuFileDelete_Click();

    // The document class's dialog folder: new windows start there and Delete uses it.
    QString defaultDialogDir() const { return m_defaultDialogDir; }
    void setDefaultDialogDir(const QString& dir) { m_defaultDialogDir = dir; }

    // Closes one document's window through its closing prompt; false when it stays.
    static bool closeDocument(frmDocument& doc);
    // Runs every document's closing prompt first; only when all allow are the windows
    // closed, so a Cancel leaves every window open.
    bool closeAllDocuments();

private:
    Context& m_ctx;
    QMdiArea& m_area;
    QString m_defaultDialogDir;
};

} // namespace kv
