#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "demos/DemoActions.h"
#include "demos/DemoBrowser.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace kv {

struct Context;

// The demo browser window: eight tabs of demo lists and four buttons. Top-level and
// modeless; the main window is hidden while it is shown.
class frmDemo : public QWidget
{
    Q_OBJECT

public:
    // Builds the window (paths, settings marker, catalogue); it is not shown yet.
    explicit frmDemo(Context& ctx, QWidget* parent = nullptr);

    DemoBrowser& browser() { return m_browser; }
    DemoActions& actions() { return m_actions; }

    // The list on each tab, in tab index order.
    const QList<QTreeWidget*>& lists() const { return m_lists; }

    // Row click on the list of tab: takes its selected row and refreshes the buttons.
    void ListView_ItemClick(int tab);
    // Column header click (1-based column) on the list of tab.
    void ListView_ColumnClick(int tab, int column);
    void ODE_tabs_Click();

    // A run's state in the window's own status line: the main window, where it is shown
    // otherwise, is hidden while this one is up.
    void showRunState(const QString& text);
    // The output of a run that ended, below the buttons.
    void showRunOutput(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_fitted = false;
    void buildControls();
    // Widens the window, up to the screen, until every list shows its cells whole in the
    // machine's font; a font that fits keeps the window's own default size.
    void fitListsToTheirCells();
    void refreshButtons();
    void focusShownTab();
    void takeTabSelection();

    DemoBrowser m_browser;
    DemoActions m_actions;
    QTabWidget* m_tabs = nullptr;
    QList<QTreeWidget*> m_lists;
    QPushButton* m_cmdRunDemo = nullptr;
    QPushButton* m_cmdEditDemo = nullptr;
    QPushButton* m_cmdViewAnswer = nullptr;
    QPushButton* m_cmdCancelDemo = nullptr;
    QLabel* m_lblRunState = nullptr;
    QPlainTextEdit* m_txtRunOutput = nullptr;
};

// Owns the browser window for as long as the main window lives: builds it on first Open,
// forgets it when its close box destroyed it.
class DemoBrowserHost : public QObject
{
    Q_OBJECT

public:
    explicit DemoBrowserHost(Context& ctx, QObject* parent = nullptr);
    ~DemoBrowserHost() override;

    // "Run a &Demo ...": main window hidden, browser shown (built when needed), focus on the tabs.
    void Open();

    // The window while it exists, shown or hidden.
    frmDemo* window() const { return m_window.data(); }

    // Passed on to the window while it exists (see frmDemo).
    void showRunState(const QString& text);
    void showRunOutput(const QString& text);

private:
    Context& m_ctx;
    QPointer<frmDemo> m_window;
};

} // namespace kv
