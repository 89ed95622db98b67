// The main window's aids beyond the program's own commands: run output and state,
// recent files, dropped files, the window list and the status bar's fields.

#include "shell/frmMain.h"

#include <QAction>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <functional>
#include <utility>
#include <Qsci/qsciscintilla.h>

#include "demos/frmDemo.h"
#include "documents/FileCommands.h"
#include "documents/frmDocument.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"
#include "runs/ErrorLines.h"
#include "runs/OutputPane.h"
#include "runs/OutputViewing.h"
#include "runs/RunWatch.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/RecentFiles.h"

namespace kv {

namespace {

// The Output window's dock. Its pane is built just before the dock is first shown, by
// whatever shows it (a run, the Window menu, the toolbar's context menu), so that the
// window's layout sizes the dock with its pane in it, as if it had been there from the start.
class OutputDock : public QDockWidget
{
public:
    // The callback is stored once and run on the first show, before the dock becomes visible.
    OutputDock(std::function<void()> beforeFirstShow, QWidget* parent)
        : QDockWidget(QStringLiteral("Output"), parent), m_beforeFirstShow(std::move(beforeFirstShow))
    {
    }

    void setVisible(bool visible) override
    {
        // std::exchange empties the stored callback before calling it, so it runs at most once,
        // even if it shows the dock again.
        if (visible && m_beforeFirstShow)
            std::exchange(m_beforeFirstShow, {})();
        QDockWidget::setVisible(visible);
    }

private:
    std::function<void()> m_beforeFirstShow;
};

// Example: "C:\KV\A.TXT" and "c:\kv\a.txt" count as the same file.
bool samePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0; // DOS names ignore case
}

// URLs that are not local files are dropped, and the remaining files keep the order of the drop.
QStringList localFiles(const QList<QUrl>& urls)
{
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

// Expects the menus, the actions and m_files to exist already, since the status update at the end
// asks m_files for the active document. The demo browser is found only if it was created as a
// child of this window before this call.
void frmMain::setUpAids()
{
    // Windows placed outside the document area can be scrolled to.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(true);

    // Status bar: run state, "Modified", caret place. Messages still show on the left.
    m_runLabel = new QLabel(this);
    m_runLabel->setObjectName(QStringLiteral("lblRunState"));
    m_modifiedLabel = new QLabel(this);
    m_modifiedLabel->setObjectName(QStringLiteral("lblModified"));
    m_caretLabel = new QLabel(this);
    m_caretLabel->setObjectName(QStringLiteral("lblCaret"));
    // Sized for five-digit lines and three-digit columns, so the field keeps its width as the
    // caret moves.
    m_caretLabel->setMinimumWidth(m_caretLabel->fontMetrics().horizontalAdvance(QStringLiteral("Ln 99999, Col 999")));
    statusBar()->addPermanentWidget(m_runLabel);
    statusBar()->addPermanentWidget(m_modifiedLabel);
    statusBar()->addPermanentWidget(m_caretLabel);

    // The run's output below the documents, shown when the first run starts; its pane is
    // built then, or when the user first opens the window.
    m_outputDock = new OutputDock([this] { ensureOutputPane(); }, this);
    m_outputDock->setObjectName(QStringLiteral("dockOutput"));
    m_outputDock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, m_outputDock);
    m_outputDock->hide();
    connect(m_outputDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible)
            return;
        // Every show points the pane, built by now, at the current output file.
        ensureOutputFile();
        // The pane takes room from the documents: once laid out, none may stick out below it.
        QTimer::singleShot(0, this, [this] {
            for (QMdiSubWindow* child : m_mdiArea->subWindowList())
                FileCommands::fitIntoArea(*child);
        });
    });

    m_runWatch = new RunWatch(this);
    // The process layer reports its runs to this RunWatch, which drives the run label, the Stop
    // actions and the pane.
    m_ctx.processes.setObserver(m_runWatch);
    connect(m_runWatch, &RunWatch::statusChanged, m_runLabel, &QLabel::setText);
    // Stop is there only while a run of this program is going.
    auto showRunning = [this](bool running) {
        action(QStringLiteral("mnuKV_Stop"))->setEnabled(running);
        toolbarAction(QStringLiteral("Stop"))->setEnabled(running);
    };
    // Stop starts disabled, as no run is going yet.
    showRunning(false);
    connect(m_runWatch, &RunWatch::runningChanged, this, showRunning);
    // The reader returns at most MaxShownBytes from the end of the output file; a RuntimeError
    // while reading gives empty text.
    m_runWatch->setOutputReader([this] {
        ensureOutputFile();
        try {
            return readOutputTail(m_ctx.fs.toHost(m_outputPane->outputFile()), OutputPane::MaxShownBytes).text;
        } catch (const RuntimeError&) {
            return QString();
        }
    });
    // Each pane call is preceded by ensureOutputFile(), as the pane may not have been built yet.
    connect(m_runWatch, &RunWatch::runStarting, this, [this] {
        ensureOutputFile();
        m_outputPane->prepareRun();
    });
    connect(m_runWatch, &RunWatch::runEnded, this, [this](const QString&, const RunEnd& end) {
        ensureOutputFile();
        m_outputPane->endRun(end.stoppedByUser);
    });
    // The demo browser hides this window while it is up: it shows the run's state itself.
    if (auto* demos = findChild<DemoBrowserHost*>()) {
        connect(m_runWatch, &RunWatch::statusChanged, demos, &DemoBrowserHost::showRunState);
        connect(m_runWatch, &RunWatch::runStarted, demos, [demos] { demos->showRunOutput(QString()); });
        connect(m_runWatch, &RunWatch::runEnded, demos,
                [demos](const QString&, const RunEnd& end) { demos->showRunOutput(end.output); });
    }
    connect(m_runWatch, &RunWatch::runStarted, this, [this](const QString& codeFile, const QDateTime& when) {
        ensureOutputFile();
        m_outputPane->beginRun(codeFile, when);
        // The dock is opened automatically only on the first run, so a later run does not reopen
        // it once the user has closed it.
        if (!m_outputShownOnce) {
            m_outputShownOnce = true;
            m_outputDock->show();
        }
    });

    // Recent files sit above Exit, after their own separator.
    m_recent = std::make_unique<RecentFiles>(m_ctx.settings);
    rebuildRecentMenu();

    // The window list is rebuilt each time the Window menu opens, so it always matches the open
    // windows.
    if (QMenu* window = menu(QStringLiteral("mnuWindow")))
        connect(window, &QMenu::aboutToShow, this, &frmMain::updateWindowList);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &frmMain::followActiveDocument);
    updateDocumentStatus();
}

void frmMain::ensureOutputPane()
{
    // Calling this again after the pane exists does nothing.
    if (m_outputPane)
        return;
    m_outputPane = new OutputPane(m_ctx, m_outputDock);
    m_outputDock->setWidget(m_outputPane);
    connect(m_outputPane, &OutputPane::errorLineActivated, this, &frmMain::openErrorLocation);
    connect(m_outputPane, &OutputPane::plotActivated, this, [this](const QString& plotFile) {
        viewPlotFile(m_ctx, plotFile);
    });
}

void frmMain::ensureOutputFile()
{
    ensureOutputPane();
    const QString programDir = m_ctx.state.paths.ProgramDir.isEmpty() ? m_ctx.system.programDirectory()
                                                                       : m_ctx.state.paths.ProgramDir;
    const QString output = programDir + QStringLiteral("\\user\\~kv-out.txt");
    // The pane is repointed only when the file changes.
    if (m_outputPane->outputFile() != output)
        m_outputPane->setOutputFile(output);
}

namespace {
const QString LayoutApp = QStringLiteral("KV-Win");
const QString LayoutSection = QStringLiteral("Settings");
} // namespace

void frmMain::storeLayout()
{
    // Beside the placement: how the user left the Output pane and the documents.
    auto store = [this](const char* key, const QString& value) {
        m_ctx.settings.save(LayoutApp, LayoutSection, QString::fromUtf8(key), value);
    };
    // A RuntimeError leaves the values saved before it in place and records a note in m_unsaved
    // instead.
    try {
        store("OutputShown", !m_outputDock->isHidden() ? QStringLiteral("1") : QStringLiteral("0"));
        // A height is saved only while the dock is shown, so a restore uses the height from the
        // last time it was open.
        if (!m_outputDock->isHidden())
            store("OutputHeight", QString::number(m_outputDock->height()));
        store("DocumentsMaximized", m_documentsMaximized ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const RuntimeError&) {
        m_unsaved << QStringLiteral("the Output pane and the documents as you left them");
    }
}

void frmMain::restoreLayout()
{
    auto read = [this](const char* key) {
        return m_ctx.settings.get(LayoutApp, LayoutSection, QString::fromUtf8(key), QString()).trimmed();
    };
    // Only the current document window is maximized, so this has an effect only if documents are
    // already open.
    if (read("DocumentsMaximized") == QLatin1String("1")) {
        if (QMdiSubWindow* child = m_mdiArea->currentSubWindow())
            child->showMaximized();
    }
    if (read("OutputShown") == QLatin1String("1")) {
        // The flag is set as well, so the first run does not show the dock again after the user
        // has closed it.
        m_outputShownOnce = true;
        m_outputDock->show();
        bool ok = false;
        const int height = read("OutputHeight").toInt(&ok);
        // A non-numeric or non-positive height, such as "abc" or "0", leaves the dock at its
        // laid-out size.
        if (ok && height > 0)
            resizeDocks({m_outputDock}, {height}, Qt::Vertical);
    }
}

// Showing the dock builds the pane on its first show; the file is then bound and read again. The
// result is always true.
bool frmMain::showOutputPane()
{
    m_outputDock->show();
    m_outputDock->raise();
    ensureOutputFile();
    m_outputPane->reload();
    return true;
}

// Old items are removed with deleteLater() because this can run from inside a recent item's own
// triggered slot, via openRecentFile().
void frmMain::rebuildRecentMenu()
{
    QMenu* file = menu(QStringLiteral("mnuFile"));
    QAction* exit = action(QStringLiteral("mnuFileExit"));
    if (!file || !exit)
        return;
    for (QAction* act : std::as_const(m_recentActions)) {
        file->removeAction(act);
        act->deleteLater();
    }
    m_recentActions.clear();
    if (m_recentSeparator) {
        file->removeAction(m_recentSeparator);
        m_recentSeparator->deleteLater();
        m_recentSeparator = nullptr;
    }
    const QStringList files = m_recent->files();
    if (files.isEmpty())
        return;
    int n = 0;
    for (const QString& path : files) {
        ++n;
        // "&1" makes the digit the item's key; an ampersand of the name shows as written.
        QString shown = path;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Example: "C:\A&B.KV" in position 1 becomes "&1 C:\A&&B.KV", which shows as "1 C:\A&B.KV"
        // with the 1 as its key.
        auto* act = new QAction(QStringLiteral("&%1 %2").arg(n).arg(shown), file);
        act->setObjectName(QStringLiteral("mnuFileRecent%1").arg(n));
        act->setData(path);
        connect(act, &QAction::triggered, this, [this, path] { openRecentFile(path); });
        file->insertAction(exit, act);
        m_recentActions.append(act);
    }
    // Each insert goes before Exit, so the menu reads: recent items, separator, Exit. An empty
    // list adds neither.
    m_recentSeparator = new QAction(file);
    m_recentSeparator->setSeparator(true);
    file->insertAction(exit, m_recentSeparator);
}

void frmMain::noteFileUsed(const QString& dosPath)
{
    m_recent->add(dosPath);
    rebuildRecentMenu();
}

void frmMain::openRecentFile(const QString& dosPath)
{
    // A file that is gone, or that is now a folder, is taken off the list instead of being opened.
    if (!m_ctx.fs.exists(dosPath) || m_ctx.fs.isDirectory(dosPath)) {
        m_recent->remove(dosPath);
        rebuildRecentMenu();
        showStatus(dosPath + QStringLiteral(" is no longer there; it was taken off the recent files."));
        return;
    }
    openDocument(dosPath);
}

// A file that is already open only brings its window to the front. Otherwise the active document
// is reused if it is empty and unmodified, else a new one is made. If loading throws, the document
// is closed if it is still empty, whether it was new or reused, and the result is null.
frmDocument* frmMain::openDocument(const QString& dosPath)
{
    for (QMdiSubWindow* child : m_mdiArea->subWindowList()) {
        auto* doc = qobject_cast<frmDocument*>(child->widget());
        if (doc && samePath(doc->FilePath(), dosPath)) {
            m_mdiArea->setActiveSubWindow(child);
            return doc;
        }
    }

    frmDocument* doc = m_files->activeDocument();
    if (!doc || !doc->IsEmpty() || doc->IsDirty())
        doc = m_files->mnuFileNew_Click();
    try {
        doc->LoadFile(dosPath);
    } catch (const RuntimeError& e) {
        showLoadError(m_ctx, dosPath, e);
        if (doc->IsEmpty())
            FileCommands::closeDocument(*doc);
        return nullptr;
    }
    // As the Open command leaves them: the shared run state names this file, and the
    // window's file dialog starts in its folder.
    QString dir;
    // SplitPath returns the file name and puts the folder into dir.
    m_ctx.state.CodeFileName = mdlCommonFiles::SplitPath(m_ctx, doc->FilePath(), dir);
    m_ctx.state.CodeFileDir = dir;
    doc->setDialogInitialDir(dir);
    return doc;
}

void frmMain::openFiles(const QStringList& hostPaths)
{
    // The QPointer turns null if the window of the last document to open is closed before the loop
    // ends.
    QPointer<frmDocument> last;
    for (const QString& host : hostPaths) {
        // Relative host paths are resolved against the current directory before being turned into
        // DOS form.
        const QString absolute = QFileInfo(host).absoluteFilePath();
        if (frmDocument* doc = openDocument(m_ctx.fs.toDos(absolute)))
            last = doc;
    }
    // The last file that opened is the one in front, whatever failed after it.
    if (last) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(last->parentWidget()))
            m_mdiArea->setActiveSubWindow(child);
    }
}

void frmMain::openDroppedUrls(const QList<QUrl>& urls)
{
    openFiles(localFiles(urls));
}

void frmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is accepted only if it brings at least one local file.
    if (event->mimeData()->hasUrls() && !localFiles(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void frmMain::dropEvent(QDropEvent* event)
{
    const QStringList files = event->mimeData()->hasUrls() ? localFiles(event->mimeData()->urls()) : QStringList();
    if (files.isEmpty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    openFiles(files);
}

void frmMain::openErrorLocation(const ErrorLocation& location)
{
    const QString path = resolveErrorFile(m_ctx, location);
    if (path.isEmpty())
        return;
    if (frmDocument* doc = openDocument(path))
        doc->goToLine(qMax(1, location.line));
}

void frmMain::updateWindowList()
{
    QMenu* window = menu(QStringLiteral("mnuWindow"));
    if (!window)
        return;
    // The Output dock's toggle action belongs to the dock and is added again below, so it is only
    // removed, never deleted.
    for (QAction* act : std::as_const(m_windowListActions)) {
        window->removeAction(act);
        if (act != m_outputDock->toggleViewAction())
            act->deleteLater();
    }
    m_windowListActions.clear();

    auto addSeparator = [&] {
        QAction* sep = window->addSeparator();
        m_windowListActions.append(sep);
    };
    addSeparator();
    QAction* output = m_outputDock->toggleViewAction();
    output->setObjectName(QStringLiteral("mnuWindowOutput"));
    window->addAction(output);
    m_windowListActions.append(output);

    const QList<QMdiSubWindow*> children = m_mdiArea->subWindowList();
    if (children.isEmpty())
        return;
    addSeparator();
    QMdiSubWindow* current = m_mdiArea->currentSubWindow();
    int n = 0;
    for (QMdiSubWindow* child : children) {
        ++n;
        QString title = child->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Only windows 1 to 9 get a digit key; the tenth reads "10 title" with no key.
        QAction* act = window->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                                : QStringLiteral("%1 %2").arg(n).arg(title));
        act->setObjectName(QStringLiteral("mnuWindowList%1").arg(n));
        act->setCheckable(true);
        act->setChecked(child == current);
        // The window can close while the menu item still exists; a null guard then makes the item
        // do nothing.
        QPointer<QMdiSubWindow> target(child);
        connect(act, &QAction::triggered, this, [this, target] {
            if (target)
                m_mdiArea->setActiveSubWindow(target);
        });
        m_windowListActions.append(act);
    }
}

void frmMain::followActiveDocument()
{
    // Connections to the document that was active before are dropped, so only the active document
    // updates the labels.
    for (const auto& c : std::as_const(m_documentConnections))
        disconnect(c);
    m_documentConnections.clear();
    if (frmDocument* doc = m_files->activeDocument()) {
        m_documentConnections.append(connect(doc, &frmDocument::caretMoved, this, &frmMain::updateDocumentStatus));
        m_documentConnections.append(connect(doc, &frmDocument::dirtyChanged, this, &frmMain::updateDocumentStatus));
    }
    updateDocumentStatus();
}

void frmMain::updateDocumentStatus()
{
    frmDocument* doc = m_files->activeDocument();
    // With no document, both fields are cleared.
    if (!doc) {
        m_caretLabel->clear();
        m_modifiedLabel->clear();
        return;
    }
    m_caretLabel->setText(QStringLiteral("Ln %1, Col %2").arg(doc->caretLine()).arg(doc->caretColumn()));
    m_modifiedLabel->setText(doc->IsDirty() ? QStringLiteral("Modified") : QString());
}

} // namespace kv
