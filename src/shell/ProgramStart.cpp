#include "shell/ProgramStart.h"

#include <QApplication>
#include <utility>

#include "services/Context.h"
#include "shell/frmIntro.h"
#include "shell/frmMain.h"

namespace kv {

namespace {

// While one window hands over to the next, no window may be on screen (a box closing
// then must not end the program).
class QuitOnLastWindowPaused
{
public:
    QuitOnLastWindowPaused() : m_was(QApplication::quitOnLastWindowClosed())
    {
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~QuitOnLastWindowPaused() { QApplication::setQuitOnLastWindowClosed(m_was); }

private:
    bool m_was;
};

} // namespace

ProgramStart::ProgramStart(Context& ctx, std::function<void()> endProgram,
                           std::function<void(QWidget*)> windowCreated)
    : m_ctx(ctx), m_endProgram(std::move(endProgram)), m_windowCreated(std::move(windowCreated))
{
}

ProgramStart::~ProgramStart()
{
    m_intro.reset();
    m_main.reset();
}

void ProgramStart::run()
{
    QuitOnLastWindowPaused paused;
    m_intro = std::make_unique<frmIntro>(
        m_ctx, [this] { return loadMainWindow(); },
        [this] {
            m_ended = true;
            if (m_endProgram)
                m_endProgram();
        });
    if (m_windowCreated)
        m_windowCreated(m_intro.get());
    if (m_intro->Form_Load())
        m_intro->show();
}

frmMain* ProgramStart::loadMainWindow()
{
    // Each button of the start-up window ends here with its own window on screen.
    QuitOnLastWindowPaused paused;
    if (!m_main) {
        m_main = std::make_unique<frmMain>(m_ctx, [this] {
            m_ended = true;
            if (m_endProgram)
                m_endProgram();
        });
        m_ctx.closeMainWindow = [main = m_main.get()] { main->close(); };
        if (m_windowCreated)
            m_windowCreated(m_main.get());
        m_main->Form_Load();
        if (!m_ended && !m_filesToOpen.isEmpty())
            m_main->openFiles(std::exchange(m_filesToOpen, {}));
    }
    return m_ended ? nullptr : m_main.get();
}

} // namespace kv
