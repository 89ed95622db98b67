/*
 * Main window of the plot viewer: a list of plot files from a folder (and a runs folder beside it)
 * on the left, and on the right a stack that shows a plot, an image or a message under a problems
 * banner. Opening goes through openFolder, which watches the folders, fills the list and calls
 * showFiles. showFiles loads the chosen files, picks the page, records each file's stamp and
 * watches those files. Watcher signals restart a short single-shot timer; its check compares
 * stamps and reloads while keeping the view. After every page change, rebuildCurveMenu,
 * updateNotes and updateActions bring the menus in line with page(). m_shown, m_stamps and
 * m_loaded are the state these steps share.
 */
#include "ViewerWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPrinter>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Exporter.h"
#include "ImageView.h"
#include "ViewDialogs.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

namespace kv::plots {

namespace {

// Item data role that holds a list row's host path; column 0 shows only the name.
constexpr int PathRole = Qt::UserRole + 1;

const char* const ControlsText =
    "Plots\n"
    "  Wheel: zoom in and out around the mouse.\n"
    "  Drag: move the plot.\n"
    "  Ctrl or Shift + drag, or drag with the right button: zoom to the rectangle.\n"
    "  Keys + and -: zoom; the arrow keys: move; Backspace or Alt+Left: back to the view before.\n"
    "  Double-click or Home: show all points again.\n"
    "  Click a name in the legend: hide or show that curve. Drag the legend to move it.\n"
    "  The status bar shows the values under the mouse; Ctrl+Shift+C copies them.\n"
    "  Select several files in the list (Ctrl+click) to draw them in one plot.\n"
    "  A file that changes on disk is read again; F5 reads it again at once.\n\n"
    "Images\n"
    "  Wheel or Ctrl++ and Ctrl+-: zoom; Home: fit to the window; drag to move.";

} // namespace

// Builds the widgets and wires the signals first, then buildMenus, and then the opening message.
// The order matters because showMessage uses m_curveMenu and the action lists, which buildMenus
// creates.
ViewerWindow::ViewerWindow(const FileSystem& fs, DialogService& dialogs, QWidget* parent)
    : QMainWindow(parent), m_fs(fs), m_dialogs(dialogs)
{
    setWindowTitle(QStringLiteral("Plots"));
    resize(1100, 720);

    m_list = new QTreeWidget;
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Plot file"), QStringLiteral("Modified")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // Extended selection lets Ctrl+click pick several plot files to draw together.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    m_plot = new PlotView;
    m_image = new ImageView;
    m_message = new QLabel;
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setMargin(24);
    // The stack holds the three pages; page() tells them apart by comparing the current widget
    // with m_plot and m_image.
    m_pages = new QStackedWidget;
    m_pages->addWidget(m_plot);
    m_pages->addWidget(m_image);
    m_pages->addWidget(m_message);

    // Hidden until showFiles or openOverlay has lines to report.
    m_problems = new QLabel;
    m_problems->setWordWrap(true);
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problems->setStyleSheet(QStringLiteral("QLabel { background: #fff4ce; padding: 4px; }"));
    m_problems->hide();

    auto* right = new QWidget;
    auto* layout = new QVBoxLayout(right);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_problems);
    layout->addWidget(m_pages, 1);

    m_splitter = new QSplitter;
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({260, 840});
    setCentralWidget(m_splitter);

    m_note = new QLabel;
    m_note->setStyleSheet(QStringLiteral("QLabel { color: #a04000; }"));
    m_note->hide();
    m_info = new QLabel;
    statusBar()->addPermanentWidget(m_note);
    statusBar()->addPermanentWidget(m_info);

    // m_watcher holds the listed folders and m_fileWatcher the files being shown; each is refilled
    // on its own.
    m_watcher = new QFileSystemWatcher(this);
    m_fileWatcher = new QFileSystemWatcher(this);
    // A run writes its files in bursts: one look once it has paused.
    m_changeTimer = new QTimer(this);
    // start() on a running single-shot timer starts it over, so a burst of changes leads to one
    // check 250 ms after the last change.
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(250);
    connect(m_changeTimer, &QTimer::timeout, this, &ViewerWindow::checkForChanges);
    // A folder change refreshes the list at once, so new files appear, and the changed-file check
    // waits for the pause.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        refreshList();
        m_changeTimer->start();
    });
    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, [this] { m_changeTimer->start(); });
    // Collects the selected paths in list order, so the first selected row becomes m_loaded in
    // showFiles.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        QStringList files;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = m_list->topLevelItem(i);
            if (item->isSelected())
                files.append(item->data(0, PathRole).toString());
        }
        // Images are shown one at a time; several plot files are drawn together.
        if (files.size() > 1) {
            // When every selected row was an image, only the current row is shown.
            files.removeIf([](const QString& f) { return isImageFileName(f); });
            if (files.isEmpty() && m_list->currentItem())
                files.append(m_list->currentItem()->data(0, PathRole).toString());
        }
        // Comparing with m_shown avoids reloading the files that are already drawn.
        if (!files.isEmpty() && files != m_shown)
            showFiles(files);
    });
    // Clicking the shown file again looks whether it changed.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { checkForChanges(); });
    connect(m_plot, &PlotView::valuesUnderMouse, this, [this](const QString& text) { statusBar()->showMessage(text); });
    connect(m_plot, &PlotView::curvesChanged, this, [this] {
        rebuildCurveMenu();
        updateNotes();
    });
    connect(m_plot, &PlotView::historyChanged, this, [this] { updateActions(); });
    // The image scale is shown as a whole percentage: 1.5 shows as "150%".
    connect(m_image, &ImageView::scaleChanged, this,
            [this](double scale) { m_info->setText(QStringLiteral("%1%").arg(qRound(scale * 100))); });

    buildMenus();
    showMessage(QStringLiteral("No plot file or folder was given.\nOpen one from the File menu."));
}

ViewerWindow::~ViewerWindow() = default;

// Sorts the actions into lists that updateActions uses. m_plotActions work only on the plot page;
// m_zoomActions and m_outputActions work on the plot or the image page.
void ViewerWindow::buildMenus()
{
    // Gives an action an object name and passes it back, so the name can be set inside the append
    // call.
    const auto named = [](QAction* a, const char* name) {
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open File..."), QKeySequence::Open, this, &ViewerWindow::openFileDialog);
    file->addAction(QStringLiteral("Open &Folder..."), this, &ViewerWindow::openFolderDialog);
    m_plotActions.append(named(file->addAction(QStringLiteral("&Add to Plot..."), this, &ViewerWindow::addToPlotDialog),
                               "addToPlot"));
    m_outputActions.append(named(file->addAction(QStringLiteral("&Reload"), QKeySequence(Qt::Key_F5), this,
                                                 &ViewerWindow::reload),
                                 "reload"));
    file->addSeparator();
    m_outputActions.append(file->addAction(QStringLiteral("Export as P&NG..."), this, [this] { chooseExport(QStringLiteral("png")); }));
    m_outputActions.append(file->addAction(QStringLiteral("Export as &SVG..."), this, [this] { chooseExport(QStringLiteral("svg")); }));
    m_outputActions.append(file->addAction(QStringLiteral("Export as P&DF..."), this, [this] { chooseExport(QStringLiteral("pdf")); }));
    m_plotActions.append(named(file->addAction(QStringLiteral("Export &Data as CSV..."), this, &ViewerWindow::exportData),
                               "exportData"));
    m_outputActions.append(file->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, &ViewerWindow::copyToClipboard));
    m_plotActions.append(named(file->addAction(QStringLiteral("Copy &Values"), QKeySequence(QStringLiteral("Ctrl+Shift+C")),
                                               this, &ViewerWindow::copyValues),
                               "copyValues"));
    m_outputActions.append(file->addAction(QStringLiteral("&Print..."), QKeySequence::Print, this, &ViewerWindow::print));
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    m_outputActions.append(view->addAction(QStringLiteral("&Reset View"), QKeySequence(Qt::Key_Home), this, [this] {
        if (page() == Page::Plot)
            m_plot->showAll();
        else
            m_image->fitToWindow();
    }));
    m_back = named(view->addAction(QStringLiteral("&Back"), QKeySequence::Back, this, [this] { m_plot->goBack(); }), "back");
    // Zoom in and zoom out use 1.25 and 0.8, which multiply to 1, so one of each returns to the
    // same scale.
    m_zoomActions.append(view->addAction(QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, this, [this] {
        if (page() == Page::Plot)
            m_plot->zoomBy(1.25);
        else
            m_image->zoomBy(1.25);
    }));
    m_zoomActions.append(view->addAction(QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, this, [this] {
        if (page() == Page::Plot)
            m_plot->zoomBy(0.8);
        else
            m_image->zoomBy(0.8);
    }));
    m_plotActions.append(named(view->addAction(QStringLiteral("Axis &Limits..."), QKeySequence(QStringLiteral("Ctrl+L")),
                                               this, &ViewerWindow::chooseAxisLimits),
                               "axisLimits"));
    view->addSeparator();
    // Checkable from the loop below; updateActions sets their ticks from the plot rather than from
    // what was last clicked.
    m_logX = view->addAction(QStringLiteral("Logarithmic &X Axis"), this,
                             [this](bool on) { m_plot->setLogarithmic(Qt::Horizontal, on); });
    m_logY = view->addAction(QStringLiteral("Logarithmic &Y Axis"), this,
                             [this](bool on) { m_plot->setLogarithmic(Qt::Vertical, on); });
    QAction* grid = view->addAction(QStringLiteral("&Grid"), this, [this](bool on) { m_plot->setGridShown(on); });
    QAction* crosshair = view->addAction(QStringLiteral("C&rosshair"), this, [this](bool on) { m_plot->setCrosshairShown(on); });
    for (QAction* a : {m_logX, m_logY, grid, crosshair}) {
        a->setCheckable(true);
        m_plotActions.append(a);
    }
    // Ticks start as the plot's own settings, not at a fixed default.
    grid->setChecked(m_plot->isGridShown());
    crosshair->setChecked(m_plot->isCrosshairShown());
    view->addSeparator();
    m_plotActions.append(named(view->addAction(QStringLiteral("Colu&mns..."), QKeySequence(QStringLiteral("Ctrl+K")), this,
                                               &ViewerWindow::chooseColumns),
                               "columns"));
    m_curveMenu = view->addMenu(QStringLiteral("&Curves"));
    m_plotActions.append(m_curveMenu->menuAction());
    QMenu* legendMenu = view->addMenu(QStringLiteral("L&egend"));
    m_plotActions.append(legendMenu->menuAction());
    m_legendGroup = new QActionGroup(this);
    // Each action's data holds int(place), so updateActions can find the one that matches the
    // plot's legendPlace().
    const std::pair<const char*, LegendPlace> places[] = {
        {"&Where It Hides Least", LegendPlace::Best},  {"&Top Left", LegendPlace::TopLeft},
        {"Top &Right", LegendPlace::TopRight},          {"&Bottom Left", LegendPlace::BottomLeft},
        {"Bottom R&ight", LegendPlace::BottomRight},   {"&Outside the Plot", LegendPlace::Outside},
        {"&Hidden", LegendPlace::Hidden}};
    for (const auto& [text, place] : places) {
        // place is copied into the capture by name, because a structured binding cannot be
        // captured directly in C++17.
        QAction* a = legendMenu->addAction(QString::fromLatin1(text), this, [this, place = place] { m_plot->setLegendPlace(place); });
        a->setCheckable(true);
        a->setData(int(place));
        a->setChecked(place == LegendPlace::Best);
        m_legendGroup->addAction(a);
    }
    view->addSeparator();
    QAction* listAction = view->addAction(QStringLiteral("Folder &List"), this, [this](bool on) { m_list->setVisible(on); });
    listAction->setCheckable(true);
    listAction->setChecked(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Controls"), this, [this] {
        m_dialogs.message(QStringLiteral("Plots"), QString::fromLatin1(ControlsText), MsgIcon::Information);
    });

    // The curve index from the plot is used as the position in the Curves menu, which lists curves
    // in index order.
    connect(m_plot, &PlotView::curveVisibilityChanged, this, [this](int curve, bool visible) {
        const auto actions = m_curveMenu->actions();
        if (curve < actions.size())
            actions.at(curve)->setChecked(visible);
        updateNotes();
    });
    updateActions();
}

// Returns true only when a folder or file was found. For a missing path whose text has a slash or
// backslash after its first character, the part up to and including the last one is tried as a
// folder. For example, a missing "runs/out.plt" lists "runs/" but still shows why out.plt could
// not be opened.
bool ViewerWindow::openArgument(const QString& argument)
{
    const Target target = resolveTarget(m_fs, argument);
    switch (target.kind) {
    case Target::Missing: {
        // The folder it names, when that is there, is listed to choose from.
        const qsizetype cut = argument.lastIndexOf(QRegularExpression(QStringLiteral(R"([\\/])")));
        // cut > 0 leaves out a path whose only separator is its first character.
        const Target folder = cut > 0 ? resolveTarget(m_fs, argument.left(cut + 1)) : Target{};
        if (folder.kind == Target::Folder) {
            openFolder(folder.hostPath);
        } else {
            m_list->clear();
            m_folder.clear();
            m_runsFolder.clear();
        }
        // Shown after openFolder, so it replaces whatever openFolder showed for the folder's first
        // file.
        showMessage(target.message);
        setWindowTitle(QStringLiteral("Plots"));
        return false;
    }
    case Target::Folder:
        openFolder(target.hostPath);
        return true;
    case Target::File:
        // A file opens its folder with that file shown.
        openFolder(QFileInfo(target.hostPath).absolutePath(), target.hostPath);
        return true;
    }
    return false;
}

// Blank arguments are skipped, and folders and missing paths are collected as messages. The files
// open in the first file's folder: a single file through openFolder, several through showFiles.
// Returns true only when a plot ended up on screen.
bool ViewerWindow::openOverlay(const QStringList& arguments)
{
    QStringList files, missing;
    for (const QString& argument : arguments) {
        if (argument.trimmed().isEmpty())
            continue;
        const Target target = resolveTarget(m_fs, argument);
        if (target.kind == Target::File)
            files.append(target.hostPath);
        else
            missing.append(target.kind == Target::Folder
                               ? QStringLiteral("%1 is a folder; name the plot files to draw together.").arg(argument)
                               : target.message);
    }
    if (files.isEmpty()) {
        showMessage(missing.join(QLatin1Char('\n')));
        return false;
    }
    openFolder(QFileInfo(files.first()).absolutePath(), files.size() == 1 ? files.first() : QString());
    if (files.size() > 1)
        showFiles(files);
    // Set after showFiles, which would otherwise hide or replace the banner with its own lines.
    if (!missing.isEmpty()) {
        m_problems->setText(missing.join(QLatin1Char('\n')));
        m_problems->show();
    }
    return page() == Page::Plot;
}

// Replaces the watched folders with this one and, when runsFolderBeside finds one, the runs
// folder. m_shown is cleared before refreshList so that no earlier selection is restored into the
// new list.
void ViewerWindow::openFolder(const QString& hostFolder, const QString& selectHostFile)
{
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_folder = hostFolder;
    m_watcher->addPath(m_folder);
    // Old plots are the answers and what the user's own runs left; a run's new plot comes first.
    m_runsFolder = runsFolderBeside(hostFolder);
    if (!m_runsFolder.isEmpty())
        m_watcher->addPath(m_runsFolder);
    m_shown.clear();
    refreshList();
    if (!selectHostFile.isEmpty()) {
        // A file is shown even when it is not a plot file by name: the user asked for it.
        showFiles({selectHostFile});
    } else if (m_list->topLevelItemCount() > 0) {
        // Making the first row current can already fire the selection signal and show it; the
        // m_shown check below avoids loading it a second time.
        m_list->setCurrentItem(m_list->topLevelItem(0));
        if (m_shown.isEmpty())
            showFiles({m_list->topLevelItem(0)->data(0, PathRole).toString()});
    } else {
        showMessage(QStringLiteral("The folder %1 holds no plot files (.plt, .gif, .png, .jpg, .bmp).")
                        .arg(QDir::toNativeSeparators(m_fs.toDos(hostFolder))));
        setWindowTitle(QStringLiteral("%1 - Plots").arg(QDir(hostFolder).dirName()));
    }
}

// Does nothing before any folder is open. Signals are blocked so that clearing and refilling the
// list does not reach showFiles through the selection signal. The shown files are then selected
// again.
void ViewerWindow::refreshList()
{
    if (m_folder.isEmpty())
        return;
    QSignalBlocker block(m_list);
    m_list->clear();
    const QLocale locale;
    for (const PlotEntry& entry : listPlotFilesWithRuns(m_folder, m_runsFolder)) {
        auto* item = new QTreeWidgetItem(m_list, {entry.name, locale.toString(entry.modified, QLocale::ShortFormat)});
        item->setData(0, PathRole, entry.hostPath);
    }
    selectListed(m_shown);
}

// Signals are blocked so that a selection made here never loads files. The row of the first path
// becomes current; paths with no row are passed over.
void ViewerWindow::selectListed(const QStringList& hostFiles)
{
    QSignalBlocker block(m_list);
    m_list->clearSelection();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (!hostFiles.contains(item->data(0, PathRole).toString()))
            continue;
        if (item->data(0, PathRole).toString() == hostFiles.value(0))
            m_list->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Gives the displayed names in row order, not the host paths stored under PathRole.
QStringList ViewerWindow::listedFiles() const
{
    QStringList names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        names.append(m_list->topLevelItem(i)->text(0));
    return names;
}

// An empty list changes nothing. Stamps are taken before loading, so a file that changes while it
// is read differs at the next check and is read again. The first file becomes m_loaded, and its
// number layout decides the status text. The wait cursor set here is restored at the end; nothing
// returns in between.
void ViewerWindow::showFiles(const QStringList& hostFiles, PlotView::KeepView keep)
{
    if (hostFiles.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shown = hostFiles;
    m_stamps.clear();
    for (const QString& f : hostFiles)
        m_stamps.append(stampOf(f));
    watchShown();
    selectListed(hostFiles);
    statusBar()->clearMessage();
    m_info->clear();

    QList<LoadedFile> loaded;
    for (const QString& f : hostFiles)
        loaded.append(loadPlotFile(f));
    m_loaded = loaded.first();
    QStringList names;
    for (const LoadedFile& l : loaded)
        names.append(l.fileName);
    setWindowTitle(QStringLiteral("%1 - Plots").arg(names.join(QStringLiteral(" + "))));

    // What could not be read: whole files that cannot be plotted, and lines left out.
    QStringList problems;
    QList<PlotSource> sources;
    // Labels are indexed like loaded, one for each host file.
    const QStringList labels = overlayLabels(hostFiles);
    QStringList titles;
    for (int i = 0; i < loaded.size(); ++i) {
        LoadedFile& l = loaded[i];
        if (l.problemCount > 0) {
            QString text = QStringLiteral("%1 line(s) of %2 could not be read and are left out:\n")
                               .arg(l.problemCount)
                               .arg(l.fileName);
            // At most five problem lines per file go in the banner, followed by "..." when there
            // are more; the tooltip set below lists every line each file kept.
            text += l.problems.mid(0, 5).join(QLatin1Char('\n'));
            if (l.problemCount > 5)
                text += QStringLiteral("\n...");
            problems.append(text);
        }
        if (l.kind == LoadedFile::Table) {
            titles.append(l.title);
            // The table is moved into the shared source, so l.table is left empty after this
            // point.
            sources.append({labels.at(i), std::make_shared<const PlotTable>(std::move(l.table))});
        } else if (loaded.size() > 1 && l.kind == LoadedFile::Message) {
            problems.append(l.message);
        }
    }

    // The plot page is used when there is any table and either several files were chosen or the
    // first one is a table. A single image falls to the image branch.
    if (!sources.isEmpty() && (loaded.size() > 1 || m_loaded.kind == LoadedFile::Table)) {
        titles.removeDuplicates();
        // One distinct title among the tables is used as it stands; otherwise the labels are
        // joined, for example "a and b".
        const QString title = titles.size() == 1 ? titles.first() : labels.join(QStringLiteral(" and "));
        m_plot->setSources(sources, title, keep);
        m_pages->setCurrentWidget(m_plot);
        // Points are summed over all sources: files of 100 and 250 rows give "350 points".
        qsizetype points = 0;
        for (const PlotSource& s : std::as_const(sources))
            points += s.table->rowCount();
        QString info = QStringLiteral("%1 points").arg(QLocale().toString(points));
        if (m_loaded.layout == NumberLayout::DecimalComma)
            info += QStringLiteral(", decimal commas");
        else if (m_loaded.layout == NumberLayout::Semicolons)
            info += QStringLiteral(", semicolons between numbers");
        // Curve names are pointed to only when there are more than LegendCurves curves and the
        // legend is not visible.
        if (m_plot->curveCount() > PlotView::LegendCurves && !m_plot->legend->visible())
            info += QStringLiteral(", %1 curves (View > Legend shows their names)").arg(m_plot->curveCount());
        m_info->setText(info);
    } else if (m_loaded.kind == LoadedFile::Image) {
        m_pages->setCurrentWidget(m_image);
        m_image->setImage(m_loaded.image);
    } else {
        QStringList messages;
        for (const LoadedFile& l : loaded)
            messages.append(l.message);
        m_pages->setCurrentWidget(m_message);
        m_message->setText(messages.join(QLatin1Char('\n')));
        if (loaded.size() > 1)
            problems.clear();
    }
    if (!problems.isEmpty()) {
        QStringList all;
        for (const LoadedFile& l : loaded)
            all += l.problems;
        m_problems->setText(problems.join(QLatin1Char('\n')));
        m_problems->setToolTip(all.join(QLatin1Char('\n')));
        m_problems->show();
    } else {
        m_problems->hide();
    }
    // Menus and actions follow the page that was just chosen.
    rebuildCurveMenu();
    updateNotes();
    updateActions();
    QApplication::restoreOverrideCursor();
}

// Keeps the current zoom when the columns are the same, so a rerun that rewrites a file does not
// reset the view.
void ViewerWindow::reload()
{
    if (!m_shown.isEmpty())
        showFiles(m_shown, PlotView::KeepView::IfSameColumns);
}

// A missing file gives a default Stamp, so both deleting a file and creating it again compare
// unequal to the earlier stamp.
ViewerWindow::Stamp ViewerWindow::stampOf(const QString& hostFile)
{
    const QFileInfo info(hostFile);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified(), info.metadataChangeTime()};
}

// Only paths that are existing files are watched.
void ViewerWindow::watchShown()
{
    if (!m_fileWatcher->files().isEmpty())
        m_fileWatcher->removePaths(m_fileWatcher->files());
    for (const QString& f : std::as_const(m_shown))
        if (QFileInfo(f).isFile())
            m_fileWatcher->addPath(f);
}

// Compares the stamps of every shown file, in order, with those taken when they were loaded. Any
// difference reloads them all.
void ViewerWindow::checkForChanges()
{
    QList<Stamp> now;
    for (const QString& f : std::as_const(m_shown))
        now.append(stampOf(f));
    if (now != m_stamps) {
        reload();
    } else {
        // A file replaced by a rename is no longer watched under its name.
        for (const QString& f : std::as_const(m_shown))
            if (!m_fileWatcher->files().contains(f) && QFileInfo(f).isFile())
                m_fileWatcher->addPath(f);
    }
}

// Clears m_shown and the file watch so that no later change reloads old files, and resets m_loaded
// to hold only this text.
void ViewerWindow::showMessage(const QString& text)
{
    m_shown.clear();
    m_stamps.clear();
    watchShown();
    m_loaded = LoadedFile{};
    m_loaded.message = text;
    m_message->setText(text);
    m_pages->setCurrentWidget(m_message);
    m_problems->hide();
    rebuildCurveMenu();
    updateNotes();
    updateActions();
}

// Entries exist only on the plot page. With more than LegendCurves curves, only the first
// LegendCurves are listed, followed by an entry that opens the Columns dialog.
void ViewerWindow::rebuildCurveMenu()
{
    m_curveMenu->clear();
    if (page() != Page::Plot)
        return;
    // A menu of hundreds of entries helps nobody: the Columns dialog lists them all.
    const int listed = std::min(m_plot->curveCount(), PlotView::LegendCurves);
    for (int c = 0; c < listed; ++c) {
        QAction* a = m_curveMenu->addAction(m_plot->curveName(c), this, [this, c](bool on) { m_plot->setCurveVisible(c, on); });
        a->setCheckable(true);
        a->setChecked(m_plot->isCurveVisible(c));
    }
    if (m_plot->curveCount() > listed) {
        m_curveMenu->addSeparator();
        m_curveMenu->addAction(QStringLiteral("All %1 Curves...").arg(m_plot->curveCount()), this,
                               &ViewerWindow::chooseColumns);
    }
}

// The note about special values comes from the plot and is hidden when it is empty or when the
// plot page is not shown.
void ViewerWindow::updateNotes()
{
    const QString note = page() == Page::Plot ? m_plot->specialValuesNote() : QString();
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

// Back is enabled only when the plot has an earlier view to return to. The log and legend ticks
// are copied from the plot so that they match after a reload or a new file.
void ViewerWindow::updateActions()
{
    const Page p = page();
    for (QAction* a : std::as_const(m_plotActions))
        a->setEnabled(p == Page::Plot);
    for (QAction* a : std::as_const(m_zoomActions))
        a->setEnabled(p != Page::Message);
    for (QAction* a : std::as_const(m_outputActions))
        a->setEnabled(p != Page::Message);
    m_back->setEnabled(p == Page::Plot && m_plot->canGoBack());
    m_logX->setChecked(m_plot->isLogarithmic(Qt::Horizontal));
    m_logY->setChecked(m_plot->isLogarithmic(Qt::Vertical));
    for (QAction* a : m_legendGroup->actions())
        a->setChecked(a->data().toInt() == int(m_plot->legendPlace()));
}

ViewerWindow::Page ViewerWindow::page() const
{
    if (m_pages->currentWidget() == m_plot)
        return Page::Plot;
    if (m_pages->currentWidget() == m_image)
        return Page::Image;
    return Page::Message;
}

// Empty unless the message page is shown.
QString ViewerWindow::messageText() const
{
    return page() == Page::Message ? m_message->text() : QString();
}

// Empty while the banner is hidden, even when it still holds earlier text.
QString ViewerWindow::problemsText() const
{
    return m_problems->isHidden() ? QString() : m_problems->text();
}

QString ViewerWindow::noteText() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

QString ViewerWindow::infoText() const
{
    return m_info->text();
}

// An image exports at its own pixel size. A plot exports at its on-screen size unless that is
// below 200×150, so a plot of 180×400 exports at 800×600.
QSize ViewerWindow::exportSize() const
{
    if (page() == Page::Image)
        return m_image->image().size();
    const QSize shown = m_plot->size();
    return shown.width() >= 200 && shown.height() >= 150 ? shown : QSize(800, 600);
}

// Returns an error text, or an empty one when writing succeeded. The scale is passed only to the
// plot's render, and the message page returns its own error text.
QString ViewerWindow::exportTo(const QString& hostFile, const QSize& size, double scale) const
{
    switch (page()) {
    case Page::Plot:
        return exportPainting([this, scale](QCPPainter& p, const QSize& s) { m_plot->render(p, s, scale); }, size,
                              hostFile, m_plot->title());
    case Page::Image: {
        const QImage image = m_image->image();
        return exportPainting([&image](QCPPainter& p, const QSize& s) { paintImageFitted(p, image, s); }, size,
                              hostFile, m_loaded.title);
    }
    case Page::Message:
        break;
    }
    return QStringLiteral("There is no plot to export.");
}

std::optional<QString> ViewerWindow::askForFile(int kind, const QString& title, const QString& filter,
                                                const QString& name)
{
    FileDialogRequest request;
    request.kind = FileDialogKind(kind);
    request.title = title;
    request.filter = filter;
    request.fileName = name;
    const QString folder = m_shown.isEmpty() ? m_folder : QFileInfo(m_shown.first()).absolutePath();
    request.initialDir = folder.isEmpty() ? QString() : m_fs.toDos(folder);
    request.flags = request.kind == FileDialogKind::Save ? OFN::OverwritePrompt : OFN::FileMustExist;
    const std::optional<QString> chosen = m_dialogs.fileDialog(request);
    if (!chosen)
        return std::nullopt;
    try {
        return m_fs.toHost(*chosen);
    } catch (const RuntimeError& e) {
        m_dialogs.message(title, QStringLiteral("%1 cannot be reached: %2").arg(*chosen, e.description()),
                          MsgIcon::Exclamation);
        return std::nullopt;
    }
}

// The suggested name is the current file's base name with the extension. When exportFormatFor does
// not recognise the chosen name, the extension is added, so "curve" is written as "curve.png".
void ViewerWindow::chooseExport(const QString& extension)
{
    const QString base = QFileInfo(currentFile()).completeBaseName();
    const QString filter = QStringLiteral("%1 files (*.%2)|*.%2").arg(extension.toUpper(), extension);
    std::optional<QString> chosen = askForFile(int(FileDialogKind::Save), QStringLiteral("Export Plot"), filter,
                                               base + QLatin1Char('.') + extension);
    if (!chosen)
        return;
    if (!exportFormatFor(*chosen))
        *chosen += QLatin1Char('.') + extension;
    const QString error = exportTo(*chosen, exportSize());
    if (!error.isEmpty())
        m_dialogs.message(QStringLiteral("Export Plot"), error, MsgIcon::Exclamation);
    else
        statusBar()->showMessage(QStringLiteral("Written %1").arg(QDir::toNativeSeparators(*chosen)), 5000);
}

void ViewerWindow::exportData()
{
    if (page() != Page::Plot)
        return;
    const QString base = QFileInfo(currentFile()).completeBaseName();
    const std::optional<QString> chosen = askForFile(int(FileDialogKind::Save), QStringLiteral("Export Data"),
                                                     QStringLiteral("CSV files (*.csv)|*.csv"), base + QStringLiteral(".csv"));
    if (!chosen)
        return;
    // Writes the data as UTF-8. A nonzero result is an error number, described for the user
    // through strerror.
    const int error = safefile::writeFile(*chosen, m_plot->shownDataCsv().toUtf8());
    if (error != 0) {
        m_dialogs.message(QStringLiteral("Export Data"),
                          QStringLiteral("%1 could not be written: %2.")
                              .arg(QDir::toNativeSeparators(*chosen), QString::fromLocal8Bit(std::strerror(error))),
                          MsgIcon::Exclamation);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Written %1").arg(QDir::toNativeSeparators(*chosen)), 5000);
}

// hoveredValues is empty until the mouse has been over the plot, and then the user is told what to
// do.
void ViewerWindow::copyValues()
{
    const QString values = m_plot->hoveredValues();
    if (values.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Point at the plot first: the values under the mouse are copied."), 5000);
        return;
    }
    QApplication::clipboard()->setText(values);
    statusBar()->showMessage(QStringLiteral("Copied the values under the mouse"), 3000);
}

void ViewerWindow::chooseAxisLimits()
{
    if (page() != Page::Plot)
        return;
    AxisLimitsDialog dialog(*m_plot, this);
    if (m_dialogs.execForm(dialog) != QDialog::Accepted)
        return;
    m_plot->typeAxisLimits(dialog.limits());
}

void ViewerWindow::chooseColumns()
{
    if (page() != Page::Plot)
        return;
    ColumnsDialog dialog(*m_plot, this);
    if (m_dialogs.execForm(dialog) != QDialog::Accepted)
        return;
    m_plot->setColumns(dialog.xColumn(), dialog.choices());
}

// Renders the plot at exportSize, or copies the image as it stands. On the message page the image
// stays null and nothing is copied.
void ViewerWindow::copyToClipboard()
{
    const QSize size = exportSize();
    QImage image;
    if (page() == Page::Plot)
        image = renderImage([this](QCPPainter& p, const QSize& s) { m_plot->render(p, s); }, size);
    else if (page() == Page::Image)
        image = m_image->image();
    if (image.isNull())
        return;
    QApplication::clipboard()->setImage(image);
    statusBar()->showMessage(QStringLiteral("Copied to the clipboard"), 3000);
}

// The printer is set up and confirmed in the print dialog before the plot or image is painted onto
// it. On the message page nothing is printed after the dialog.
void ViewerWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_loaded.fileName);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!m_dialogs.printDialog(PrintRequest{QStringLiteral("Print Plot")}, printer))
        return;
    const QSize size = exportSize();
    if (page() == Page::Plot) {
        printPainting([this](QCPPainter& p, const QSize& s) { m_plot->render(p, s); }, size, printer);
    } else if (page() == Page::Image) {
        const QImage image = m_image->image();
        printPainting([&image](QCPPainter& p, const QSize& s) { paintImageFitted(p, image, s); }, size, printer);
    }
}

namespace {

// Label and pattern pairs separated by '|', with plot and image types first and all files last.
const QString PlotFilter = QStringLiteral(
    "Plot files (*.plt;*.gif;*.png;*.jpg;*.jpeg;*.bmp)|*.plt;*.gif;*.png;*.jpg;*.jpeg;*.bmp|All files (*.*)|*.*");

} // namespace

// Opens the chosen file's folder with that file shown.
void ViewerWindow::openFileDialog()
{
    const std::optional<QString> chosen =
        askForFile(int(FileDialogKind::Open), QStringLiteral("Open Plot File"), PlotFilter, QString());
    if (chosen)
        openFolder(QFileInfo(*chosen).absolutePath(), QFileInfo(*chosen).absoluteFilePath());
}

// A file that is already shown is ignored. Otherwise it joins the shown files and all are drawn
// together; with nothing shown, it is drawn alone.
void ViewerWindow::addToPlotDialog()
{
    const std::optional<QString> chosen =
        askForFile(int(FileDialogKind::Open), QStringLiteral("Add to Plot"), PlotFilter, QString());
    if (!chosen || m_shown.contains(QFileInfo(*chosen).absoluteFilePath()))
        return;
    showFiles(m_shown + QStringList{QFileInfo(*chosen).absoluteFilePath()});
}

// Uses QFileDialog directly and starts in the open folder, or in the home folder when none is
// open.
void ViewerWindow::openFolderDialog()
{
    const QString start = m_folder.isEmpty() ? QDir::homePath() : m_folder;
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Open Plot Folder"), start);
    if (!chosen.isEmpty())
        openFolder(QDir(chosen).absolutePath());
}

} // namespace kv::plots
