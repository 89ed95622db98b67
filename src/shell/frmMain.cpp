#include "shell/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QIcon>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demos/DemoCatalogue.h"
#include "demos/frmDemo.h"
#include "documents/EditCommands.h"
#include "documents/FileCommands.h"
#include "documents/Printing.h"
#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/InstallPaths.h"
#include "services/RecentFiles.h"
#include "services/RegistryApi.h"
#include "shell/Wiring.h"
#include "shell/frmAbout.h"

namespace kv {

namespace {

struct MenuItem
{
    const char* name;    // empty: a separator
    const char* caption;
};

struct MenuDef
{
    const char* name;
    const char* caption;
    QList<MenuItem> items;
};

// Every command of the main window, in menu order.
const QList<MenuDef>& menuTree()
{
    static const QList<MenuDef> tree = {
        {"mnuFile", "&File",
         {{"mnuFileNew", "&New"},
          {"mnuFileOpen", "&Open"},
          {"mnuFileClose", "&Close"},
          {"mnuFileDelete", "&Delete ..."},
          {"", ""},
          {"mnuFileSave", "&Save"},
          {"mnuFileSaveAs", "Save &As..."},
          {"", ""},
          {"mnuFilePrint", "&Print ..."},
          {"mnuFilePrinterSetup", "Printer Set&up..."},
          {"", ""},
          {"mnuFileExit", "E&xit"}}},
        {"mnuEdit", "&Edit",
         {{"mnuEditUndo", "&Undo"},
          {"mnuEditRedo", "&Redo"},
          {"", ""},
          {"mnuEditCut", "Cu&t"},
          {"mnuEditCopy", "&Copy"},
          {"mnuEditPaste", "&Paste"},
          {"mnuEditSelectAll", "Select &All"},
          {"", ""},
          {"mnuEditFind", "&Find..."},
          {"mnuEditFindNext", "Find &Next"},
          {"mnuEditReplace", "R&eplace..."},
          {"mnuEditGoToLine", "&Go to Line..."}}},
        {"mnuKV", "&Korvane",
         {{"mnuKV_Plots", "View Old Plots ..."},
          {"mnuKV_Output", "View &Last Output ..."},
          {"mnuKV_Demo", "Run a &Demo ..."},
          {"", ""},
          {"mnuKV_Submit", "Submit file for &Run"},
          {"mnuKV_Data", "Submit with Data file"},
          {"mnuKV_Sweep", "S&weep ..."},
          {"mnuKV_eMail", "eMail file for &Batch Run"},
          {"mnuKV_Run", "Save and R&un"},
          {"mnuKV_Stop", "&Stop Run"},
          {"", ""},
          {"mnuKV_SubmitFromA", "Submit &From A: Drive"},
          {"mnuKV_OutputToA", "Output &To A: Drive"}}},
        {"mnuWeb", "&Web Links",
         {{"mnuWebLink3", "Parameter 'Tweaking' Textbook Website"},
          {"mnuWebLink4", "Support Calculus Problem-Solving"},
          {"", ""},
          {"mnuWebLink", "Remote Batch Job 'Cards' - Algebra"},
          {"mnuWebLink2", "Remote Batch Job 'Cards' - ODEs"}}},
        {"mnuWindow", "&Window",
         {{"mnuWindowCascade", "&Cascade"},
          {"mnuWindowTileHorizontal", "Tile &Horizontal"},
          {"mnuWindowTileVertical", "Tile &Vertical"}}},
        {"mnuHelp", "&Help",
         {{"mnuHelpSearch", "Search Demo &Codes ..."},
          {"mnuHelpManual", "&Manual ..."},
          {"", ""},
          {"mnuHelpEmail", "&E-mail Support ..."},
          {"", ""},
          {"mnuHelpAbout", "&About ..."}}},
    };
    return tree;
}

struct ToolButton
{
    const char* key;
    const char* tooltip;
    const char* command;
    const char* themeIcon;
    QStyle::StandardPixmap fallback;
};

// tbToolBar in bar order; a click runs the first row whose key matches.
const QList<ToolButton>& toolButtons()
{
    static const QList<ToolButton> buttons = {
        {"New", "New", "mnuFileNew", "document-new", QStyle::SP_FileIcon},
        {"Open", "Open", "mnuFileOpen", "document-open", QStyle::SP_DialogOpenButton},
        {"Save", "Save", "mnuFileSave", "document-save", QStyle::SP_DialogSaveButton},
        {"Print", "Print", "mnuFilePrint", "document-print", QStyle::SP_FileDialogDetailedView},
        {"Undo", "Undo", "mnuEditUndo", "edit-undo", QStyle::SP_ArrowBack},
        {"Cut", "Cut", "mnuEditCut", "edit-cut", QStyle::SP_TrashIcon},
        {"Copy", "Copy", "mnuEditCopy", "edit-copy", QStyle::SP_FileLinkIcon},
        {"Paste", "Paste", "mnuEditPaste", "edit-paste", QStyle::SP_DirLinkIcon},
        {"Find", "Find", "mnuEditFind", "edit-find", QStyle::SP_FileDialogContentsView},
        {"Submit", "Submit for Execution", "mnuKV_Submit", "system-run", QStyle::SP_MediaPlay},
        {"Data", "Submit with Data file", "mnuKV_Data", "x-office-spreadsheet", QStyle::SP_MediaSeekForward},
        {"Demo", "Run a Demo", "mnuKV_Demo", "help-browser", QStyle::SP_DirHomeIcon},
        {"Output", "View Last Output", "mnuKV_Output", "accessories-text-editor", QStyle::SP_FileDialogInfoView},
        {"Run", "Save and Run (F5)", "mnuKV_Run", "media-playback-start", QStyle::SP_MediaPlay},
        {"Stop", "Stop Run (Shift+F5)", "mnuKV_Stop", "process-stop", QStyle::SP_BrowserStop},
    };
    return buttons;
}

struct MenuShortcut
{
    const char* item;
    const char* keys;
};

// The keys today's editors use, shown beside the menu items they run.
const QList<MenuShortcut>& menuShortcuts()
{
    static const QList<MenuShortcut> shortcuts = {
        {"mnuFileNew", "Ctrl+N"},  {"mnuFileOpen", "Ctrl+O"}, {"mnuFileSave", "Ctrl+S"},
        {"mnuFilePrint", "Ctrl+P"}, {"mnuEditUndo", "Ctrl+Z"}, {"mnuEditCut", "Ctrl+X"},
        {"mnuEditCopy", "Ctrl+C"}, {"mnuEditPaste", "Ctrl+V"}, {"mnuEditFind", "Ctrl+F"},
        {"mnuEditFindNext", "F3"}, {"mnuKV_Run", "F5"}, {"mnuKV_Stop", "Shift+F5"},
        {"mnuEditRedo", "Ctrl+Y|Ctrl+Shift+Z"}, {"mnuEditSelectAll", "Ctrl+A"}, {"mnuEditReplace", "Ctrl+H"},
        {"mnuEditGoToLine", "Ctrl+G"},
        {"mnuKV_Data", "Ctrl+F5"},
    };
    return shortcuts;
}

const QString SettingsApp = QStringLiteral("KV-Win");
const QString SettingsSection = QStringLiteral("Settings");
const QString FeaturedDemoCaption = QStringLiteral("Curvefit example using 3 Lorentzians");

} // namespace

frmMain::frmMain(Context& ctx, std::function<void()> endProgram, QWidget* parent)
    : QMainWindow(parent),
      m_ctx(ctx),
      m_endProgram(std::move(endProgram)),
      m_mdiArea(new QMdiArea(this)),
      m_files(std::make_unique<FileCommands>(ctx, *m_mdiArea)),
      m_edits(std::make_unique<EditCommands>(ctx, *m_files))
{
    if (!m_endProgram)
        m_endProgram = [] { std::exit(EXIT_FAILURE); };

    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Calculus-level Software Editor"));
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_mdiArea);
    statusBar();

    createMenus();
    createToolBar();
    // "&Web Links" and "&Window" share Alt+W; the menu bar's ambiguous access key opens the
    // first and, pressed again, moves to the second, so the captions stay as they are.
    createShortcuts();

    m_ctx.main = this;
    wireFileCommands();
    wireShellCommands();
    wireEditCommands();
    wireRunCommands(*this, m_ctx);
    wireDemoCommands(*this, m_ctx);
    wireSweepCommands(*this, m_ctx);
    wireMailHelpCommands(*this, m_ctx);
    setUpAids();
    wireRunHistory(*this, m_ctx);
    wireLanguageSupport(*this, m_ctx);
}

frmMain::~frmMain()
{
    // The children outlive this part of the window: they must not call back into it.
    m_mdiArea->disconnect(this);
    if (m_outputDock)
        m_outputDock->disconnect(this);
    for (const auto& c : std::as_const(m_documentConnections))
        disconnect(c);
    if (m_ctx.main == this)
        m_ctx.main = nullptr;
}

void frmMain::createMenus()
{
    for (const MenuDef& def : menuTree()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(def.caption));
        menu->setObjectName(QString::fromUtf8(def.name));
        m_menus.insert(menu->objectName(), menu);
        for (const MenuItem& item : def.items) {
            if (!*item.name) {
                menu->addSeparator();
                continue;
            }
            const QString name = QString::fromUtf8(item.name);
            QAction* act = menu->addAction(QString::fromUtf8(item.caption));
            act->setObjectName(name);
            connect(act, &QAction::triggered, this, [this, name] { runCommand(name); });
            m_actions.insert(name, act);
        }
    }
    connect(m_menus.value(QStringLiteral("mnuFile")), &QMenu::aboutToShow, this, &frmMain::mnuFile_Click);
    connect(m_menus.value(QStringLiteral("mnuEdit")), &QMenu::aboutToShow, this, &frmMain::mnuEdit_Click);
}

void frmMain::createToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("tbToolBar"));
    m_toolBar->setObjectName(QStringLiteral("tbToolBar"));
    m_toolBar->setMovable(false);
    for (const ToolButton& button : toolButtons()) {
        const QString key = QString::fromUtf8(button.key);
        // The style's icon only where the theme has none: building one decodes images.
        const QString themeIcon = QString::fromUtf8(button.themeIcon);
        const QIcon icon = QIcon::hasThemeIcon(themeIcon) ? QIcon::fromTheme(themeIcon)
                                                          : style()->standardIcon(button.fallback);
        // Its own action, not the menu item's: buttons stay enabled whatever the menus show.
        QAction* act = m_toolBar->addAction(icon, key);
        act->setObjectName(key);
        act->setToolTip(QString::fromUtf8(button.tooltip));
        connect(act, &QAction::triggered, this, [this, key] { toolbarButtonClick(key); });
        m_toolbarActions.insert(key, act);
    }
}

void frmMain::wireFileCommands()
{
    setCommand(QStringLiteral("mnuFileNew"), [this] { m_files->mnuFileNew_Click(); });
    setCommand(QStringLiteral("mnuFileOpen"), [this] { m_files->mnuFileOpen_Click(); });
    setCommand(QStringLiteral("mnuFileClose"), [this] { m_files->mnuFileClose_Click(); });
    setCommand(QStringLiteral("mnuFileDelete"), [this] { m_files->mnuFileDelete_Click(); });
    setCommand(QStringLiteral("mnuFileSave"), [this] { m_files->mnuFileSave_Click(); });
    setCommand(QStringLiteral("mnuFileSaveAs"), [this] { m_files->mnuFileSaveAs_Click(); });
    setCommand(QStringLiteral("mnuFileExit"), [this] { mnuFileExit_Click(); });
    auto* printing = new PrintCommands(m_ctx, *m_files, this);
    setCommand(QStringLiteral("mnuFilePrint"), [printing] { printing->mnuFilePrint_Click(); });
    setCommand(QStringLiteral("mnuFilePrinterSetup"), [printing] { printing->mnuFilePrinterSetup_Click(); });
}

void frmMain::wireShellCommands()
{
    setCommand(QStringLiteral("mnuWindowCascade"), [this] { mnuWindowCascade_Click(); });
    setCommand(QStringLiteral("mnuWindowTileHorizontal"), [this] { mnuWindowTileHorizontal_Click(); });
    setCommand(QStringLiteral("mnuWindowTileVertical"), [this] { mnuWindowTileVertical_Click(); });
    setCommand(QStringLiteral("mnuHelpAbout"), [this] { mnuHelpAbout_Click(); });
    // mnuWebLink and mnuWebLink2 have no command: choosing them does nothing.
}

namespace {

// Before a key reaches the shortcuts, the menus of the window it was typed in decide their
// items' enabled state, as when they open: the menus decide only then, and a disabled item
// ignores its key. The item is the key's only owner, so the key is never ambiguous (a
// second owner beside it left the key dead while the menu bar had the focus).
class MenuKeyRefresh : public QObject
{
public:
    MenuKeyRefresh(frmMain& main, QList<QKeySequence> keys) : QObject(&main), m_main(main), m_keys(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &m_main)
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        if (m_keys.contains(pressed)) {
            m_main.mnuFile_Click();
            m_main.mnuEdit_Click();
        }
        return false;
    }

private:
    frmMain& m_main;
    QList<QKeySequence> m_keys;
};

} // namespace

void frmMain::createShortcuts()
{
    QList<QKeySequence> all;
    for (const MenuShortcut& shortcut : menuShortcuts()) {
        QList<QKeySequence> keys;
        for (const QString& k : QString::fromLatin1(shortcut.keys).split(QLatin1Char('|')))
            keys << QKeySequence(k);
        action(QString::fromUtf8(shortcut.item))->setShortcuts(keys);
        all += keys;
    }
    qApp->installEventFilter(new MenuKeyRefresh(*this, all));
}

void frmMain::mnuHelpAbout_Click()
{
    if (!m_about)
        m_about = new frmAbout(this);
    m_ctx.dialogs.execForm(*m_about);
}

void frmMain::wireEditCommands()
{
    setCommand(QStringLiteral("mnuEditUndo"), [this] { m_edits->mnuEditUndo_Click(); });
    setCommand(QStringLiteral("mnuEditCut"), [this] { m_edits->mnuEditCut_Click(); });
    setCommand(QStringLiteral("mnuEditCopy"), [this] { m_edits->mnuEditCopy_Click(); });
    setCommand(QStringLiteral("mnuEditPaste"), [this] { m_edits->mnuEditPaste_Click(); });
    setCommand(QStringLiteral("mnuEditFind"), [this] { m_edits->mnuEditFind_Click(); });
    setCommand(QStringLiteral("mnuEditFindNext"), [this] { m_edits->mnuEditFindNext_Click(); });
    setCommand(QStringLiteral("mnuEditRedo"), [this] { m_edits->mnuEditRedo_Click(); });
    setCommand(QStringLiteral("mnuEditSelectAll"), [this] { m_edits->mnuEditSelectAll_Click(); });
    setCommand(QStringLiteral("mnuEditReplace"), [this] { m_edits->mnuEditReplace_Click(); });
    setCommand(QStringLiteral("mnuEditGoToLine"), [this] { m_edits->mnuEditGoToLine_Click(); });
}

QAction* frmMain::action(const QString& itemName) const
{
    return m_actions.value(itemName);
}

QMenu* frmMain::menu(const QString& menuName) const
{
    return m_menus.value(menuName);
}

QAction* frmMain::toolbarAction(const QString& key) const
{
    return m_toolbarActions.value(key);
}

void frmMain::setCommand(const QString& itemName, std::function<void()> handler)
{
    m_handlers.insert(itemName, std::move(handler));
}

void frmMain::runCommand(const QString& itemName)
{
    // A copy: the handler may replace itself while it runs.
    const std::function<void()> handler = m_handlers.value(itemName);
    if (!handler)
        return;
    // No error may reach the event loop; commands report their own.
    try {
        handler();
    } catch (const RuntimeError&) {
    }
}

void frmMain::toolbarButtonClick(const QString& key)
{
    for (const ToolButton& button : toolButtons()) {
        if (key == QLatin1String(button.key)) {
            runCommand(QString::fromUtf8(button.command));
            return;
        }
    }
}

void frmMain::mnuFile_Click()
{
    const short type = ChildFormType();
    const bool child = type > 0;
    for (const char* name : {"mnuFileClose", "mnuFileSave", "mnuFileSaveAs", "mnuFilePrint"})
        action(QString::fromUtf8(name))->setEnabled(child);
    if (child) {
        CodeDocument* doc = activeDocument();
        if (!doc->CanSave())
            action(QStringLiteral("mnuFileSave"))->setEnabled(false);
        if (!doc->CanPrint())
            action(QStringLiteral("mnuFilePrint"))->setEnabled(false);
    }
}

void frmMain::mnuEdit_Click()
{
    const short type = ChildFormType();
    const bool child = type > 0;
    for (const char* name : {"mnuEditCopy", "mnuEditCut", "mnuEditPaste"})
        action(QString::fromUtf8(name))->setEnabled(child);
    // The additions work on a code document, and only there.
    const bool code = type == 1;
    for (const char* name : {"mnuEditRedo", "mnuEditSelectAll", "mnuEditReplace", "mnuEditGoToLine"})
        action(QString::fromUtf8(name))->setEnabled(code);
    if (child) {
        CodeDocument* doc = activeDocument();
        if (!doc->CanCopy())
            action(QStringLiteral("mnuEditCopy"))->setEnabled(false);
        if (!doc->CanCut())
            action(QStringLiteral("mnuEditCut"))->setEnabled(false);
        if (!doc->CanPaste())
            action(QStringLiteral("mnuEditPaste"))->setEnabled(false);
    }
}

void frmMain::mnuWindowCascade_Click()
{
    m_mdiArea->cascadeSubWindows();
}

void frmMain::mnuWindowTileHorizontal_Click()
{
    tileSubWindows(Qt::Vertical);
}

void frmMain::mnuWindowTileVertical_Click()
{
    tileSubWindows(Qt::Horizontal);
}

void frmMain::tileSubWindows(Qt::Orientation stacking)
{
    // Tile Horizontal stacks full-width bands from the top; Tile Vertical puts
    // full-height columns side by side.
    const QList<QMdiSubWindow*> children = m_mdiArea->subWindowList();
    if (children.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        children[i]->showNormal();
        if (stacking == Qt::Vertical)
            children[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
        else
            children[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
    }
}

short frmMain::ChildFormType() const
{
    return m_files->ChildFormType();
}

CodeDocument* frmMain::activeDocument() const
{
    return m_files->activeDocument();
}

CodeDocument* frmMain::mnuFileNew_Click()
{
    return m_files->mnuFileNew_Click();
}

void frmMain::mnuFileSave_Click()
{
    m_files->mnuFileSave_Click();
}

void frmMain::mnuFileSaveAs_Click()
{
    m_files->mnuFileSaveAs_Click();
}

bool frmMain::Start_Path()
{
    const QString programDir = m_ctx.system.programDirectory();
    const std::optional<InstallPaths> paths =
        computeInstallPaths(programDir, m_ctx.system.environment(QStringLiteral("bnk-KV")));
    if (!paths) {
        const QString name = QStringLiteral("KV-Win");
        m_ctx.dialogs.message(
            QStringLiteral("In 'Start_Path' routine ... Exiting!"),
            QStringLiteral("Missing ") + name + QStringLiteral("'s base directory, \\BK-Tools; ")
                + QStringLiteral("Can't proceed without it.") + QStringLiteral("\r\n")
                + QStringLiteral("Did you re-boot since installing ") + name + QStringLiteral("?")
                + QStringLiteral("\r\n") + QStringLiteral("Please re-boot or re-install ") + name
                + QStringLiteral(" AND re-boot."),
            MsgIcon::Critical);
        m_endProgram();
        return false;
    }
    m_ctx.state.paths = *paths;
    return true;
}

int frmMain::twipsToPixelsX(double twips) const
{
    return qRound(twips * logicalDpiX() / 1440.0);
}

int frmMain::twipsToPixelsY(double twips) const
{
    return qRound(twips * logicalDpiY() / 1440.0);
}

void frmMain::restorePlacement()
{
    // Single-precision twips, as stored; an unreadable value falls back to its default.
    auto read = [this](const char* key, float fallback) {
        bool ok = false;
        const float value = m_ctx.settings
                                .get(SettingsApp, SettingsSection, QString::fromUtf8(key),
                                     QString::number(fallback))
                                .trimmed()
                                .toFloat(&ok);
        return ok ? value : fallback;
    };
    constexpr double DefaultWidth = 12500;
    constexpr double DefaultHeight = 9500;
    const double left = read("MainLeft", 1000);
    const double top = read("MainTop", 1000);
    const double width = read("MainWidth", DefaultWidth);
    const double height = read("MainHeight", DefaultHeight);

    // A stored value that is no number or lies far off (edited by hand, or written by a
    // broken exit) is brought onto the screen: the window is never placed where the user
    // cannot reach it, nor larger than the screen (the program's own default size stays).
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableVirtualGeometry() : QRect(0, 0, 800, 600);
    const double tx = 1440.0 / logicalDpiX();
    const double ty = 1440.0 / logicalDpiY();
    const auto within = [](double value, double fallback, double low, double high) {
        return std::isfinite(value) ? std::clamp(value, low, std::max(low, high)) : fallback;
    };
    const double w = within(width, DefaultWidth, tx, std::max(area.width() * tx, DefaultWidth));
    const double h = within(height, DefaultHeight, ty, std::max(area.height() * ty, DefaultHeight));
    // At least a strip of the window, its title bar among it, stays on the screen.
    const double l = within(left, 1000, area.left() * tx, (area.left() + area.width() - 100) * tx);
    const double t = within(top, 1000, area.top() * ty, (area.top() + area.height() - 50) * ty);
    setPlacementTwips(l, t, w, h);
}

QRectF frmMain::placementTwips() const
{
    const QRect outer = frameGeometry();
    // Pixels are coarser than twips: a value the window still shows as it was placed is
    // given back as it was asked for, so an unmoved window stores what it was restored from.
    const bool placed = m_outerPlacement.isValid();
    auto twips = [placed](int pixels, int placedPixels, double placedTwips, int dpi) {
        return placed && pixels == placedPixels ? placedTwips : pixels * 1440.0 / dpi;
    };
    const QRectF& t = m_placedTwips;
    return {twips(outer.x(), twipsToPixelsX(t.x()), t.x(), logicalDpiX()),
            twips(outer.y(), twipsToPixelsY(t.y()), t.y(), logicalDpiY()),
            twips(outer.width(), qMax(1, twipsToPixelsX(t.width())), t.width(), logicalDpiX()),
            twips(outer.height(), qMax(1, twipsToPixelsY(t.height())), t.height(), logicalDpiY())};
}

void frmMain::setPlacementTwips(double left, double top, double width, double height)
{
    // A window's position is its frame's; its size is asked for the frame as well, so
    // the stored values come back unchanged.
    m_placedTwips = QRectF(left, top, width, height);
    m_outerPlacement = QRect(twipsToPixelsX(left), twipsToPixelsY(top), qMax(1, twipsToPixelsX(width)),
                             qMax(1, twipsToPixelsY(height)));
    applyOuterPlacement();
}

void frmMain::applyOuterPlacement()
{
    if (!m_outerPlacement.isValid()
        || windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QSize frame = frameGeometry().size() - size();
    move(m_outerPlacement.topLeft());
    resize(qMax(1, m_outerPlacement.width() - frame.width()), qMax(1, m_outerPlacement.height() - frame.height()));
}

void frmMain::Form_Load()
{
    // The recent list learns of the first file at once; its write waits for the window to
    // be on screen (a write waits for the disk).
    m_recent->holdSaves();
    QTimer::singleShot(0, this, [this] { m_recent->releaseSaves(); });
    restorePlacement();
    m_ctx.state.CodeFileName = QStringLiteral("ok");
    m_exitConfirmed = false;

    const QString userDir = m_ctx.system.programDirectory() + QStringLiteral("\\user");
    m_files->setDefaultDialogDir(userDir);
    if (ChildFormType() != 1)
        m_files->mnuFileNew_Click();

    if (!Start_Path())
        return;
    StartUp();
    enableCompilerCommands();
    probeMailAccount();
    restoreLayout();
}

void frmMain::StartUp()
{
    AppState& state = m_ctx.state;
    const InstallPaths& paths = state.paths;

    if (!mdlCommonFiles::FileExists(m_ctx, paths.SettingsFile)) {
        m_ctx.dialogs.message(
            QStringLiteral("See e-mail option under Korvane menu."),
            QStringLiteral("For the present, this is -free- and allows one to e-mail their \r\n"
                           "problems to us for compiling & execution. Their results \r\n"
                           "will be e-mailed back to them.\r\n"
                           "\r\n"
                           "Enjoy solving math problems with Korvane.  Please \r\n"
                           "share your successes and this tool with others."),
            MsgIcon::Exclamation);
    }

    try {
        if (!mdlCommonFiles::dirExists(m_ctx, paths.UserDir))
            m_ctx.fs.makeDirectory(paths.UserDir);
        m_ctx.fs.setCurrentDrive(paths.ProgramDir.at(0).toUpper());
        m_ctx.fs.changeDirectory(paths.UserDir);
    } catch (const RuntimeError& e) {
        // Without a user folder the program still edits; say why runs will miss it.
        mdlCommonFiles::ShowUnexpectedError(m_ctx, QStringLiteral("StartUp"), e.number(), e.description());
    }

    mdlRegistryAPI::FetchCurrentFile(m_ctx);

    bool loaded = false;
    const QString remembered = state.CodeFileDir + QStringLiteral("\\") + state.CodeFileName;
    // A name the host allows but no DOS name may hold (wildcards included: in a folder
    // they fail the lookup) is a file that cannot be opened: it must not make every later start fail.
    const bool dosName = std::none_of(remembered.begin(), remembered.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('|') || c == QLatin1Char('<')
               || c == QLatin1Char('>') || c == QLatin1Char('*') || c == QLatin1Char('?');
    });
    if (!state.CodeFileName.isEmpty() && dosName && mdlCommonFiles::FileExists(m_ctx, remembered)) {
        if (CodeDocument* doc = activeDocument()) {
            try {
                doc->LoadFile(remembered);
                loaded = true;
            } catch (const RuntimeError& e) {
                showLoadError(m_ctx, remembered, e);
            }
        }
    }

    if (!loaded) {
        m_files->setDefaultDialogDir(paths.DemoDir);
        if (frmDocument* empty = m_files->activeDocument(); empty && empty->IsEmpty())
            FileCommands::closeDocument(*empty);
        frmDocument* doc = m_files->mnuFileNew_Click();
        const QString demo = paths.DemoDir + QStringLiteral("\\") + FeaturedDemo + QStringLiteral(".kv");
        try {
            doc->LoadFile(demo);
            doc->setFilename(FeaturedDemoCaption);
            // Its caption is a description: a save goes to the user folder under the demo's name.
            doc->setSaveProposal(paths.UserDir, FeaturedDemo + QStringLiteral(".kv"));
        } catch (const RuntimeError& e) {
            showLoadError(m_ctx, demo, e);
        }
    }

    if (QMdiSubWindow* child = m_mdiArea->currentSubWindow())
        child->setGeometry(0, 0, twipsToPixelsX(11500), twipsToPixelsY(6500));

    const QString marker = paths.ProgramDir + QStringLiteral("\\DOSstart.tmp");
    try {
        if (m_ctx.fs.exists(marker))
            m_ctx.fs.removeFile(marker);
    } catch (const RuntimeError&) {
        // A marker that cannot go is recreated by the next run anyway.
    }
}

void frmMain::enableCompilerCommands()
{
    const InstallPaths& paths = m_ctx.state.paths;
    const bool installed = !paths.ToolsBaseDir.isEmpty() && !paths.SolverEnv.isEmpty();
    for (const char* name : {"mnuKV_Submit", "mnuKV_Data", "mnuKV_SubmitFromA", "mnuKV_OutputToA", "mnuKV_Run"})
        action(QString::fromUtf8(name))->setEnabled(installed);
    toolbarAction(QStringLiteral("Submit"))->setVisible(installed);
    toolbarAction(QStringLiteral("Data"))->setVisible(installed);
    toolbarAction(QStringLiteral("Run"))->setVisible(installed);
    toolbarAction(QStringLiteral("Stop"))->setVisible(installed);
}

void frmMain::probeMailAccount()
{
    const QString accounts = QStringLiteral("Software\\microsoft\\internet account manager");
    try {
        QString account = mdlRegistryAPI::ReadValue(m_ctx, RootKey::CurrentUser, accounts,
                                                    QStringLiteral("Default Mail Account"), 1, QString())
                              .toString();
        if (account.isEmpty())
            account = QStringLiteral("00000001");
        if (!mdlRegistryAPI::KeyExists(m_ctx, RootKey::CurrentUser,
                                       accounts + QStringLiteral("\\accounts\\") + account))
            return;
        if (mdlRegistryAPI::KeyExists(m_ctx, RootKey::CurrentUser, mdlRegistryAPI::ProgramKey))
            return;
        mdlRegistryAPI::CreateKey(m_ctx, RootKey::CurrentUser, mdlRegistryAPI::ProgramKey);
    } catch (const RuntimeError&) {
    }
}

void frmMain::showMainWindow()
{
    // Qt picks a child by its own order when the window comes back: keep the document the user
    // had active, or the newest one opened while hidden (Edit Demo, View Answer).
    QPointer<QMdiSubWindow> wanted;
    if (m_hiddenByProgram) {
        wanted = m_activeWhenHidden;
        for (QMdiSubWindow* child : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
            if (!m_childrenWhenHidden.contains(child))
                wanted = child;
        }
    }
    m_hiddenByProgram = false;
    m_activeWhenHidden.clear();
    m_childrenWhenHidden.clear();
    show();
    raise();
    activateWindow();
    if (wanted && m_mdiArea->activeSubWindow() != wanted)
        m_mdiArea->setActiveSubWindow(wanted);
    // Showing asks for more layout passes (the document area's scroll bars come with its
    // size); done now, before the window is first drawn, it is drawn once and as it stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void frmMain::hideMainWindow()
{
    if (isVisible()) {
        m_hiddenByProgram = true;
        m_activeWhenHidden = m_mdiArea->activeSubWindow();
        m_childrenWhenHidden = m_mdiArea->subWindowList();
    }
    hide();
}

void frmMain::showStatus(const QString& message)
{
    statusBar()->showMessage(message);
}

void frmMain::openDemoWindow()
{
    runCommand(QStringLiteral("mnuKV_Demo"));
}

bool frmMain::confirmExit()
{
    AppState& state = m_ctx.state;
    const QString settingsFile = m_ctx.system.programDirectory() + QStringLiteral("\\KV-Win.ini");
    // A program folder that would not take the file must not keep the user from leaving.
    if (!mdlCommonFiles::FileExists(m_ctx, settingsFile) && !state.SettingsFileRefused) {
        openDemoWindow();
        return false;
    }
    if (state.CodeFileDir.endsWith(QLatin1Char('\\')))
        state.CodeFileDir.chop(1);
    try {
        QString dir = state.CodeFileDir;
        const QString name = loadableFileName(state.CodeFileName, dir);
        mdlRegistryAPI::StoreCurrentFile(m_ctx, name, dir);
    } catch (const RuntimeError&) {
        // Remembering the file is a convenience; the user still gets to leave.
    }
    m_exitConfirmed = true;
    return true;
}

QString frmMain::loadableFileName(const QString& name, QString& dir) const
{
    // A run leaves the short base name it handed the launcher ("damped" for
    // C:\...\User\Damped.kv); the next start must find the file, so its own name is kept.
    if (name.isEmpty())
        return name;
    const QString path = dir + QLatin1Char('\\') + name;
    QString file;
    for (const QString& candidate : {path, path + QStringLiteral(".kv")}) {
        if (m_ctx.fs.exists(candidate) && !m_ctx.fs.isDirectory(candidate)) {
            file = candidate;
            break;
        }
    }
    if (file.isEmpty() || (file == path && !path.contains(QLatin1Char('~'))))
        return name;
    try {
        QString longDir;
        const QString longName = mdlCommonFiles::SplitPath(m_ctx, m_ctx.fs.toDos(m_ctx.fs.toHost(file)), longDir);
        dir = longDir;
        return longName;
    } catch (const RuntimeError&) {
        return name;
    }
}

void frmMain::mnuFileExit_Click()
{
    if (!confirmExit())
        return;
    // The unload closes every other window, the demo window among them.
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The close box runs File Exit first; a close from code does not.
    if (event->spontaneous())
        confirmExit();
    // Taken while the documents are still there, for the next start.
    const QMdiSubWindow* front = m_mdiArea->currentSubWindow();
    m_documentsMaximized = front && front->isMaximized();
    // Each document asks first; a Cancel stops the whole shutdown with every window open.
    if (!m_files->closeAllDocuments()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload()
{
    if (!m_exitConfirmed)
        return;
    if (!(windowState() & Qt::WindowMinimized)) {
        const QRectF placement = placementTwips();
        auto store = [this](const char* key, double twips) {
            m_ctx.settings.save(SettingsApp, SettingsSection, QString::fromUtf8(key),
                                QString::number(static_cast<float>(twips), 'g', 7));
        };
        storeLayout();
        try {
            store("MainLeft", placement.x());
            store("MainTop", placement.y());
            store("MainWidth", placement.width());
            store("MainHeight", placement.height());
        } catch (const RuntimeError&) {
        }
    }
    try {
        // The plot viewer's hand-over is cleared, but no maker key is made for it.
        if (mdlRegistryAPI::KeyExists(m_ctx, RootKey::CurrentUser, mdlRegistryAPI::MakerKey))
            mdlRegistryAPI::WriteValue(m_ctx, RootKey::CurrentUser, mdlRegistryAPI::MakerKey,
                                       QStringLiteral("fileIn"), 1, QString());
    } catch (const RuntimeError&) {
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isWindow() || window->windowType() == Qt::Popup
            || window->windowType() == Qt::ToolTip)
            continue;
        window->close();
    }
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_framePending && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The frame is known once the window is on screen: the placement asked for before
    // (position and size of the frame) is then met exactly.
    if (watched == windowHandle() && event->type() == QEvent::Expose && m_framePending && windowHandle()->isExposed()) {
        m_framePending = false;
        windowHandle()->removeEventFilter(this);
        if (frameGeometry().size() != size() || frameGeometry().topLeft() != m_outerPlacement.topLeft())
            applyOuterPlacement();
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::Form_Resize()
{
    if (m_inResizeRule || m_ctx.state.CodeFileName.isEmpty())
        return;
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    m_inResizeRule = true;
    const QSize wanted(twipsToPixelsX(7500), twipsToPixelsY(6500));
    const QPoint at(twipsToPixelsX(1000), twipsToPixelsY(1000));
    if (frameGeometry().size() != wanted || pos() != at)
        setPlacementTwips(1000, 1000, 7500, 6500);
    m_inResizeRule = false;
}

} // namespace kv
