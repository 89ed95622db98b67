#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace kv {

struct Context;
class frmIntro;
class frmMain;

// The program's start: the start-up window first; the main window is created and loaded
// only when the start-up window hands over to it, and is shown after its load.
class ProgramStart
{
public:
    // endProgram ends the program (the start-up window's close box, Start_Path's failure);
    // windowCreated learns each window as it is made, so boxes can stand over it.
    ProgramStart(Context& ctx, std::function<void()> endProgram, std::function<void(QWidget*)> windowCreated = {});
    ~ProgramStart();

    // Loads the start-up window and shows it unless it handed over at once.
    void run();

    // Files named on the command line (host paths): they open once the main window has
    // done its own load, whenever the start-up window hands over.
    void setFilesToOpen(const QStringList& hostPaths) { m_filesToOpen = hostPaths; }

    frmIntro* intro() const { return m_intro.get(); }
    frmMain* mainWindow() const { return m_main.get(); }

private:
    frmMain* loadMainWindow();

    Context& m_ctx;
    std::function<void()> m_endProgram;
    std::function<void(QWidget*)> m_windowCreated;
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<frmIntro> m_intro;
    bool m_ended = false;
    // Owns the queued registry notices, so none is shown once the start is gone.
    std::unique_ptr<QObject> m_noticeQueue;
    QStringList m_filesToOpen;
};

} // namespace kv
