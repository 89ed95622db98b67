#include "shell/ProgramStart.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "platform/Dialogs.h"
#include "platform/Registry.h"
#include "services/Context.h"
#include "shell/frmIntro.h"
#include "shell/frmMain.h"

namespace kv {

bool checkNamedPrefix(DialogService& dialogs, const QString& prefix)
{
    if (qEnvironmentVariable("KVWIN_PREFIX").isEmpty() || QFileInfo(prefix).isDir())
        return true;
    const QString text = QStringLiteral("The folder that KVWIN_PREFIX names does not exist:\r\n") + prefix
                         + QStringLiteral("\r\nKV-Win keeps its drives and settings in that folder. Correct "
                                          "KVWIN_PREFIX, or unset it to use the usual folder.");
    std::fprintf(stderr, "KV-Win: the folder that KVWIN_PREFIX names does not exist: %s\n", qPrintable(prefix));
    dialogs.message(QString(), text, MsgIcon::Critical, MsgButtons::OK);
    return false;
}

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
    : m_ctx(ctx), m_endProgram(std::move(endProgram)), m_windowCreated(std::move(windowCreated)),
      m_noticeQueue(std::make_unique<QObject>())
{
    // The registry store tells when it set a file aside that was no registry file. The box
    // waits for the next turn of the event loop: the store holds its lock until its write is done.
    m_ctx.registry.setNoticeHandler([this](const QString& text) {
        QTimer::singleShot(0, m_noticeQueue.get(), [this, text] {
            m_ctx.dialogs.message(QStringLiteral("Settings file set aside"), text, MsgIcon::Exclamation,
                                  MsgButtons::OK);
        });
    });
}

ProgramStart::~ProgramStart()
{
    m_ctx.registry.setNoticeHandler({});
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
        // Closing the main window ends the program (an unexpected error's way out), also
        // during its load, before any event loop would notice the last window gone.
        m_ctx.closeMainWindow = [this] {
            if (!m_main->close() || m_ended)
                return;
            m_ended = true;
            if (m_endProgram)
                m_endProgram();
        };
        if (m_windowCreated)
            m_windowCreated(m_main.get());
        m_main->Form_Load();
        if (!m_ended && !m_filesToOpen.isEmpty())
            m_main->openFiles(std::exchange(m_filesToOpen, {}));
    }
    return m_ended ? nullptr : m_main.get();
}

} // namespace kv
