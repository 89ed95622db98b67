#pragma once

#include <QMainWindow>
#include <QPointer>

#include "PlotFiles.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTreeWidget;

namespace kv {
class FileSystem;
}

namespace kv::plots {

class ImageView;
class PlotView;

// The viewer's window: a folder's plot files, newest first, beside the selected one.
class ViewerWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum class Page { Plot, Image, Message };

    explicit ViewerWindow(const FileSystem& fs, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Shows what a command-line path names. False when it names nothing usable
    // (the window then says why).
    bool openArgument(const QString& argument);
    // A host folder or file.
    void openFolder(const QString& hostFolder, const QString& selectHostFile = {});

    Page page() const;
    QString messageText() const;
    QString problemsText() const;
    QString currentFile() const { return m_currentFile; }
    QStringList listedFiles() const;
    PlotView* plotView() const { return m_plot; }
    ImageView* imageView() const { return m_image; }

    // The current plot or image as a file (PNG, SVG or PDF by its extension); the error or empty.
    QString exportTo(const QString& hostFile, const QSize& size) const;
    QSize exportSize() const;

private:
    void buildMenus();
    void showFile(const QString& hostFile);
    void showMessage(const QString& text);
    void refreshList();
    void updateActions();
    void rebuildCurveMenu();
    void chooseExport(const QString& extension);
    void copyToClipboard();
    void print();
    void openFileDialog();
    void openFolderDialog();

    const FileSystem& m_fs;
    QString m_folder;
    QString m_runsFolder; // the user's run plots, listed beside the answers
    QString m_currentFile;
    LoadedFile m_loaded;

    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_problems = nullptr;
    QStackedWidget* m_pages = nullptr;
    PlotView* m_plot = nullptr;
    ImageView* m_image = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_info = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;

    QList<QAction*> m_plotActions;   // only for a plot
    QList<QAction*> m_outputActions; // for a plot or an image
    QList<QAction*> m_imageActions;  // for an image
    QAction* m_logX = nullptr;
    QAction* m_logY = nullptr;
    QMenu* m_curveMenu = nullptr;
};

} // namespace kv::plots
