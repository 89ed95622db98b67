// A second start-up floor: what the toolkit alone needs to show an editor window like
// KV-Win's first one, with none of KV-Win's own work (no settings, no registry, no file
// read, no colouring). The menus carry the same captions, the toolbar the same theme
// icons, and the document the same three lines in the same font, at the same sizes.
//
//   editor_window            the whole window
//   editor_window bars       menus, toolbar and status bar, no editor control
//   editor_window editor     the editor control in its document window, no bars
//   editor_window file PATH  the whole window, its document holding that file (Windows-1252),
//                            wrapped, at the size of KV-Win's maximised document
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>

#include <initializer_list>

namespace {

struct Menu
{
    const char* caption;
    std::initializer_list<const char*> items; // nullptr: a separator
};

void addBars(QMainWindow& window)
{
    const std::initializer_list<Menu> menus = {
        {"&File",
         {"&New", "&Open", "&Close", "&Delete ...", nullptr, "&Save", "Save &As...", nullptr, "&Print ...",
          "Printer Set&up...", nullptr, "E&xit"}},
        {"&Edit", {"&Undo", nullptr, "Cu&t", "&Copy", "&Paste", nullptr, "&Find...", "Find &Next"}},
        {"&Korvane",
         {"View Old Plots ...", "View &Last Output ...", "Run a &Demo ...", nullptr, "Submit file for &Run",
          "Submit with Data file", "eMail file for &Batch Run", nullptr, "Submit &From A: Drive",
          "Output &To A: Drive"}},
        {"&Web Links",
         {"Parameter 'Tweaking' Textbook Website", "Support Calculus Problem-Solving", nullptr,
          "Remote Batch Job 'Cards' - Algebra", "Remote Batch Job 'Cards' - ODEs"}},
        {"&Window", {"&Cascade", "Tile &Horizontal", "Tile &Vertical"}},
        {"&Help", {"Search Demo &Codes ...", "&Manual ...", nullptr, "&E-mail Support ...", nullptr, "&About ..."}},
    };
    for (const Menu& m : menus) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(m.caption));
        for (const char* item : m.items) {
            if (item)
                menu->addAction(QString::fromUtf8(item));
            else
                menu->addSeparator();
        }
    }
    QToolBar* bar = window.addToolBar(QStringLiteral("tbToolBar"));
    bar->setMovable(false);
    for (const char* name :
         {"document-new", "document-open", "document-save", "document-print", "edit-undo", "edit-cut", "edit-copy",
          "edit-paste", "edit-find", "system-run", "x-office-spreadsheet", "help-browser", "accessories-text-editor"})
        bar->addAction(QIcon::fromTheme(QString::fromUtf8(name)), QString::fromUtf8(name));
    window.statusBar()->showMessage(QStringLiteral("Ln 1, Col 1"));
}

void addEditor(QMdiArea& area, const QString& path)
{
    auto* editor = new QsciScintilla;
    editor->setFont(QFont(QStringLiteral("Courier"), 12));
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(0, QStringLiteral("00000"));
    editor->setUtf8(true);
    QString title = QStringLiteral("small.kv");
    if (path.isEmpty()) {
        editor->setText(
            QStringLiteral("   Find a, b In model By Corvend To minimise (err**2)\r\n   a = 1\r\n   b = 2\r\n"));
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            editor->setText(QString::fromLatin1(file.readAll()));
        editor->setWrapMode(QsciScintilla::WrapWord);
        title = QFileInfo(path).fileName();
    }
    QMdiSubWindow* child = area.addSubWindow(editor);
    child->setWindowTitle(title);
    if (path.isEmpty())
        child->setGeometry(0, 0, 767, 433);
    else
        child->showMaximized();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // KV-Win's own choice outside a desktop session, so both look up the same icons.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Calculus-level Software Editor"));
    if (part != QLatin1String("editor"))
        addBars(window);
    auto* area = new QMdiArea;
    window.setCentralWidget(area);
    if (part != QLatin1String("bars"))
        addEditor(*area, part == QLatin1String("file") && argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    window.resize(833, 633);
    window.show();
    return app.exec();
}
