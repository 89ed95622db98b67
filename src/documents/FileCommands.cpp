/*
 * Handles the File menu over an MDI area whose code documents are frmDocument widgets inside
 * sub-windows. New and Open create and place document windows; Open, Close and Delete also update
 * shared AppState fields (CodeFileName, CodeFileDir, AskedPath, LastFileName, LastFileDir).
 * m_defaultDialogDir is set by Delete and used as the starting folder of new documents' dialogs
 * and of the Delete dialog itself. Closing goes through the sub-window so that each document's
 * QueryUnload check takes part.
 */
#include "documents/FileCommands.h"

#include <algorithm>

#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"

namespace kv {

void SaveAsDocument(Context& ctx, CodeDocument& doc)
{
    // An empty answer means the dialog was cancelled: nothing is saved, but AskedPath is still set
    // to the empty path.
    ctx.state.AskedPath = doc.AskFilename(DialogMode::Save);
    if (!ctx.state.AskedPath.isEmpty())
        doc.SaveFile(ctx.state.AskedPath);
}

void showLoadError(Context& ctx, const QString& path, const RuntimeError& error)
{
    ctx.dialogs.message(QStringLiteral("Open"),
                        QStringLiteral("Can't open '") + path + QStringLiteral("'.\r\nError #")
                            + mdlCommonFiles::formatErrorNumber(error.number())
                            + QStringLiteral(": ") + error.description(),
                        MsgIcon::Exclamation);
}

FileCommands::FileCommands(Context& ctx, QMdiArea& area) : m_ctx(ctx), m_area(area) {}

short FileCommands::ChildFormType() const
{
    // The current child, not only the focused one: a message box in front must not
    // make the document disappear for the command that showed it.
    QMdiSubWindow* child = m_area.currentSubWindow();
    if (!child)
        return 0;
    // 0 means no child, 1 a code document, -1 some other kind of child window.
    return qobject_cast<frmDocument*>(child->widget()) ? 1 : -1;
}

frmDocument* FileCommands::activeDocument() const
{
    QMdiSubWindow* child = m_area.currentSubWindow();
    return child ? qobject_cast<frmDocument*>(child->widget()) : nullptr;
}

frmDocument* FileCommands::mnuFileNew_Click()
{
    // A new window is maximised like the one in front; otherwise it fits the document area,
    // so its own buttons and scroll bars are in sight.
    const bool maximised = m_area.currentSubWindow() && m_area.currentSubWindow()->isMaximized();
    auto* doc = new frmDocument(m_ctx);
    doc->setDialogInitialDir(m_defaultDialogDir);
    QMdiSubWindow* child = m_area.addSubWindow(doc);
    const QString themeIcon = QStringLiteral("text-x-generic");
    // Falls back to the style's file icon when the desktop theme has no text-document icon.
    child->setWindowIcon(QIcon::hasThemeIcon(themeIcon) ? QIcon::fromTheme(themeIcon)
                                                        : doc->style()->standardIcon(QStyle::SP_FileIcon));
    if (maximised) {
        child->showMaximized();
    } else {
        child->show();
        // Fitting needs the frame's real geometry, so it comes after show.
        fitIntoArea(*child);
    }
    m_area.setActiveSubWindow(child);
    // Set last, so the steps that show and activate the window do not leave it marked changed.
    doc->setIsDirty(false);
    return doc;
}

void FileCommands::fitIntoArea(QMdiSubWindow& child)
{
    QMdiArea* area = child.mdiArea();
    if (!area || child.isMaximized() || child.isMinimized())
        return;
    const QRect room = area->viewport()->rect();
    // A window already inside the viewport keeps its place and size.
    if (room.isEmpty() || room.contains(child.geometry()))
        return;
    const QSize size = child.size().boundedTo(room.size());
    child.resize(size);
    // The size has just been bounded to the room, so each clamp's upper limit is never negative.
    // For room 800x600 and a 1000x400 window at (100,50): size 800x400, x = clamp(100,0,0) = 0, y
    // = clamp(50,0,200) = 50.
    child.move(std::clamp(child.x(), 0, room.width() - size.width()), std::clamp(child.y(), 0, room.height() - size.height()));
}

void FileCommands::mnuFileOpen_Click()
{
    frmDocument* doc = activeDocument();
    // An empty current document is reused; otherwise a fresh one takes the file.
    if (!doc || !doc->IsEmpty())
        doc = mnuFileNew_Click();

    const QString path = doc->AskFilename(DialogMode::Open);
    try {
        doc->LoadFile(path);
    } catch (const RuntimeError& e) {
        showLoadError(m_ctx, path, e);
    }

    // The document's own file, so a bare Filename still names the folder it came from.
    const QString file = doc->FilePath().isEmpty() ? doc->Filename() : doc->FilePath();
    QString dir;
    // The state is updated even after a failed load, from whatever name the document holds.
    m_ctx.state.CodeFileName = mdlCommonFiles::SplitPath(m_ctx, file, dir);
    m_ctx.state.CodeFileDir = dir;

    // A load that failed, or gave no text, leaves an empty window behind, so it is closed.
    if (doc->IsEmpty())
        closeDocument(*doc);
}

void FileCommands::mnuFileSave_Click()
{
    frmDocument* doc = activeDocument();
    if (!doc)
        return;
    // A RuntimeError from saving ends the command here.
    try {
        if (doc->Filename().isEmpty())
            SaveAsDocument(m_ctx, *doc);
        else
            doc->SaveFile(doc->Filename());
    } catch (const RuntimeError&) {
    }
}

void FileCommands::mnuFileSaveAs_Click()
{
    if (frmDocument* doc = activeDocument())
        SaveAsDocument(m_ctx, *doc);
}

void FileCommands::mnuFileClose_Click()
{
    QMdiSubWindow* child = m_area.currentSubWindow();
    if (!child)
        return;
    child->close();
    // Cleared once close has been asked, whatever the child answered.
    m_ctx.state.CodeFileName.clear();
}

void FileCommands::mnuFileDelete_Click()
{
    AppState& state = m_ctx.state;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = QStringLiteral("Select File to be Deleted");
    // Filters are written as pairs of description and pattern, each followed by '|'.
    request.filter = QStringLiteral("All Files (*.*)|*.*|");
    request.filterIndex = 1;
    request.fileName = QStringLiteral("*.*");
    request.initialDir = m_defaultDialogDir;

    std::optional<QString> chosen;
    try {
        chosen = m_ctx.dialogs.fileDialog(request);
    } catch (const RuntimeError&) {
        return;
    }
    if (!chosen || chosen->isEmpty())
        return;

    const QString path = *chosen;
    // Recorded before the existence check, so a missing file still sets the folder below.
    state.LastFileName = path;
    if (mdlCommonFiles::FileExists(m_ctx, path)) {
        const MsgAnswer answer = m_ctx.dialogs.message(
            QStringLiteral("Confirm Delete?"), QStringLiteral("Delete '") + path + QStringLiteral("' File."),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer == MsgAnswer::Yes) {
            try {
                m_ctx.fs.removeFile(path);
            } catch (const RuntimeError& e) {
                // The user asked for the file to go: say so when it stays.
                mdlCommonFiles::ShowUnexpectedError(m_ctx, QStringLiteral("mnuFileDelete_Click"), e.number(),
                                                    e.description());
            }
        }
    } else {
        m_ctx.dialogs.message(QStringLiteral("File '") + path + QStringLiteral("' is missing!"),
                              QStringLiteral("File not found."), MsgIcon::Exclamation);
    }

    // Runs whether the file was deleted, declined or missing: the next dialogs start in the chosen
    // file's folder.
    QString dir;
    state.AskedPath = mdlCommonFiles::SplitPath(m_ctx, state.LastFileName, dir);
    state.LastFileDir = dir;
    m_defaultDialogDir = dir;
}

bool FileCommands::closeDocument(frmDocument& doc)
{
    // Closing the sub-window removes the frame from the area as well; a document outside any
    // sub-window closes on its own.
    if (auto* child = qobject_cast<QMdiSubWindow*>(doc.parentWidget()))
        return child->close();
    return doc.close();
}

bool FileCommands::closeAllDocuments()
{
    const QList<QMdiSubWindow*> children = m_area.subWindowList();
    for (QMdiSubWindow* child : children) {
        // Every document is asked before any window closes; one refusal ends the command with all
        // of them still open.
        if (auto* doc = qobject_cast<frmDocument*>(child->widget()); doc && !doc->QueryUnload())
            return false;
    }
    // Every document is clean now, so closing asks nothing more.
    m_area.closeAllSubWindows();
    // True only when the area is left with no sub-window at all.
    return m_area.subWindowList().isEmpty();
}

} // namespace kv
