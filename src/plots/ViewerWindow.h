#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include "PlotFiles.h"
#include "PlotView.h"

class QAction;
class QActionGroup;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace kv {
class DialogService;
class FileSystem;
}

namespace kv::plots {

class ImageView;

// The viewer's window: a folder's plot files, newest first, beside the selected one (or the
// selected ones, overlaid in one plot).
class ViewerWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum class Page { Plot, Image, Message };

    ViewerWindow(const FileSystem& fs, DialogService& dialogs, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Shows what a command-line path names. False when it names nothing usable
    // (the window then says why).
    bool openArgument(const QString& argument);
    // Several plot files in one plot, each curve named by its file or run. False when none
    // of them can be plotted.
    bool openOverlay(const QStringList& arguments);
    // A host folder or file.
    void openFolder(const QString& hostFolder, const QString& selectHostFile = {});
    // Host files: one is shown, several are overlaid.
    void showFiles(const QStringList& hostFiles, PlotView::KeepView keep = PlotView::KeepView::No);
    // Reads the shown files again, keeping the view when their columns are the same.
    void reload();

    Page page() const;
    QString messageText() const;
    QString problemsText() const;
    // The status bar's notes: what could not be drawn, and the file's size in points.
    QString noteText() const;
    QString infoText() const;
    QString currentFile() const { return m_shown.value(0); }
    QStringList shownFiles() const { return m_shown; }
    QStringList listedFiles() const;
    PlotView* plotView() const { return m_plot; }
    ImageView* imageView() const { return m_image; }

    // The current plot or image as a file (PNG, SVG or PDF by its extension); the error or empty.
    QString exportTo(const QString& hostFile, const QSize& size, double scale = 1.0) const;
    QSize exportSize() const;

    // File > Export Data as CSV: the shown curves' values in view, to a file the user names.
    void exportData();
    // File > Copy Values: the values last shown under the mouse, as tab-separated text.
    void copyValues();
    void chooseAxisLimits();
    void chooseColumns();

private:
    struct Stamp
    {
        qint64 size = -1;
        QDateTime modified;
        QDateTime changed;
        bool operator==(const Stamp&) const = default;
    };

    void buildMenus();
    void showMessage(const QString& text);
    void refreshList();
    void selectListed(const QStringList& hostFiles);
    void updateActions();
    void rebuildCurveMenu();
    void updateNotes();
    void watchShown();
    void checkForChanges();
    void chooseExport(const QString& extension);
    void copyToClipboard();
    void print();
    void openFileDialog();
    void openFolderDialog();
    void addToPlotDialog();
    std::optional<QString> askForFile(int kind, const QString& title, const QString& filter, const QString& name);
    static Stamp stampOf(const QString& hostFile);

    const FileSystem& m_fs;
    DialogService& m_dialogs;
    QString m_folder;
    QString m_runsFolder; // the user's run plots, listed beside the answers
    QStringList m_shown;  // the files shown, as host paths
    QList<Stamp> m_stamps;
    LoadedFile m_loaded;  // the first shown file
    QString m_problemsShown;

    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_problems = nullptr;
    QStackedWidget* m_pages = nullptr;
    PlotView* m_plot = nullptr;
    ImageView* m_image = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_info = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QFileSystemWatcher* m_fileWatcher = nullptr;
    QTimer* m_changeTimer = nullptr;

    QList<QAction*> m_plotActions;   // only for a plot
    QList<QAction*> m_outputActions; // for a plot or an image
    QList<QAction*> m_zoomActions;   // for a plot or an image
    QAction* m_logX = nullptr;
    QAction* m_logY = nullptr;
    QAction* m_back = nullptr;
    QMenu* m_curveMenu = nullptr;
    QActionGroup* m_legendGroup = nullptr;
};

} // namespace kv::plots
