#include "ViewerWindow.h"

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
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Exporter.h"
#include "ImageView.h"
#include "PlotView.h"
#include "platform/FileSystem.h"

namespace kv::plots {

namespace {

constexpr int PathRole = Qt::UserRole + 1;

const char* const ControlsText =
    "Plots\n"
    "  Wheel: zoom in and out around the mouse.\n"
    "  Drag: move the plot.\n"
    "  Ctrl or Shift + drag, or drag with the right button: zoom to the rectangle.\n"
    "  Double-click or Home: show all points again.\n"
    "  Click a name in the legend: hide or show that curve.\n"
    "  The status bar shows the values under the mouse.\n\n"
    "Images\n"
    "  Wheel or Ctrl++ and Ctrl+-: zoom; Home: fit to the window; drag to move.";

} // namespace

ViewerWindow::ViewerWindow(const FileSystem& fs, QWidget* parent) : QMainWindow(parent), m_fs(fs)
{
    setWindowTitle(QStringLiteral("Plots"));
    resize(1100, 720);

    m_list = new QTreeWidget;
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Plot file"), QStringLiteral("Modified")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    m_plot = new PlotView;
    m_image = new ImageView;
    m_message = new QLabel;
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setMargin(24);
    m_pages = new QStackedWidget;
    m_pages->addWidget(m_plot);
    m_pages->addWidget(m_image);
    m_pages->addWidget(m_message);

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

    m_info = new QLabel;
    statusBar()->addPermanentWidget(m_info);

    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { refreshList(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, PathRole).toString() != m_currentFile)
            showFile(item->data(0, PathRole).toString());
    });
    connect(m_plot, &PlotView::valuesUnderMouse, this, [this](const QString& text) { statusBar()->showMessage(text); });
    connect(m_image, &ImageView::scaleChanged, this,
            [this](double scale) { m_info->setText(QStringLiteral("%1%").arg(qRound(scale * 100))); });

    buildMenus();
    showMessage(QStringLiteral("No plot file or folder was given.\nOpen one from the File menu."));
}

ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open File..."), QKeySequence::Open, this, &ViewerWindow::openFileDialog);
    file->addAction(QStringLiteral("Open &Folder..."), this, &ViewerWindow::openFolderDialog);
    file->addSeparator();
    m_outputActions.append(file->addAction(QStringLiteral("Export as P&NG..."), this, [this] { chooseExport(QStringLiteral("png")); }));
    m_outputActions.append(file->addAction(QStringLiteral("Export as &SVG..."), this, [this] { chooseExport(QStringLiteral("svg")); }));
    m_outputActions.append(file->addAction(QStringLiteral("Export as P&DF..."), this, [this] { chooseExport(QStringLiteral("pdf")); }));
    m_outputActions.append(file->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, &ViewerWindow::copyToClipboard));
    m_outputActions.append(file->addAction(QStringLiteral("&Print..."), QKeySequence::Print, this, &ViewerWindow::print));
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    m_outputActions.append(view->addAction(QStringLiteral("&Reset View"), QKeySequence(Qt::Key_Home), this, [this] {
        if (page() == Page::Plot)
            m_plot->resetView();
        else
            m_image->fitToWindow();
    }));
    m_imageActions.append(view->addAction(QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, this, [this] { m_image->zoomBy(1.25); }));
    m_imageActions.append(view->addAction(QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, this, [this] { m_image->zoomBy(0.8); }));
    view->addSeparator();
    m_logX = view->addAction(QStringLiteral("Logarithmic &X Axis"), this,
                             [this](bool on) { m_plot->setLogarithmic(Qt::Horizontal, on); });
    m_logY = view->addAction(QStringLiteral("Logarithmic &Y Axis"), this,
                             [this](bool on) { m_plot->setLogarithmic(Qt::Vertical, on); });
    for (QAction* a : {m_logX, m_logY}) {
        a->setCheckable(true);
        m_plotActions.append(a);
    }
    m_curveMenu = view->addMenu(QStringLiteral("&Curves"));
    m_plotActions.append(m_curveMenu->menuAction());
    view->addSeparator();
    QAction* listAction = view->addAction(QStringLiteral("Folder &List"), this, [this](bool on) { m_list->setVisible(on); });
    listAction->setCheckable(true);
    listAction->setChecked(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Controls"), this, [this] {
        QMessageBox::information(this, QStringLiteral("Plots"), QString::fromLatin1(ControlsText));
    });

    connect(m_plot, &PlotView::curveVisibilityChanged, this, [this](int curve, bool visible) {
        const auto actions = m_curveMenu->actions();
        if (curve < actions.size())
            actions.at(curve)->setChecked(visible);
    });
    updateActions();
}

bool ViewerWindow::openArgument(const QString& argument)
{
    const Target target = resolveTarget(m_fs, argument);
    switch (target.kind) {
    case Target::Missing: {
        // The folder it names, when that is there, is listed to choose from.
        const qsizetype cut = argument.lastIndexOf(QRegularExpression(QStringLiteral(R"([\\/])")));
        const Target folder = cut > 0 ? resolveTarget(m_fs, argument.left(cut + 1)) : Target{};
        if (folder.kind == Target::Folder) {
            openFolder(folder.hostPath);
        } else {
            m_list->clear();
            m_folder.clear();
            m_runsFolder.clear();
        }
        showMessage(target.message);
        setWindowTitle(QStringLiteral("Plots"));
        return false;
    }
    case Target::Folder:
        openFolder(target.hostPath);
        return true;
    case Target::File:
        openFolder(QFileInfo(target.hostPath).absolutePath(), target.hostPath);
        return true;
    }
    return false;
}

void ViewerWindow::openFolder(const QString& hostFolder, const QString& selectHostFile)
{
    if (!m_folder.isEmpty())
        m_watcher->removePath(m_folder);
    if (!m_runsFolder.isEmpty())
        m_watcher->removePath(m_runsFolder);
    m_folder = hostFolder;
    m_watcher->addPath(m_folder);
    // Old plots are the answers and what the user's own runs left; a run's new plot comes first.
    m_runsFolder = runsFolderBeside(hostFolder);
    if (!m_runsFolder.isEmpty())
        m_watcher->addPath(m_runsFolder);
    m_currentFile.clear();
    refreshList();
    if (!selectHostFile.isEmpty()) {
        // A file is shown even when it is not a plot file by name: the user asked for it.
        showFile(selectHostFile);
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            if (m_list->topLevelItem(i)->data(0, PathRole).toString() == selectHostFile) {
                QSignalBlocker block(m_list);
                m_list->setCurrentItem(m_list->topLevelItem(i));
            }
        }
    } else if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
    } else {
        showMessage(QStringLiteral("The folder %1 holds no plot files (.plt, .gif, .png, .jpg, .bmp).")
                        .arg(QDir::toNativeSeparators(m_fs.toDos(hostFolder))));
        setWindowTitle(QStringLiteral("%1 - Plots").arg(QDir(hostFolder).dirName()));
    }
}

void ViewerWindow::refreshList()
{
    if (m_folder.isEmpty())
        return;
    QSignalBlocker block(m_list);
    m_list->clear();
    const QLocale locale;
    QTreeWidgetItem* current = nullptr;
    for (const PlotEntry& entry : listPlotFilesWithRuns(m_folder, m_runsFolder)) {
        auto* item = new QTreeWidgetItem(m_list, {entry.name, locale.toString(entry.modified, QLocale::ShortFormat)});
        item->setData(0, PathRole, entry.hostPath);
        if (entry.hostPath == m_currentFile)
            current = item;
    }
    if (current)
        m_list->setCurrentItem(current);
}

QStringList ViewerWindow::listedFiles() const
{
    QStringList names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        names.append(m_list->topLevelItem(i)->text(0));
    return names;
}

void ViewerWindow::showFile(const QString& hostFile)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_currentFile = hostFile;
    m_loaded = loadPlotFile(hostFile);
    setWindowTitle(QStringLiteral("%1 - Plots").arg(m_loaded.fileName));
    statusBar()->clearMessage();
    m_info->clear();
    switch (m_loaded.kind) {
    case LoadedFile::Table: {
        m_logX->setChecked(false);
        m_logY->setChecked(false);
        m_plot->setLogarithmic(Qt::Horizontal, false);
        m_plot->setLogarithmic(Qt::Vertical, false);
        m_plot->setTable(std::move(m_loaded.table), m_loaded.title);
        m_pages->setCurrentWidget(m_plot);
        QString info = QStringLiteral("%1 points").arg(QLocale().toString(m_plot->table().rowCount()));
        const qsizetype columns = qsizetype(m_plot->table().columns.size()) - 1;
        if (columns > m_plot->curveCount())
            info += QStringLiteral(", the first %1 of %2 curves").arg(m_plot->curveCount()).arg(columns);
        m_info->setText(info);
        break;
    }
    case LoadedFile::Image:
        m_pages->setCurrentWidget(m_image);
        m_image->setImage(m_loaded.image);
        break;
    case LoadedFile::Message:
        m_pages->setCurrentWidget(m_message);
        m_message->setText(m_loaded.message);
        break;
    }
    if (m_loaded.problemCount > 0) {
        QString text = QStringLiteral("%1 line(s) of %2 could not be read and are left out:\n")
                           .arg(m_loaded.problemCount)
                           .arg(m_loaded.fileName);
        text += m_loaded.problems.mid(0, 5).join(QLatin1Char('\n'));
        if (m_loaded.problemCount > 5)
            text += QStringLiteral("\n...");
        m_problems->setText(text);
        m_problems->setToolTip(m_loaded.problems.join(QLatin1Char('\n')));
        m_problems->show();
    } else {
        m_problems->hide();
    }
    rebuildCurveMenu();
    updateActions();
    QApplication::restoreOverrideCursor();
}

void ViewerWindow::showMessage(const QString& text)
{
    m_currentFile.clear();
    m_loaded = LoadedFile{};
    m_loaded.message = text;
    m_message->setText(text);
    m_pages->setCurrentWidget(m_message);
    m_problems->hide();
    rebuildCurveMenu();
    updateActions();
}

void ViewerWindow::rebuildCurveMenu()
{
    m_curveMenu->clear();
    if (page() != Page::Plot)
        return;
    for (int c = 0; c < m_plot->curveCount(); ++c) {
        QAction* a = m_curveMenu->addAction(m_plot->curveName(c), this, [this, c](bool on) { m_plot->setCurveVisible(c, on); });
        a->setCheckable(true);
        a->setChecked(m_plot->isCurveVisible(c));
    }
}

void ViewerWindow::updateActions()
{
    const Page p = page();
    for (QAction* a : m_plotActions)
        a->setEnabled(p == Page::Plot);
    for (QAction* a : m_imageActions)
        a->setEnabled(p == Page::Image);
    for (QAction* a : m_outputActions)
        a->setEnabled(p != Page::Message);
}

ViewerWindow::Page ViewerWindow::page() const
{
    if (m_pages->currentWidget() == m_plot)
        return Page::Plot;
    if (m_pages->currentWidget() == m_image)
        return Page::Image;
    return Page::Message;
}

QString ViewerWindow::messageText() const
{
    return page() == Page::Message ? m_message->text() : QString();
}

QString ViewerWindow::problemsText() const
{
    return m_problems->isHidden() ? QString() : m_problems->text();
}

QSize ViewerWindow::exportSize() const
{
    if (page() == Page::Image)
        return m_image->image().size();
    const QSize shown = m_plot->size();
    return shown.width() >= 200 && shown.height() >= 150 ? shown : QSize(800, 600);
}

QString ViewerWindow::exportTo(const QString& hostFile, const QSize& size) const
{
    switch (page()) {
    case Page::Plot:
        return exportPainting([this](QCPPainter& p, const QSize& s) { m_plot->render(p, s); }, size, hostFile,
                              m_plot->title());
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

void ViewerWindow::chooseExport(const QString& extension)
{
    const QString base = QFileInfo(m_currentFile).completeBaseName();
    const QString suggested = QDir(QFileInfo(m_currentFile).absolutePath()).filePath(base + QLatin1Char('.') + extension);
    const QString filter = QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension);
    QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Export Plot"), suggested, filter);
    if (chosen.isEmpty())
        return;
    if (!exportFormatFor(chosen))
        chosen += QLatin1Char('.') + extension;
    const QString error = exportTo(chosen, exportSize());
    if (!error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Export Plot"), error);
    else
        statusBar()->showMessage(QStringLiteral("Written %1").arg(QDir::toNativeSeparators(chosen)), 5000);
}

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

void ViewerWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_loaded.fileName);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QSize size = exportSize();
    if (page() == Page::Plot) {
        printPainting([this](QCPPainter& p, const QSize& s) { m_plot->render(p, s); }, size, printer);
    } else if (page() == Page::Image) {
        const QImage image = m_image->image();
        printPainting([&image](QCPPainter& p, const QSize& s) { paintImageFitted(p, image, s); }, size, printer);
    }
}

void ViewerWindow::openFileDialog()
{
    const QString start = m_folder.isEmpty() ? QDir::homePath() : m_folder;
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Plot File"), start,
        QStringLiteral("Plot files (*.plt *.PLT *.gif *.GIF *.png *.PNG *.jpg *.JPG *.jpeg *.bmp *.BMP);;All files (*)"));
    if (!chosen.isEmpty())
        openFolder(QFileInfo(chosen).absolutePath(), QFileInfo(chosen).absoluteFilePath());
}

void ViewerWindow::openFolderDialog()
{
    const QString start = m_folder.isEmpty() ? QDir::homePath() : m_folder;
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Open Plot Folder"), start);
    if (!chosen.isEmpty())
        openFolder(QDir(chosen).absolutePath());
}

} // namespace kv::plots
