#include "demos/DemoActions.h"

#include "demos/DemoBrowser.h"
#include "demos/DemoLists.h"
#include "platform/Dialogs.h"
#include "platform/Processes.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CodeDocument.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/Launching.h"
#include "services/MainWindowPort.h"
#include "services/RunPort.h"

namespace kv {

namespace {

bool isDemoOrGuide(const QString& file)
{
    return file.endsWith(QStringLiteral("txt")) || file.endsWith(QStringLiteral("kv"));
}

} // namespace

DemoActions::DemoActions(Context& ctx, DemoBrowser& browser, std::function<void()> hideBrowser)
    : m_ctx(ctx), m_browser(browser), m_hideBrowser(std::move(hideBrowser))
{
}

void DemoActions::mapAnswerBackToDemo()
{
    const QString file = m_browser.selectedDemoFile();
    if (file.right(3).compare(QStringLiteral("out"), Qt::CaseInsensitive) != 0)
        return;
    const QString stem = file.left(file.size() - 3);
    // A guide's answer stands for its ".txt"; there is no "^...kv" to open.
    const bool guide = stem.endsWith(QLatin1Char('.')) && demolists::isGuide(stem.chopped(1));
    m_browser.setSelectedDemoFile(stem + (guide ? QStringLiteral("txt") : QStringLiteral("kv")));
}

void DemoActions::cmdRunDemo_Click()
{
    try {
        if (m_ctx.main)
            m_ctx.main->Start_Path();
        // A run right after View Answer names the demo, not its answer.
        mapAnswerBackToDemo();
        AppState& state = m_ctx.state;
        state.CodeFileDir = m_ctx.state.paths.DemoDir;
        state.CodeFileName = m_browser.selectedDemoFile();
        state.DemoFlag = QStringLiteral("demo");
        if (m_ctx.runs)
            m_ctx.runs->RunCodeFile();
    } catch (const RuntimeError& e) {
        reportUnexpected(QStringLiteral("cmdRunDemo_Click"), e.number(), e.description());
    }
}

void DemoActions::cmdEditDemo_Click()
{
    mapAnswerBackToDemo();
    const QString file = m_browser.selectedDemoFile();
    if (!isDemoOrGuide(file))
        return;
    CodeDocument* doc = ensureEmptyDocument();
    if (!doc)
        return;
    m_browser.setBrowserDirectory(m_browser.demoDirectory());
    if (!loadInto(*doc, m_browser.browserDirectory() + QLatin1Char('\\') + file, QStringLiteral("cmdEditDemo_Click")))
        return;
    m_ctx.state.CodeFileName = file;
    m_ctx.state.CodeFileDir = m_browser.browserDirectory();
    backToMainWindow();
}

void DemoActions::cmdViewAnswer_Click()
{
    if (!isDemoOrGuide(m_browser.selectedDemoFile()))
        return;
    CodeDocument* doc = ensureEmptyDocument();
    if (!doc)
        return;
    // The answers folder as the user sees it in the document's caption.
    const QString answersForLoad = m_ctx.state.paths.DemoDir + QStringLiteral("\\Answers\\");
    m_browser.setBrowserDirectory(answersForLoad);
    // The answer is looked up under the same name the button test checked, guides included.
    const QString answer = DemoBrowser::answerName(m_browser.selectedDemoFile());
    m_browser.setSelectedDemoFile(answer);
    if (!loadInto(*doc, answersForLoad + answer, QStringLiteral("cmdViewAnswer_Click")))
        return;
    m_ctx.state.CodeFileName = answer;
    m_ctx.state.CodeFileDir = answersForLoad;

    try {
        if (!plotViewerExists(m_ctx))
            return; // the browser stays shown; Cancel finds the answer loaded
        const int dot = answer.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? answer : answer.left(dot);
        const QString answers = m_browser.answersDirectory();
        m_hideBrowser();
        // A stored ".gif" is shown in preference to the ".plt".
        for (const char* extension : {".gif", ".plt"}) {
            const QString plot = base + QLatin1String(extension);
            if (!mdlCommonFiles::FileExists(m_ctx, answers + plot))
                continue;
            if (m_ctx.runs)
                m_ctx.runs->PlotFileName(plot, answers);
            // A viewer that cannot be started is named in the status bar, as for old plots.
            startProgram(m_ctx, plotViewerCommand(m_ctx, answers + plot), WindowState::Maximized);
            break;
        }
    } catch (const RuntimeError& e) {
        reportUnexpected(QStringLiteral("cmdViewAnswer_Click"), e.number(), e.description());
    }
    // The viewer runs on its own; the main window comes back with the answer loaded,
    // so the user is never left without a window of ours.
    backToMainWindow();
}

void DemoActions::cmdCancelDemo_Click()
{
    backToMainWindow();
}

CodeDocument* DemoActions::ensureEmptyDocument()
{
    MainWindowPort* main = m_ctx.main;
    if (!main)
        return nullptr;
    CodeDocument* active = main->ChildFormType() > 0 ? main->activeDocument() : nullptr;
    if (active && active->IsEmpty())
        return active;
    return main->mnuFileNew_Click();
}

bool DemoActions::loadInto(CodeDocument& doc, const QString& path, const QString& routine)
{
    try {
        doc.LoadFile(path);
        return true;
    } catch (const RuntimeError& e) {
        reportUnexpected(routine, e.number(), e.description());
        return false;
    }
}

void DemoActions::reportUnexpected(const QString& routine, int number, const QString& description)
{
    mdlCommonFiles::ShowUnexpectedError(m_ctx, routine, number, description);
}

void DemoActions::backToMainWindow()
{
    m_hideBrowser();
    if (m_ctx.main)
        m_ctx.main->showMainWindow();
}

} // namespace kv
