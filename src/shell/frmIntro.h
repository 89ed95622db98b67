#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace kv {

struct Context;
class frmMain;

// The start-up window. Its load decides whether it is seen at all: with a remembered file
// folder it hands over to the main window at once; otherwise it stays as an introduction
// and registers the "KV" and "Out" file types when they are missing.
class frmIntro : public QWidget
{
    Q_OBJECT

public:
    // loadMainWindow creates the main window and runs its load without showing it; null
    // when that load ended the program. endProgram ends the program (the close box).
    frmIntro(Context& ctx, std::function<frmMain*()> loadMainWindow, std::function<void()> endProgram,
             QWidget* parent = nullptr);

    // True when the window is to be shown; false when it handed over to the main window.
    bool Form_Load();

    void cmdCreateIntro_Click();
    void cmdRunIntro_Click();
    void cmdViewPlots_Click();

    // The buttons exist once the load has decided to show the window.
    QPushButton* cmdCreateIntro() const { return m_cmdCreateIntro; }
    QPushButton* cmdRunIntro() const { return m_cmdRunIntro; }
    QPushButton* cmdViewPlots() const { return m_cmdViewPlots; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void leave();
    // Closes this window, then loads, shows and focuses the main window.
    frmMain* openMainWindow();
    void registerFileType(const QString& extension, const QString& description);

    Context& m_ctx;
    std::function<frmMain*()> m_loadMainWindow;
    std::function<void()> m_endProgram;
    bool m_handedOver = false;
    QPushButton* m_cmdCreateIntro = nullptr;
    QPushButton* m_cmdRunIntro = nullptr;
    QPushButton* m_cmdViewPlots = nullptr;
};

} // namespace kv
