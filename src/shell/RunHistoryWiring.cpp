/*
 * Makes a run history owned by the main window, feeds it each run's start and end from the run
 * watch, and lists it in a Runs dock whose pane is built only on first show. The dock's toggle
 * goes into the Window menu just after the Output pane's item and is put back there each time the
 * menu opens.
 */
#include "shell/Wiring.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>

#include "runs/RunHistory.h"
#include "runs/RunWatch.h"
#include "runs/RunsPane.h"
#include "services/Context.h"
#include "shell/frmMain.h"

namespace kv {

void wireRunHistory(frmMain& main, Context& ctx)
{
    auto* history = new RunHistory(ctx, &main);
    history->setObjectName(QStringLiteral("runHistory"));
    // Without a run watch the history hears of no runs, but the dock and its toggle are still
    // made.
    if (RunWatch* watch = main.runWatch()) {
        QObject::connect(watch, &RunWatch::runStarted, history, &RunHistory::runStarted);
        QObject::connect(watch, &RunWatch::runEnded, history,
                         [history](const QString& codeFile, const RunEnd& end) {
                             // Everything after the last backslash; with none, lastIndexOf gives
                             // -1 and mid(0) keeps the whole text, e.g. "C:\User\Damped.kv" gives
                             // "Damped.kv".
                             const QString file = codeFile.mid(codeFile.lastIndexOf(QLatin1Char('\\')) + 1);
                             // The status bar's words, less the file's name it starts with.
                             QString result = RunWatch::endedText(file, end);
                             // E.g. "Damped.kv: " followed by the outcome keeps only the outcome,
                             // cutting the name's length plus two characters.
                             if (result.startsWith(file + QStringLiteral(": ")))
                                 result = result.mid(file.size() + 2);
                             // A crash is stored as exit code -1 instead of the process's own
                             // code.
                             history->runEnded(result, end.crashed ? -1 : end.exitCode, end.msecs);
                         });
    }

    // The pane is made when first shown, so a start without runs reads no folder.
    auto* dock = new QDockWidget(QStringLiteral("Runs"), &main);
    dock->setObjectName(QStringLiteral("dockRuns"));
    dock->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea | Qt::RightDockWidgetArea);
    main.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [dock, &ctx, history](bool visible) {
        // The widget test makes the pane once; later shows keep the same pane.
        if (visible && !dock->widget())
            dock->setWidget(new RunsPane(ctx, *history, dock));
    });
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("mnuWindowRuns"));
    toggle->setText(QStringLiteral("&Runs"));
    placeAfterOutputPane(main, toggle);
}

void placeAfterOutputPane(frmMain& main, QAction* toggle)
{
    // The Window menu is laid anew each time it opens: put the toggle back in its place.
    QMenu* window = main.menu(QStringLiteral("mnuWindow"));
    if (!window)
        return;
    // The toggle is the connection's context, so the connection goes when the toggle does.
    QObject::connect(window, &QMenu::aboutToShow, toggle, [window, toggle] {
        // Taken out first, so the search below sees the menu without it and the toggle is never
        // listed twice.
        window->removeAction(toggle);
        const QList<QAction*> actions = window->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            if (actions.at(i)->objectName() == QLatin1String("mnuWindowOutput")) {
                // With Output last, value(i + 1) is null and insertAction then appends the toggle
                // at the end.
                window->insertAction(actions.value(i + 1), toggle);
                return;
            }
        }
        // No Output item in the menu: the toggle goes last.
        window->addAction(toggle);
    });
}

} // namespace kv
