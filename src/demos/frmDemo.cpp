/*
 * Builds and runs the demo browser window: eight tabs, each with introductory text beside a demo
 * list, above four action buttons and a run-state line and output box that start hidden. The
 * constructor builds the controls, lets the DemoBrowser build, fills the lists from the demo
 * catalogue and only then wires the signals, so filling triggers no handlers. Row selection goes
 * through ListView_ItemClick to the browser, whose answer enables or disables Edit and View
 * Answer. Header clicks update the browser's stored sort state for that tab and resort the list.
 * DemoBrowserHost creates the window on demand, hides the main window while it shows, and passes
 * run status and output through to it.
 */
#include "demos/frmDemo.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "demos/DemoCatalogue.h"
#include "demos/DemoLists.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

namespace {

// Introductory texts of each tab, in tab index order; an empty entry stands for the
// line naming the starter demos.
const QList<QStringList>& introTexts()
{
    // Eight entries, one per tab, matching listNames and the eight tabs buildControls makes; tab 0
    // has three paragraphs, the middle one empty.
    static const QList<QStringList> texts = {
        {QStringLiteral("See the Korvane (KV) manual for general questions. These files listed on this page are demo programs showing simple code structures to give users code to edit.  Modify ones equations, parameters names && values and initial conditions in order to get you up and running."),
         QString(),
         QStringLiteral("The -Find- statement is key to KV.  A Find statement calls a routine until its objective function (see the -To- phase) is satisfied. There are several solvers  to choose from; all are in a library (you just reference a solver by name ... no code necessary)!")},
        {QStringLiteral("Initial-Value-Problem (IVP) demo files are listed to the right.  Each file demonstrates how to integrate some Partial or Ordinary Differential Equations (PDEs or ODEs) in just a few lines of code.  IVPs must have a set of Initial Conditions where as Boundary-Value-Problems (BVPs)  find their Initial Conditions.")},
        {QStringLiteral("Boundary-Value-Problem (IVP) demo files are listed to the right.  Each file demonstrates how to find their Initial Conditions while integrating some Partial or Ordinary Differential Equations (PDEs or ODEs) in just a few lines of code.  Most demos require less than 100 lines of code.")},
        {QStringLiteral("Inverse Problems (IPs) are problems where the user knowns the target but not how to get their.  For example, an airplane crashes at point XYZ but how the plane got to this position is NOT known.  Create a math model in order to simulate the airplane flying and set the objective to hit the XYZ point.  Now you have a IP problem that KV can solve.")},
        {QStringLiteral("These Partial Differential Equation (PDE) example files listed on this page are demo programs showing simple code structures to give users code to edit.  Modify one's equations, parameters names && values and initial conditions in order to get you up and running quickly.")},
        {QStringLiteral("Statistic problems can be helped by KV when one remembers the total derivative definition; i.e. dF = sum over i ( partial( F, x_i ) * dx_i ).  KV calculates the partial exactly thus improving ones estimate of dF, total variance.")},
        {QStringLiteral("Solvers are built-in numerical methods for solving various types of math problems.  Most solvers can be nested; i.e. one solver can execute a routine where another solver becomes activated.  This allows one to simulate several R&&D projects, manufacturing processes, and distribution ALL in one run.")},
        {QStringLiteral("These template files are for you to modify in order that you save time in developing your KV soultions to your math problems.  Use Windows Explore and NotePad to edit these files.")},
    };
    return texts;
}

const char* const listNames[] = {"ListViewAlg", "ListViewIVP", "ListViewBVP", "ListViewIP",
                                 "ListViewPDE", "ListViewStat", "ListViewSolv", "ListViewTemp"};

QString starterDemosLine()
{
    // Both file names come from the catalogue's starter demo functions, so the line follows any
    // change to them.
    return QStringLiteral("Starter demos: %1.kv for plots and %2.kv for colours.").arg(plotStarterDemo(), colourStarterDemo());
}

QLabel* introLabel(const QString& text, const QString& name, QWidget* parent)
{
    // The texts double their ampersands; a label without a buddy shows them literally.
    auto* label = new QLabel(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The actions object is handed a callback that only hides this window, so it can take the browser
// out of sight without destroying it.
frmDemo::frmDemo(Context& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_browser(ctx),
      m_actions(ctx, m_browser, [this] { hide(); })
{
    setObjectName(QStringLiteral("frmDemo"));
    setWindowTitle(QStringLiteral("Edit or View KV Demos"));
    buildControls();

    m_browser.build();
    // Set once here, from the browser's state right after build; row clicks later refresh only
    // Edit and View Answer.
    m_cmdRunDemo->setEnabled(m_browser.submitEnabled());
    // The returned states are stored in the browser, and ListView_ColumnClick later edits them in
    // place; only the Templates entry starts out sorted.
    m_browser.sorts() = demolists::addCatalogue(m_lists, demoCatalogue());
    // Only the shown tab's list can be reached.
    for (int i = 0; i < m_lists.size(); ++i)
        m_lists[i]->setEnabled(i == m_tabs->currentIndex());
    for (QTreeWidget* list : std::as_const(m_lists))
        demolists::tipCutCells(*list);

    // Wired after the build, so filling the lists refreshes nothing.
    for (int i = 0; i < m_lists.size(); ++i) {
        QTreeWidget* list = m_lists[i];
        // A click on the row that is already current changes nothing in currentItemChanged, so
        // itemClicked is wired as well to refresh the browser.
        connect(list, &QTreeWidget::itemClicked, this, [this, i] { ListView_ItemClick(i); });
        connect(list, &QTreeWidget::currentItemChanged, this, [this, i](QTreeWidgetItem* current) {
            // A null current item, as when a list loses all its rows, selects nothing.
            if (current)
                ListView_ItemClick(i);
        });
        // Header sections are 0-based while sortByColumn takes 1-based columns: a click on
        // "Description" (section 1) arrives as column 2.
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [this, i](int section) { ListView_ColumnClick(i, section + 1); });
        // The first click of a double-click already took the row; the rest is Edit Demo,
        // which stays out of reach while it is disabled (the row's file is missing).
        connect(list, &QTreeWidget::itemDoubleClicked, m_cmdEditDemo, &QPushButton::click);
    }
    // Switching tabs moves focus and selection to the new tab's list.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { ODE_tabs_Click(); });
    connect(m_cmdRunDemo, &QPushButton::clicked, this, [this] { m_actions.cmdRunDemo_Click(); });
    connect(m_cmdEditDemo, &QPushButton::clicked, this, [this] { m_actions.cmdEditDemo_Click(); });
    connect(m_cmdViewAnswer, &QPushButton::clicked, this, [this] { m_actions.cmdViewAnswer_Click(); });
    connect(m_cmdCancelDemo, &QPushButton::clicked, this, [this] { m_actions.cmdCancelDemo_Click(); });
}

void frmDemo::buildControls()
{
    auto* lblTitle = new QLabel(QStringLiteral("Korvane\u2122  Demos"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setTextFormat(Qt::PlainText);
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setAlignment(Qt::AlignCenter);

    auto* lblSelect = new QLabel(
        QStringLiteral("Select a demo file and submit it for a run or editing on your mainframe computer."), this);
    lblSelect->setObjectName(QStringLiteral("lblSelect"));
    lblSelect->setTextFormat(Qt::PlainText);
    lblSelect->setAlignment(Qt::AlignCenter);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("ODE_tabs"));
    const QList<CatalogueTab>& catalogue = demoCatalogue();
    // Eight tabs, one per entry of introTexts and listNames; a catalogue with fewer tabs leaves
    // the extra captions empty.
    for (int tab = 0; tab < 8; ++tab) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QStringLiteral("tab%1").arg(tab));
        auto* texts = new QVBoxLayout;
        int n = 0;
        for (const QString& text : introTexts()[tab]) {
            // Names run from 1 in each tab: tab 0's three texts become lblIntro0_1, lblIntro0_2
            // and lblIntro0_3.
            const QString name = QStringLiteral("lblIntro%1_%2").arg(tab).arg(++n);
            // The empty entry is where the starter demos line goes.
            texts->addWidget(introLabel(text.isEmpty() ? starterDemosLine() : text, name, page));
        }
        texts->addStretch(1);

        auto* list = new QTreeWidget(page);
        list->setObjectName(QString::fromLatin1(listNames[tab]));
        demolists::setUpColumns(*list);
        m_lists.append(list);

        auto* row = new QHBoxLayout(page);
        row->addLayout(texts, 2);
        // Stretch 2 to 5: the list takes five sevenths of any spare width, which
        // fitListsToTheirCells counts on.
        row->addWidget(list, 5);
        m_tabs->addTab(page, tab < catalogue.size() ? catalogue[tab].caption : QString());
    }

    auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        // Enter presses the button that has the focus; none is the window's default.
        button->setAutoDefault(true);
        return button;
    };
    // The ampersands mark mnemonic letters: Alt+U, Alt+E and Alt+C press these buttons; View
    // Answer has none.
    m_cmdRunDemo = makeButton("cmdRunDemo", QStringLiteral("S&ubmit Demo"));
    m_cmdEditDemo = makeButton("cmdEditDemo", QStringLiteral("&Edit Demo"));
    m_cmdViewAnswer = makeButton("cmdViewAnswer", QStringLiteral("View Answer"));
    m_cmdCancelDemo = makeButton("cmdCancelDemo", QStringLiteral("&Cancel"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_cmdRunDemo, m_cmdEditDemo, m_cmdViewAnswer, m_cmdCancelDemo}) {
        buttons->addStretch(1);
        buttons->addWidget(button, 2);
    }
    buttons->addStretch(1);

    m_lblRunState = new QLabel(this);
    m_lblRunState->setObjectName(QStringLiteral("lblRunState"));
    m_lblRunState->setTextFormat(Qt::PlainText);
    m_lblRunState->hide();
    m_txtRunOutput = new QPlainTextEdit(this);
    m_txtRunOutput->setObjectName(QStringLiteral("txtRunOutput"));
    m_txtRunOutput->setReadOnly(true);
    m_txtRunOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtRunOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The output box grows to at most ten lines of its fixed-width font.
    m_txtRunOutput->setMaximumHeight(m_txtRunOutput->fontMetrics().lineSpacing() * 10);
    m_txtRunOutput->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblSelect);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_lblRunState);
    layout->addWidget(m_txtRunOutput);

    const int dpi = logicalDpiX();
    // Wide enough for all eight tab captions at once.
    resize(15000 * dpi / 1440, 8640 * dpi / 1440);
}

void frmDemo::refreshButtons()
{
    // The browser decides the enabled states from the row it has selected.
    const DemoBrowser::Buttons buttons = m_browser.refreshButtons();
    m_cmdEditDemo->setEnabled(buttons.editEnabled);
    m_cmdViewAnswer->setEnabled(buttons.viewEnabled);
}

void frmDemo::ListView_ItemClick(int tab)
{
    // QList::value gives nullptr for an index outside the list, so a tab of -1 (no tab shown)
    // selects nothing.
    QTreeWidgetItem* item = m_lists.value(tab) ? m_lists[tab]->currentItem() : nullptr;
    if (!item)
        return;
    // The browser is told only the file name in column 0.
    m_browser.selectRow(item->text(0));
    refreshButtons();
}

void frmDemo::ListView_ColumnClick(int tab, int column)
{
    if (tab < 0 || tab >= m_lists.size())
        return;
    // A reference into the browser's stored states, so the next click toggles from this result:
    // clicking column 2 twice goes ascending, then descending.
    ListSort& sort = m_browser.sorts()[tab];
    sort = sortByColumn(sort, column);
    applySort(*m_lists[tab], sort);
}

void frmDemo::ODE_tabs_Click()
{
    focusShownTab();
    takeTabSelection();
}

void frmDemo::focusShownTab()
{
    // Qt hides the other tabs' pages instead of parking them off-screen, so go by tab.
    const int shown = m_tabs->currentIndex();
    for (int i = 0; i < m_lists.size(); ++i)
        m_lists[i]->setEnabled(i == shown);
    if (shown >= 0 && shown < m_lists.size())
        m_lists[shown]->setFocus();
}

void frmDemo::takeTabSelection()
{
    // Passes the shown list's current row to the browser, as a click on it would.
    ListView_ItemClick(m_tabs->currentIndex());
}

void frmDemo::closeEvent(QCloseEvent* event)
{
    // The close box of the shown window acts like Cancel. The program's shutdown closes
    // the browser only while it is hidden (the main window is shown then): nothing extra.
    if (isVisible())
        m_actions.cmdCancelDemo_Click();
    // Accepted in both cases, so the close always goes ahead.
    event->accept();
}

void frmDemo::showRunState(const QString& text)
{
    m_lblRunState->setText(text);
    // An empty text hides the label again, which gives its room back to the layout.
    m_lblRunState->setVisible(!text.isEmpty());
}

void frmDemo::showRunOutput(const QString& text)
{
    m_txtRunOutput->setPlainText(text);
    m_txtRunOutput->setVisible(!text.isEmpty());
}

void frmDemo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // std::exchange returns the old flag, so only the first show fits the lists; later shows keep
    // whatever size the user gave the window.
    if (!std::exchange(m_fitted, true))
        fitListsToTheirCells();
}

void frmDemo::fitListsToTheirCells()
{
    // With no screen the rectangle is invalid and the width is not capped.
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    // A few rounds: the word-wrapped texts beside the lists take their share too.
    for (int round = 0; round < 3; ++round) {
        // Sizes must be current before the shown list's width is measured, which matters again
        // after each resize.
        layout()->activate();
        // Only the shown list has a settled width, but it sets the room for all eight since they
        // share the same layout.
        QTreeWidget* shown = m_lists.value(m_tabs->currentIndex());
        if (!shown)
            return;
        // Room is kept for a vertical scroll bar, which a longer list may need.
        const int room = shown->width() - 2 * shown->frameWidth() - shown->verticalScrollBar()->sizeHint().width();
        int needed = 0;
        for (QTreeWidget* list : std::as_const(m_lists))
            needed = std::max(needed, demolists::wholeCellsWidth(*list));
        if (needed <= room)
            return;
        // The lists take five sevenths of any width the window gains.
        int wanted = width() + ((needed - room) * 7 + 4) / 5;
        if (screenArea.isValid())
            wanted = std::min(wanted, screenArea.width());
        // Once the screen cap stops any growth, further rounds would change nothing.
        if (wanted <= width())
            return;
        resize(wanted, height());
    }
}

void frmDemo::keyPressEvent(QKeyEvent* event)
{
    // Escape is Cancel wherever the focus is: no control of the window takes it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through the button's clicked signal, so Escape takes the same path as pressing
        // Cancel.
        m_cmdCancelDemo->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

DemoBrowserHost::DemoBrowserHost(Context& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

DemoBrowserHost::~DemoBrowserHost()
{
    // Deleting a null pointer does nothing, so this also covers a host whose window was never
    // opened.
    delete m_window.data();
}

void DemoBrowserHost::showRunState(const QString& text)
{
    // Run updates that arrive while no window exists are dropped.
    if (m_window)
        m_window->showRunState(text);
}

void DemoBrowserHost::showRunOutput(const QString& text)
{
    if (m_window)
        m_window->showRunOutput(text);
}

void DemoBrowserHost::Open()
{
    if (m_ctx.main)
        m_ctx.main->hideMainWindow();
    if (!m_window) {
        // No parent, so it is a window of its own; with WA_DeleteOnClose a close destroys it and
        // the next Open builds a fresh one.
        m_window = new frmDemo(m_ctx);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Found by the object name buildControls gives the tab widget, so that name must stay
    // "ODE_tabs".
    m_window->findChild<QTabWidget*>(QStringLiteral("ODE_tabs"))->setFocus();
}

} // namespace kv
