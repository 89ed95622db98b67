/*
 * Tests the program start through ProgramStart. A first start, with no remembered folder, shows
 * the introduction, registers the .KV and .Out file types under the classes root, and waits for
 * one of its buttons. A start with a remembered folder goes straight to the main window and opens
 * the remembered file. The fixture creates the ProgramStart on first use through program(); each
 * call of its end callback increments programEnds, and TearDown drops the start before the base
 * fixture's teardown. Message boxes are scripted in advance, some with a check that runs while the
 * box is up, so a test can assert which windows are visible at that moment. Other tests cover a
 * broken installation, an unexpected error, a corrupt registry file set aside, files named on the
 * command line, and the KVWIN_PREFIX check.
 */
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTest>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "support/CloseBox.h"
#include "support/EnvGuard.h"
#include "demos/frmDemo.h"
#include "shell/ProgramStart.h"
#include "shell/frmIntro.h"

namespace kv::test {
namespace {

const RootKey HKCR = RootKey::ClassesRoot;
// Writing a file here makes the viewer present for the View Old Plots tests.
const QString ViewerPath = QStringLiteral("C:\\BK-Tools\\plots.exe");
const QString NoPlotsTitle = QStringLiteral("Plots.exe file not found.");
const QString NoPlotsText = QStringLiteral(
    "Plots File missing! Did you re-boot since installing this software?\r\n"
    "If not, please re-boot.  Otherwise you must re-install the KV-Win program.");

// The program's start over a temporary installation; ending the program is counted.
class StartUpWindow : public MainWindowFixture
{
protected:
    // The start, and what it owns, is released before the base fixture tears down its environment.
    void TearDown() override
    {
        start.reset();
        MainWindowFixture::TearDown();
    }

    // A settled installation whose remembered file is C:\Work\mine.kv.
    void rememberMine()
    {
        // With the settings file, a remembered file and its folder, the start skips the
        // introduction.
        writeSettingsFile();
        env.writeFile(QStringLiteral("C:\\Work\\mine.kv"), "mine\r\n");
        rememberFile(QStringLiteral("mine.kv"), QStringLiteral("C:\\Work"));
    }

    ProgramStart& program()
    {
        // Made once and reused, so run(), intro() and main() all refer to the same start.
        if (!start)
            start = std::make_unique<ProgramStart>(*env.ctx, [this] { ++programEnds; });
        return *start;
    }
    frmIntro* intro() { return program().intro(); }
    frmMain* main() { return program().mainWindow(); }

    QString classesDefault(const QString& key)
    {
        // The empty value name reads the key's default value.
        const auto value = env.registry->value(HKCR, key, QString());
        return value ? value->text : QStringLiteral("<none>");
    }
    // The greeting of a first start, which must come before the main window is seen.
    void expectGreetingOnItsOwn()
    {
        // The check runs while the greeting is up: the main window must already exist but be
        // hidden, and the introduction hidden too.
        env.dialogs.expectMessage(GreetingTitle, GreetingText, MsgIcon::Exclamation, MsgButtons::OK,
                                  MsgAnswer::OK, [this] {
                                      ASSERT_NE(main(), nullptr);
                                      EXPECT_FALSE(main()->isVisible());
                                      EXPECT_FALSE(intro()->isVisible());
                                  });
    }
    void expectShownMainWindow()
    {
        ASSERT_NE(main(), nullptr);
        EXPECT_TRUE(main()->isVisible());
        EXPECT_FALSE(intro()->isVisible());
        EXPECT_EQ(programEnds, 0);
        // A shown main window must have an active document.
        ASSERT_NE(activeDocument(), nullptr);
    }
    frmDocument* activeDocument() { return main()->fileCommands().activeDocument(); }

    std::unique_ptr<ProgramStart> start;
};

struct FirstStartCase
{
    const char* name;
    // Set, the case writes a program key through rememberFile with an empty folder; the start
    // still counts as a first start.
    bool programKey; // a program key without a remembered folder
};

class FirstStart : public StartUpWindow, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStart, ShowsTheIntroductionAndRegistersBothFileTypes)
{
    if (GetParam().programKey)
        rememberFile(QStringLiteral("a.kv"), QString());

    program().run();

    ASSERT_NE(intro(), nullptr);
    EXPECT_TRUE(intro()->isVisible());
    // On a first start the main window does not exist until the introduction hands over.
    EXPECT_EQ(main(), nullptr);
    EXPECT_EQ(intro()->windowTitle(), QStringLiteral("Introduction to Korvane (KV)"));
    const std::pair<const char*, QString> labels[] = {
        {"lblTitleIntro", QStringLiteral("Korvane\u2122  Intro & Demos")},
        {"lblSentence1", QStringLiteral("Korvane (KV) solves constrained, implicit, nonlinear, any order equations "
                                        "within hours.  KV is based on Automatic Differentiation and is thus very "
                                        "accurate.  Users quickly learn of their math model accuracies or "
                                        "inaccuracies.")},
        {"lblSentence2", QStringLiteral("Optimization is KV's bread & butter.  Convert your simulation problems into "
                                        "optimizations.  Nesting of problems is allowed and very powerful.  For "
                                        "example, inner problem may minimize 'weight' while outer maximizes "
                                        "'efficiency'.")},
    };
    // Each label is found by object name and must show its text as plain text, not rich text.
    for (const auto& [name, text] : labels) {
        auto* label = intro()->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_EQ(intro()->cmdCreateIntro()->text(), QStringLiteral("&Build a Math Problem"));
    EXPECT_EQ(intro()->cmdRunIntro()->text(), QStringLiteral("&Run/Edit a Demo"));
    EXPECT_EQ(intro()->cmdViewPlots()->text(), QStringLiteral("&View Old Plots"));
    // Only View Old Plots is enabled on a first start; the tests below call the other buttons'
    // handlers directly rather than clicking.
    EXPECT_FALSE(intro()->cmdCreateIntro()->isEnabled());
    EXPECT_FALSE(intro()->cmdRunIntro()->isEnabled());
    EXPECT_TRUE(intro()->cmdViewPlots()->isEnabled());

    // Both extensions map to the "notePad" class, which gets a description and an open command but
    // no DefaultIcon key.
    EXPECT_EQ(classesDefault(QStringLiteral(".KV")), QStringLiteral("notePad"));
    EXPECT_EQ(classesDefault(QStringLiteral(".Out")), QStringLiteral("notePad"));
    EXPECT_EQ(classesDefault(QStringLiteral("notePad")), QStringLiteral("KV Output"));
    EXPECT_EQ(classesDefault(QStringLiteral("notePad\\shell\\open\\command")),
              QStringLiteral("\"c:\\windows\\notePad\" %1"));
    EXPECT_FALSE(env.registry->keyExists(HKCR, QStringLiteral("notePad\\DefaultIcon")));
    // The start makes the program folder the current directory.
    EXPECT_EQ(env.fs->currentDirectory(), ProgramDir);
    // A first start asks nothing through dialogs here; the greeting is met only once the
    // introduction hands over.
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

// The case name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Starts, FirstStart,
                         ::testing::Values(FirstStartCase{"NoProgramKey", false},
                                           FirstStartCase{"NoRememberedFolder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUpWindow, ARememberedFolderGoesStraightToTheMainWindow)
{
    rememberMine();

    program().run();

    expectShownMainWindow();
    EXPECT_EQ(activeDocument()->windowTitle(), QStringLiteral("C:\\Work\\mine.kv"));
    // On this path nothing is written to the classes root, so its registry file is never created.
    EXPECT_FALSE(QFile::exists(env.registry->fileFor(HKCR)));
}

// The introduction's controls are made only for a start that shows it.
TEST_F(StartUpWindow, AStartThatHandsOverBuildsNothingOfTheIntroduction)
{
    rememberMine();

    program().run();

    expectShownMainWindow();
    // The introduction object exists but has no child widgets and no buttons; its title is still
    // set.
    EXPECT_TRUE(intro()->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(intro()->cmdCreateIntro(), nullptr);
    EXPECT_EQ(intro()->windowTitle(), QStringLiteral("Introduction to Korvane (KV)"));
}

// The main window is shown laid out as it stays: its first frame is drawn at its final
// layout (scroll bars may still come as the scroll areas learn their ranges).
TEST_F(StartUpWindow, TheMainWindowIsLaidOutBeforeItIsFirstDrawn)
{
    rememberMine();

    program().run();

    expectShownMainWindow();
    // Collects the geometry of the menu bar, tool bar, MDI area, status bar and active child
    // window, once straight after run() and again after pending events; a difference would mean a
    // relayout after the first show.
    auto geometries = [this] {
        const QList<QWidget*> widgets = {main()->menuBar(), main()->toolBar(), main()->mdiArea(),
                                         main()->statusBar(), main()->mdiArea()->currentSubWindow()};
        QList<QRect> list;
        for (QWidget* w : widgets)
            list << w->geometry();
        return list;
    };
    const QList<QRect> shown = geometries();
    QCoreApplication::processEvents();
    EXPECT_EQ(geometries(), shown);
}

TEST_F(StartUpWindow, AnExtensionAlreadyRegisteredIsLeftAlone)
{
    // The key is made as ".kv" and read back below as ".KV", so names match without regard to
    // case; an existing default stops registration of that extension only.
    env.registry->createKey(HKCR, QStringLiteral(".kv"));
    env.registry->setValue(HKCR, QStringLiteral(".kv"), QString(), RegistryValue::fromText(QStringLiteral("txtfile")));

    program().run();

    EXPECT_EQ(classesDefault(QStringLiteral(".KV")), QStringLiteral("txtfile"));
    EXPECT_EQ(classesDefault(QStringLiteral(".Out")), QStringLiteral("notePad"));
    EXPECT_EQ(classesDefault(QStringLiteral("notePad")), QStringLiteral("KV Output"));
}

struct ViewerCase
{
    const char* name;
    bool viewer;
};

class ViewOldPlots : public StartUpWindow, public ::testing::WithParamInterface<ViewerCase> {};

TEST_P(ViewOldPlots, StartsTheViewerOrWarnsThenOpensTheMainWindow)
{
    if (GetParam().viewer)
        env.writeFile(ViewerPath, "viewer");
    env.processes->allowMissingPrograms = true;
    program().run();

    // Queued in the order shown: the missing-viewer warning, with the introduction still visible,
    // then the greeting.
    if (!GetParam().viewer)
        env.dialogs.expectMessage(NoPlotsTitle, NoPlotsText, MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK,
                                  [this] { EXPECT_TRUE(intro()->isVisible()); });
    expectGreetingOnItsOwn();
    QTest::mouseClick(intro()->cmdViewPlots(), Qt::LeftButton);

    if (GetParam().viewer) {
        ASSERT_EQ(env.processes->started.size(), 1);
        // The viewer is started from the program folder's parent, with the demos' answers folder
        // as its argument.
        EXPECT_EQ(env.processes->started[0].commandLine,
                  QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\"));
        EXPECT_EQ(env.processes->started[0].state, WindowState::Normal);
    } else {
        // With no viewer file nothing is started, and the warning is shown instead.
        EXPECT_TRUE(env.processes->started.isEmpty());
    }
    expectShownMainWindow();
    // After the handover the active document is the featured demo.
    EXPECT_EQ(activeDocument()->windowTitle(), QStringLiteral("Curvefit example using 3 Lorentzians"));
    EXPECT_TRUE(env.dialogs.allUsed());
}

INSTANTIATE_TEST_SUITE_P(Viewer, ViewOldPlots,
                         ::testing::Values(ViewerCase{"Present", true}, ViewerCase{"Missing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUpWindow, BuildAMathProblemOpensTheMainWindow)
{
    program().run();
    expectGreetingOnItsOwn();
    // The handler is called directly because the button is disabled on a first start.
    intro()->cmdCreateIntro_Click();
    expectShownMainWindow();
}

struct DemoCase
{
    const char* name;
    // Value for the bnk-KV environment variable; the Unset case leaves the variable out.
    QString bnkKV;
    bool warned;
};

class RunEditADemo : public StartUpWindow, public ::testing::WithParamInterface<DemoCase> {};

TEST_P(RunEditADemo, OpensTheDemoWindowAndWarnsWithoutTheSolver)
{
    writeSettingsFile();
    if (!GetParam().bnkKV.isEmpty())
        env.system.env.insert(QStringLiteral("bnk-KV"), GetParam().bnkKV);
    program().run();
    // The warning appears only without bnk-KV, and while it is up the demo window must already be
    // shown.
    if (GetParam().warned)
        env.dialogs.expectMessage(QStringLiteral("No KV files found on your system."),
                                  QStringLiteral("'Korvane (KV)' has not been loaded on your system.\r\n"
                                                 "If KV has been loaded and you have re-booted since, \r\n"
                                                 "then contact those that did the installation for help.\r\n"
                                                 "Until KV is properly loaded you can create & edit your\r\n"
                                                 "own KV code for later usage."),
                                  MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK, [this] {
                                      auto* demo = main()->findChild<DemoBrowserHost*>()->window();
                                      ASSERT_NE(demo, nullptr);
                                      EXPECT_TRUE(demo->isVisible());
                                  });

    intro()->cmdRunIntro_Click();

    ASSERT_NE(main(), nullptr);
    // The demo window is shown in place of the main window, which stays hidden.
    EXPECT_FALSE(main()->isVisible());
    EXPECT_FALSE(intro()->isVisible());
    frmDemo* demo = main()->findChild<DemoBrowserHost*>()->window();
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(demo->isVisible());
    EXPECT_TRUE(env.dialogs.allUsed());
    EXPECT_EQ(programEnds, 0);
}

INSTANTIATE_TEST_SUITE_P(Solver, RunEditADemo,
                         ::testing::Values(DemoCase{"Unset", {}, true}, DemoCase{"Set", QStringLiteral("C:\\KV"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The installation error comes on its own, the program ends, and no window is left shown.
TEST_F(StartUpWindow, AnUnusableInstallationEndsTheProgramBeforeAnyWindowIsShown)
{
    // A program folder outside \BK-Tools triggers the base-directory error.
    env.system.programDir = QStringLiteral("C:\\KV-Win");
    // A remembered file would otherwise send the start straight to the main window.
    rememberFile(QStringLiteral("mine.kv"), QStringLiteral("C:\\Work"));
    env.dialogs.expectMessage(
        QStringLiteral("In 'Start_Path' routine ... Exiting!"),
        QStringLiteral("Missing KV-Win's base directory, \\BK-Tools; Can't proceed without it.\r\n"
                       "Did you re-boot since installing KV-Win?\r\n"
                       "Please re-boot or re-install KV-Win AND re-boot."),
        MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK, [this] {
            // The main window already exists when the error shows but has not been shown.
            ASSERT_NE(main(), nullptr);
            EXPECT_FALSE(main()->isVisible());
        });

    program().run();

    // The end callback runs exactly once.
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(intro()->isVisible());
    EXPECT_FALSE(main()->isVisible());
    EXPECT_TRUE(env.dialogs.allUsed());
}

// An error the start did not expect is shown, and then the program ends: no window is
// left on screen, and the caller's end (which stops the event loop) is called once.
TEST_F(StartUpWindow, AnUnexpectedErrorDuringTheStartEndsTheProgram)
{
    writeSettingsFile();
    // Drive D: is a file where its folder should be: error 75, which no lookup expects.
    QFile notAFolder(env.prefix() + QStringLiteral("/drive_d"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    // The remembered folder lies on that drive, so the start's file check meets the error.
    rememberFile(QStringLiteral("mine.kv"), QStringLiteral("D:\\Work"));
    env.dialogs.expectMessage(QStringLiteral("In 'FileExists' routine ..."),
                              QStringLiteral("Unexpected error # 75 occured: Path/File access error"), MsgIcon::Critical,
                              MsgButtons::OK, MsgAnswer::OK, [this] {
                                  ASSERT_NE(main(), nullptr);
                                  EXPECT_FALSE(main()->isVisible());
                              });

    program().run();

    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(intro()->isVisible());
    ASSERT_NE(main(), nullptr);
    EXPECT_FALSE(main()->isVisible());
    EXPECT_TRUE(env.dialogs.allUsed());
}

// A user.reg that is no registry file is set aside at the first change, and the user is
// told once, by a box shown after the change is written (not under the store's lock).
TEST_F(StartUpWindow, ASettingsFileSetAsideIsToldOnce)
{
    writeSettingsFile();
    // The host path of the current user's registry file.
    const QString userReg = env.registry->fileFor(RootKey::CurrentUser);
    QFile notes(userReg);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // Text that does not parse as a registry file.
    notes.write("These are my notes, not a registry.\r\n");
    notes.close();
    program().run();
    // The start reads the bad file without any message.
    ASSERT_TRUE(env.dialogs.allUsed());

    // Scripted for the first change only; its check confirms the old file was kept as .bad and the
    // new key was written before the box showed.
    env.dialogs.expectMessage(QStringLiteral("Settings file set aside"),
                              QStringLiteral("The registry file '") + userReg
                                  + QStringLiteral("' could not be read as a registry file. It was kept as '") + userReg
                                  + QStringLiteral(".bad' and a new one was started."),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK, [&] {
                                  EXPECT_TRUE(QFile::exists(userReg + QStringLiteral(".bad")));
                                  EXPECT_TRUE(env.registry->keyExists(RootKey::CurrentUser, QStringLiteral("Software\\Test")));
                              });
    EXPECT_FALSE(env.registry->createKey(RootKey::CurrentUser, QStringLiteral("Software\\Test"))); // made new
    EXPECT_FALSE(env.dialogs.allUsed()); // not yet: the write is still the caller's
    // A second change adds no second box.
    EXPECT_FALSE(env.registry->createKey(RootKey::CurrentUser, QStringLiteral("Software\\Test2")));
    // The posted box appears only when events are processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.dialogs.allUsed());
    QCoreApplication::processEvents(); // a second box would fail the script
}

TEST_F(StartUpWindow, ItsCloseBoxEndsTheProgram)
{
    program().run();
    ASSERT_TRUE(intro()->isVisible());
    // Closing the introduction ends the program without ever making the main window.
    EXPECT_TRUE(pressCloseBox(*intro()));
    EXPECT_FALSE(intro()->isVisible());
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(main(), nullptr);
}

} // namespace
} // namespace kv::test

namespace kv::test {
namespace {

// Files named on the command line open after the start's own steps, over its first document.
TEST_F(StartUpWindow, NamedFilesOpenAfterTheStart)
{
    rememberMine();
    env.writeFile(QStringLiteral("C:\\Work\\named.kv"), "named\r\n");
    // The host path of the file is given, as a command line would give it.
    program().setFilesToOpen({env.host(QStringLiteral("C:\\Work\\named.kv"))});

    program().run();

    expectShownMainWindow();
    QStringList captions;
    // Children are listed in the order they were opened: the remembered file first, then the named
    // one.
    for (QMdiSubWindow* child : main()->mdiArea()->subWindowList())
        captions << child->windowTitle();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("C:\\Work\\mine.kv"), QStringLiteral("C:\\Work\\named.kv")}));
    // The last opened file is the active one.
    EXPECT_EQ(activeDocument()->windowTitle(), QStringLiteral("C:\\Work\\named.kv"));
}

// A first start keeps them until the introduction hands over to the main window.
TEST_F(StartUpWindow, NamedFilesWaitForTheIntroduction)
{
    env.writeFile(QStringLiteral("C:\\Work\\named.kv"), "named\r\n");
    const QString missing = QStringLiteral("C:\\Work\\missing.kv");
    // One named file exists and one does not; the missing one is reported with error 53 after the
    // handover.
    program().setFilesToOpen({env.host(QStringLiteral("C:\\Work\\named.kv")), env.host(missing)});
    program().run();
    expectGreetingOnItsOwn();
    env.dialogs.expectMessage(QStringLiteral("Open"),
                              QStringLiteral("Can't open '") + missing + QStringLiteral("'.\r\nError # 53: File not found"),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    // The named files open only when the introduction hands over to the main window.
    intro()->cmdCreateIntro_Click();
    expectShownMainWindow();
    EXPECT_EQ(activeDocument()->windowTitle(), QStringLiteral("C:\\Work\\named.kv"));
    // Fails if a scripted box was never shown.
    env.dialogs.verify();
}

} // namespace
} // namespace kv::test

namespace kv::test {

// A prefix named by KVWIN_PREFIX that does not exist is said to be missing, and is not
// made; an existing one, or none named, starts as usual.
TEST(NamedPrefix, AMissingPrefixIsSaidAndNeverMade)
{
    TestEnvironment env;
    const QString missing = env.prefix() + QStringLiteral("/nonexistent/prefix");
    // The "not named" row passes the missing path but expects true, so a missing folder counts
    // only when the variable names it.
    struct Row { const char* name; QByteArray variable; QString prefix; bool ok; } rows[] = {
        {"named and missing", QFile::encodeName(missing), missing, false},
        {"named and there", QFile::encodeName(env.prefix()), env.prefix(), true},
        {"not named", QByteArray(), missing, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The variable is set for this row and restored when the guard leaves scope.
        EnvGuard guard("KVWIN_PREFIX", row.variable);
        if (!row.ok)
            env.dialogs.expectMessage(QStringLiteral("KV-Win"),
                                      QStringLiteral("The folder that KVWIN_PREFIX names does not exist:\r\n") + missing
                                          + QStringLiteral("\r\nKV-Win keeps its drives and settings in that folder. "
                                                           "Correct KVWIN_PREFIX, or unset it to use the usual folder."),
                                      MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);
        // Only the "named and missing" row expects the critical message and a false result.
        EXPECT_EQ(checkNamedPrefix(env.dialogs, row.prefix), row.ok);
        env.dialogs.verify();
        // Checking the prefix must never create the folder.
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

} // namespace kv::test
