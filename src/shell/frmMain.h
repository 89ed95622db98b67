#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "services/MainWindowPort.h"

class QAction;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace kv {

struct Context;
struct ErrorLocation;
class EditCommands;
class FileCommands;
class OutputPane;
class RecentFiles;
class RunWatch;
class frmDocument;
class frmAbout;

// The MDI main window: menus, toolbar, installation paths and the first document.
class frmMain : public QMainWindow, public MainWindowPort
{
    Q_OBJECT

public:
    // endProgram ends the program at once (Start_Path's failure); tests pass their own.
    explicit frmMain(Context& ctx, std::function<void()> endProgram = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    // The load: placement, paths, greeting, user folder, first document, compiler commands.
    void Form_Load();

    // The menu item named itemName (mnuFileNew ...), or null.
    QAction* action(const QString& itemName) const;
    QMenu* menu(const QString& menuName) const;
    // The toolbar button's action for a key of the toolbar ("New" ... "Output"), or null.
    QAction* toolbarAction(const QString& key) const;
    QToolBar* toolBar() const { return m_toolBar; }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    FileCommands& fileCommands() const { return *m_files; }
    EditCommands& editCommands() const { return *m_edits; }

    // The menu item runs handler; so does the toolbar button mapped onto it, even while
    // the menu item is disabled.
    void setCommand(const QString& itemName, std::function<void()> handler);
    // tbToolBar_ButtonClick: the first key of the toolbar that matches exactly runs its command.
    void toolbarButtonClick(const QString& key);

    // File and Edit menus opening: enable their items from the active child.
    void mnuFile_Click();
    void mnuEdit_Click();

    void mnuWindowCascade_Click();
    void mnuWindowTileHorizontal_Click();
    void mnuWindowTileVertical_Click();

    // "&About ...": the about box, modal over this window; made once, then shown again.
    void mnuHelpAbout_Click();
    frmAbout* aboutWindow() const { return m_about; }

    // Set by File Exit once the exit is confirmed; false after load.
    bool exitConfirmed() const { return m_exitConfirmed; }
    void setExitConfirmed(bool confirmed) { m_exitConfirmed = confirmed; }

    // File Exit: with "KV-Win.ini" the current file is stored and every window closes;
    // without it the demo window opens instead.
    void mnuFileExit_Click();
    // "Run a &Demo ...": the main window hidden, the demo window shown.
    void openDemoWindow();

    // Placement in twips of the outer frame, as the settings store keeps it.
    QRectF placementTwips() const;
    void setPlacementTwips(double left, double top, double width, double height);

    // MainWindowPort
    short ChildFormType() const override;
    CodeDocument* activeDocument() const override;
    CodeDocument* mnuFileNew_Click() override;
    void mnuFileSave_Click() override;
    void mnuFileSaveAs_Click() override;
    bool Start_Path() override;
    void showMainWindow() override;
    void hideMainWindow() override;
    void showStatus(const QString& message) override;
    QWidget* widget() override { return this; }

    int twipsToPixelsX(double twips) const;
    int twipsToPixelsY(double twips) const;

    // What users of today's editors expect around the program's own commands: the run's
    // output and state, recent files, dropped and named files, the caret in the status bar.
    void noteFileUsed(const QString& dosPath) override;
    void openDroppedUrls(const QList<QUrl>& urls) override;
    bool showOutputPane() override;
    // Host paths (the command line, a drop): each opens in a document of its own.
    void openFiles(const QStringList& hostPaths);
    // Opens a DOS path in a document, or brings forward the one that has it; null when
    // it could not be loaded (the load error box has been shown).
    frmDocument* openDocument(const QString& dosPath);
    // An error line of the output: the file opens with the caret on the line.
    void openErrorLocation(const ErrorLocation& location);
    void openRecentFile(const QString& dosPath);

    // Built when the Output window is first shown (a run starts, or the user opens it).
    OutputPane* outputPane() const { return m_outputPane; }
    QDockWidget* outputDock() const { return m_outputDock; }
    RunWatch* runWatch() const { return m_runWatch; }
    RecentFiles& recentFiles() const { return *m_recent; }
    // The File menu's recent-file items, newest first.
    QList<QAction*> recentFileActions() const { return m_recentActions; }
    // The status bar's fields: caret place, "Modified", run state.
    QLabel* caretLabel() const { return m_caretLabel; }
    QLabel* modifiedLabel() const { return m_modifiedLabel; }
    QLabel* runLabel() const { return m_runLabel; }
    // Fills the Window menu's list of windows (done each time the menu opens).
    void updateWindowList();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenus();
    void createToolBar();
    void wireFileCommands();
    void wireShellCommands();
    void createShortcuts();
    void restorePlacement();
    void StartUp();
    void enableCompilerCommands();
    void probeMailAccount();
    void runCommand(const QString& itemName);
    void tileSubWindows(Qt::Orientation stacking);
    void setUpAids();
    void rebuildRecentMenu();
    void followActiveDocument();
    void updateDocumentStatus();
    void ensureOutputPane();
    void ensureOutputFile();
    // The Output pane's state and height and whether documents are maximised, kept for
    // the next start beside the placement.
    void storeLayout();
    void restoreLayout();
    void wireEditCommands();
    // File Exit's first steps; true when the exit is confirmed.
    bool confirmExit();
    // The name (and dir) to remember for the next start: the file's own long name when the
    // shared state holds the short base name a run leaves behind.
    QString loadableFileName(const QString& name, QString& dir) const;
    void Form_Unload();
    // A change of the registry waits for another program's lock: a busy cursor and a status
    // line while it waits (enum RegistryStore::LockWait).
    void showRegistryWait(int state);
    // Says which settings an exit could not save, before the windows close.
    void tellUnsaved();
    void Form_Resize();
    void applyOuterPlacement();

    Context& m_ctx;
    std::function<void()> m_endProgram;
    QMdiArea* m_mdiArea;
    // The child that was active when the window was hidden, and the children there were then:
    // showing the window again must not hand the focus (and the next run) to another file.
    bool m_hiddenByProgram = false;
    QPointer<QMdiSubWindow> m_activeWhenHidden;
    QList<QMdiSubWindow*> m_childrenWhenHidden;
    QToolBar* m_toolBar = nullptr;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<EditCommands> m_edits;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, QAction*> m_toolbarActions;
    QHash<QString, std::function<void()>> m_handlers;
    bool m_exitConfirmed = false;
    QStringList m_unsaved; // settings this exit could not save
    bool m_paintingWait = false;
    bool m_documentsMaximized = false; // as the documents were when the window began to close
    bool m_inResizeRule = false;
    // The outer placement last asked for (pixels); applied again once the window manager
    // has framed the window and the frame's size is known.
    QRect m_outerPlacement;
    QRectF m_placedTwips; // the placement last asked for, in twips
    bool m_framePending = true;
    frmAbout* m_about = nullptr; // a child of this window once first opened

    RunWatch* m_runWatch = nullptr;
    OutputPane* m_outputPane = nullptr;
    QDockWidget* m_outputDock = nullptr;
    bool m_outputShownOnce = false;
    std::unique_ptr<RecentFiles> m_recent;
    QList<QAction*> m_recentActions;
    QAction* m_recentSeparator = nullptr;
    QList<QAction*> m_windowListActions;
    QLabel* m_caretLabel = nullptr;
    QLabel* m_modifiedLabel = nullptr;
    QLabel* m_runLabel = nullptr;
    QList<QMetaObject::Connection> m_documentConnections;
};

} // namespace kv
