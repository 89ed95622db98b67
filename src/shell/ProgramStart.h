#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace kv {

class DialogService;
struct Context;

// A prefix that KVWIN_PREFIX names must be there: a mistyped name would otherwise become a
// new, empty machine, made by the first setting written. Says so and returns false when
// the named folder is missing; true when it is there or the variable is not set.
bool checkNamedPrefix(DialogService& dialogs, const QString& prefix);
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
