#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

namespace kv {

class CodeDocument;

// What the subsystems may ask of the main window.
class MainWindowPort
{
public:
    virtual ~MainWindowPort() = default;

    // 0 no active child, 1 a code document, -1 another kind of child.
    virtual short ChildFormType() const = 0;
    // The active child when it is a code document, else null.
    virtual CodeDocument* activeDocument() const = 0;

    // File commands other parts call back.
    virtual CodeDocument* mnuFileNew_Click() = 0; // returns the new active document
    virtual void mnuFileSave_Click() = 0;
    virtual void mnuFileSaveAs_Click() = 0;

    // Recomputes the installation paths; false when the layout is not recognised.
    virtual bool Start_Path() = 0;

    virtual void showMainWindow() = 0; // shown, raised and focused
    virtual void hideMainWindow() = 0;
    virtual void showStatus(const QString& message) = 0;
    virtual QWidget* widget() = 0;

    // A document loaded or saved this file (full DOS path): the recent files keep it.
    virtual void noteFileUsed(const QString& /*dosPath*/) {}
    // Files dropped on a document window open as if dropped on the main window.
    virtual void openDroppedUrls(const QList<QUrl>& /*urls*/) {}
    // Shows the last run output in the main window's Output pane; false when it has none.
    virtual bool showOutputPane() { return false; }
};

} // namespace kv
