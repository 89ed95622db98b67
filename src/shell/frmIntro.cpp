/*
 * Start-up window that Form_Load either hands over at once or builds as an introduction. The load
 * first fetches the remembered file and moves to the program folder; a remembered code folder
 * sends it straight to the main window. Each button hides this window, then asks the
 * loadMainWindow callback for the main window, which is null when its load ended the program. A
 * close by the user ends the program only while no hand-over has happened.
 */
#include "shell/frmIntro.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SystemInfo.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/FileAssoc.h"
#include "services/Launching.h"
#include "services/RegistryApi.h"
#include "shell/frmMain.h"

namespace kv {

namespace {

// Word wrap lets the long sentences fit the window's width.
QLabel* makeLabel(const QString& text, const char* name, QWidget* parent)
{
    // The texts are shown as plain text: the doubled ampersands of the captions are one "&".
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Qt::Window makes it a top-level window even when given a parent.
frmIntro::frmIntro(Context& ctx, std::function<frmMain*()> loadMainWindow, std::function<void()> endProgram,
                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_ctx(ctx),
      m_loadMainWindow(std::move(loadMainWindow)),
      m_endProgram(std::move(endProgram))
{
    setObjectName(QStringLiteral("frmIntro"));
    setWindowTitle(QStringLiteral("Introduction to Korvane (KV)"));
}

void frmIntro::buildWindow()
{
    // Built only for a start that shows it: most starts hand over to the main window at once.
    m_cmdCreateIntro = new QPushButton(QStringLiteral("&Build a Math Problem"), this);
    m_cmdRunIntro = new QPushButton(QStringLiteral("&Run/Edit a Demo"), this);
    m_cmdViewPlots = new QPushButton(QStringLiteral("&View Old Plots"), this);

    QLabel* title = makeLabel(QStringLiteral("Korvane\u2122  Intro & Demos"), "lblTitleIntro", this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    QLabel* sentence1 = makeLabel(
        QStringLiteral("Korvane (KV) solves constrained, implicit, nonlinear, any order equations within hours.  "
                       "KV is based on Automatic Differentiation and is thus very accurate.  Users quickly learn "
                       "of their math model accuracies or inaccuracies."),
        "lblSentence1", this);
    QLabel* sentence2 = makeLabel(
        QStringLiteral("Optimization is KV's bread & butter.  Convert your simulation problems into optimizations.  "
                       "Nesting of problems is allowed and very powerful.  For example, inner problem may minimize "
                       "'weight' while outer maximizes 'efficiency'."),
        "lblSentence2", this);

    m_cmdCreateIntro->setObjectName(QStringLiteral("cmdCreateIntro"));
    m_cmdRunIntro->setObjectName(QStringLiteral("cmdRunIntro"));
    m_cmdViewPlots->setObjectName(QStringLiteral("cmdViewPlots"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_cmdCreateIntro, m_cmdRunIntro, m_cmdViewPlots})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(sentence1);
    layout->addWidget(sentence2);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // 7200 by 4300 twips at 1440 per inch; at 96 dpi that is 7200*96/1440 = 480 by 4300*96/1440 =
    // 286 pixels (integer division).
    resize(7200 * logicalDpiX() / 1440, 4300 * logicalDpiY() / 1440);

    connect(m_cmdCreateIntro, &QPushButton::clicked, this, &frmIntro::cmdCreateIntro_Click);
    connect(m_cmdRunIntro, &QPushButton::clicked, this, &frmIntro::cmdRunIntro_Click);
    connect(m_cmdViewPlots, &QPushButton::clicked, this, &frmIntro::cmdViewPlots_Click);
}

bool frmIntro::Form_Load()
{
    AppState& state = m_ctx.state;
    try {
        // A failed fetch does not stop the start; the folder test below decides with whatever
        // state holds.
        mdlRegistryAPI::FetchCurrentFile(m_ctx);
    } catch (const RuntimeError&) {
    }
    const QString programDir = m_ctx.system.programDirectory();
    try {
        // The folder's first character, upper-cased, is taken as the drive, e.g. "c:\kv" gives
        // 'C'; the empty test keeps at(0) off an empty string.
        if (!programDir.isEmpty())
            m_ctx.fs.setCurrentDrive(programDir.at(0).toUpper());
        m_ctx.fs.changeDirectory(programDir);
    } catch (const RuntimeError&) {
        // The main window's load reports an installation it cannot use.
    }

    if (!state.CodeFileDir.isEmpty()) {
        // Returns false so the caller does not show this window.
        openMainWindow();
        return false;
    }

    buildWindow();
    // Of the three buttons only View Old Plots can be pressed here.
    m_cmdCreateIntro->setEnabled(false);
    m_cmdRunIntro->setEnabled(false);
    registerFileType(QStringLiteral("KV"), QStringLiteral("Korvane"));
    registerFileType(QStringLiteral("Out"), QStringLiteral("KV Output"));
    return true;
}

void frmIntro::registerFileType(const QString& extension, const QString& description)
{
    // An association is made only when none exists, so one already there is left as it is.
    if (FileAssoc::GetAssociation(m_ctx, extension).isEmpty())
        FileAssoc::CreateAssociation(m_ctx, extension, QStringLiteral("c:\\windows"), QStringLiteral("notePad"),
                                     description, QString());
}

void frmIntro::leave()
{
    // Hidden rather than closed: the next window is not on screen yet, and closing the
    // only window would end the program. It is never shown again.
    m_handedOver = true;
    hide();
}

frmMain* frmIntro::openMainWindow()
{
    leave();
    // Null both when no loader was given and when the load ended the program; nothing is shown
    // then.
    frmMain* main = m_loadMainWindow ? m_loadMainWindow() : nullptr;
    if (main)
        main->showMainWindow();
    return main;
}

void frmIntro::cmdCreateIntro_Click()
{
    openMainWindow();
}

void frmIntro::cmdRunIntro_Click()
{
    leave();
    // The main window is loaded but not shown here.
    frmMain* main = m_loadMainWindow ? m_loadMainWindow() : nullptr;
    if (!main)
        return;
    // The demo window stands in for the main window, which stays loaded but hidden.
    main->openDemoWindow();
    const InstallPaths& paths = m_ctx.state.paths;
    // Either path missing means no solver: the demo window stays open, with the warning over it.
    if (paths.SolverEnv.isEmpty() || paths.ToolsBaseDir.isEmpty()) {
        m_ctx.dialogs.message(QStringLiteral("No KV files found on your system."),
                              QStringLiteral("'Korvane (KV)' has not been loaded on your system.\r\n"
                                             "If KV has been loaded and you have re-booted since, \r\n"
                                             "then contact those that did the installation for help.\r\n"
                                             "Until KV is properly loaded you can create & edit your\r\n"
                                             "own KV code for later usage."),
                              MsgIcon::Exclamation);
    }
}

void frmIntro::cmdViewPlots_Click()
{
    const QString programDir = m_ctx.system.programDirectory();
    QString failedStart;
    // A relative path, resolved against the current folder that Form_Load tried to set to the
    // program folder.
    if (mdlCommonFiles::FileExists(m_ctx, QStringLiteral("..\\plots.exe"))) {
        // The blank separates the viewer from its one argument.
        const QString commandLine =
            programDir + QStringLiteral("\\..\\plots.exe ") + programDir + QStringLiteral("\\demos\\all\\answers\\");
        try {
            m_ctx.processes.start(commandLine, WindowState::Normal);
        } catch (const RuntimeError&) {
            // Kept to be reported once the main window exists.
            failedStart = programDir + QStringLiteral("\\..\\plots.exe");
        }
    } else {
        m_ctx.dialogs.message(QStringLiteral("Plots.exe file not found."),
                              QStringLiteral("Plots File missing! Did you re-boot since installing this software?\r\n"
                                             "If not, please re-boot.  Otherwise you must re-install the KV-Win program."),
                              MsgIcon::Exclamation);
    }
    // The main window opens whether the viewer started, failed to start or is missing.
    frmMain* main = openMainWindow();
    // A viewer that would not start is named where every other failed start is.
    if (main && !failedStart.isEmpty())
        main->showStatus(QStringLiteral("Could not start ") + failedStart);
}

void frmIntro::closeEvent(QCloseEvent* event)
{
    // Always accepted: the window closes either way.
    event->accept();
    // Its close box, before any other window is loaded, ends the program.
    if (!m_handedOver && m_endProgram) {
        // Set before ending, so a second close does not end the program again.
        m_handedOver = true;
        m_endProgram();
    }
}

} // namespace kv
