#pragma once

#include <QString>
#include <functional>

namespace kv {

struct Context;
class CodeDocument;
class DemoBrowser;

// The four buttons of the demo browser, acting on its selected demo file.
class DemoActions
{
public:
    // hideBrowser hides the browser window and keeps its state.
    DemoActions(Context& ctx, DemoBrowser& browser, std::function<void()> hideBrowser);

    // Runs the selected demo from its installed place in demo mode; the browser stays shown.
    void cmdRunDemo_Click();
    // Opens the selected demo (or guide) in an empty document window.
    void cmdEditDemo_Click();
    // Opens the stored answer and starts the plot viewer on its plot, if one is stored.
    void cmdViewAnswer_Click();
    // Back to the main window.
    void cmdCancelDemo_Click();

    // The active document when it is empty, else a new one from the main window's New.
    CodeDocument* ensureEmptyDocument();

private:
    // Loads path into doc; a failure is reported under routine's name and gives false.
    bool loadInto(CodeDocument& doc, const QString& path, const QString& routine);
    void reportUnexpected(const QString& routine, int number, const QString& description);
    void backToMainWindow();
    // An ".out" name left by View Answer maps back to its demo's ".kv" (a guide's ".txt").
    void mapAnswerBackToDemo();

    Context& m_ctx;
    DemoBrowser& m_browser;
    std::function<void()> m_hideBrowser;
};

} // namespace kv
