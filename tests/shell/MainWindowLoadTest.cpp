/*
 * Tests the main window's start-up. Start_Path either derives the installation's paths or ends the
 * program. Form_Load chooses and places the first document, creates the user folder and removes
 * the leftover DOSstart.tmp. Window placement comes from the settings store. Further tests cover
 * the featured demo being missing, saved or closed; the compiler commands following the bnk-KV
 * environment variable; and the mail account probe creating the program key. Each test arranges
 * the fixture's environment, calls Form_Load or Start_Path, then checks the window, the file
 * system, the registry and the dialogs that were answered.
 */
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "MainWindowFixture.h"
#include "platform/SettingsStore.h"

namespace kv::test {
namespace {

// One installation layout: the program folder the system reports, and the tools base and installed
// program folder that Start_Path should derive from it.
struct PathsCase
{
    const char* name;
    QString programDir;
    QString toolsBase;          // empty: the layout is not recognised
    QString installedProgramDir;
};

class InstallationPaths : public MainWindowFixture, public ::testing::WithParamInterface<PathsCase> {};

TEST_P(InstallationPaths, StartPathDerivesThemOrEndsTheProgram)
{
    const PathsCase& c = GetParam();
    // Drive D is added so the DeeperInstall case's folder can exist.
    env.addDrive(QLatin1Char('D'));
    env.system.programDir = c.programDir;
    // bnk-KV is set so SolverEnv can be checked as taken from it, C:\KV.
    env.system.env.insert(QStringLiteral("bnk-KV"), QStringLiteral("C:\\KV"));

    // An empty tools base marks a layout with no base above the program folder. The critical
    // message is expected, answered OK, and the load goes no further.
    if (c.toolsBase.isEmpty()) {
        env.dialogs.expectMessage(
            QStringLiteral("In 'Start_Path' routine ... Exiting!"),
            QStringLiteral("Missing KV-Win's base directory, \\BK-Tools; Can't proceed without it.\r\n"
                           "Did you re-boot since installing KV-Win?\r\n"
                           "Please re-boot or re-install KV-Win AND re-boot."),
            MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);
        // The whole load stops: no greeting, no user folder, no demo.
        mainWindow().Form_Load();
        // Ending is requested once, the current directory stays at C:\, no user folder is made,
        // and the active document has no file name.
        EXPECT_EQ(programEnds, 1);
        EXPECT_EQ(env.fs->currentDirectory(), QStringLiteral("C:\\"));
        EXPECT_FALSE(env.exists(QStringLiteral("C:\\KV-Win\\User")));
        EXPECT_EQ(activeDocument()->Filename(), QString());
        return;
    }

    // This is an ASSERT because the path checks below mean nothing if derivation failed.
    ASSERT_TRUE(mainWindow().Start_Path());
    EXPECT_EQ(programEnds, 0);
    const InstallPaths& p = env.state.paths;
    EXPECT_EQ(p.ProgramDir, c.programDir);
    // For D:\Apps\BK\KV-Win the expected tools base is D:\Apps and the installed folder
    // D:\Apps\KV-Win. The user, demo and settings paths hang off the program folder as given, e.g.
    // D:\Apps\BK\KV-Win\User.
    EXPECT_EQ(p.ProgramSubDir, QStringLiteral("\\KV-Win"));
    EXPECT_EQ(p.ToolsBaseDir, c.toolsBase);
    EXPECT_EQ(p.InstalledProgramDir, c.installedProgramDir);
    EXPECT_EQ(p.SolverEnv, QStringLiteral("C:\\KV"));
    EXPECT_EQ(p.UserDir, c.programDir + QStringLiteral("\\User"));
    EXPECT_EQ(p.DemoDir, c.programDir + QStringLiteral("\\demos\\all"));
    EXPECT_EQ(p.SettingsFile, c.programDir + QStringLiteral("\\KV-Win.ini"));
}

// The two deeper layouts yield a base. C:\KV-Win, one level under the drive, and the drive root do
// not. The last argument names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InstallationPaths,
    ::testing::Values(PathsCase{"ToolsBase", QStringLiteral("C:\\BK-Tools\\KV-Win"), QStringLiteral("C:\\BK-Tools"),
                                QStringLiteral("C:\\BK-Tools\\KV-Win")},
                      PathsCase{"DeeperInstall", QStringLiteral("D:\\Apps\\BK\\KV-Win"), QStringLiteral("D:\\Apps"),
                                QStringLiteral("D:\\Apps\\KV-Win")},
                      PathsCase{"DriveFirstLevel", QStringLiteral("C:\\KV-Win"), {}, {}},
                      PathsCase{"DriveRoot", QStringLiteral("C:\\"), {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the registry remembers before the load: nothing, an existing file, a missing one, a name
// with characters a DOS name cannot hold, a folder with a wildcard, or a named pipe.
enum class Remembered { Nothing, ExistingFile, GoneFile, HostileName, WildcardFolder, Fifo };

struct LoadCase
{
    const char* name;
    bool settingsFile;
    Remembered remembered;
};

class Load : public MainWindowFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, OpensTheRightFirstDocument)
{
    const LoadCase& c = GetParam();
    // mine.kv is the file the ExistingFile case points at. DOSstart.tmp is a leftover the load
    // must delete.
    const QString mine = QStringLiteral("C:\\Work\\mine.kv");
    env.writeFile(mine, "mine\r\n");
    env.writeFile(ProgramDir + QStringLiteral("\\DOSstart.tmp"), "left by a run\r\n");
    // The user folder is removed on the host so the load has to create it.
    QDir(env.host(ProgramDir + QStringLiteral("\\User"))).removeRecursively();
    // Only the case without a settings file queues the greeting.
    if (c.settingsFile)
        writeSettingsFile();
    else
        expectGreeting();
    if (c.remembered == Remembered::ExistingFile)
        rememberFile(QStringLiteral("mine.kv"), QStringLiteral("C:\\Work"));
    if (c.remembered == Remembered::GoneFile)
        rememberFile(QStringLiteral("gone.kv"), QStringLiteral("C:\\Work"));
    if (c.remembered == Remembered::HostileName) {
        // Names the host takes and a DOS name may not hold: the file is there, and the
        // next start treats it as a file that cannot be opened.
        const QString name = QString::fromLatin1(c.name).contains(QLatin1String("Quote")) ? QStringLiteral("a\"b.kv")
                             : QString::fromLatin1(c.name).contains(QLatin1String("Pipe")) ? QStringLiteral("a|b.kv")
                             : QString::fromLatin1(c.name).contains(QLatin1String("Angle")) ? QStringLiteral("<a>.kv")
                                                                                             : QStringLiteral("a\tb.kv");
        env.writeFile(QStringLiteral("C:\\Work\\") + name, "hostile\r\n");
        rememberFile(name, QStringLiteral("C:\\Work"));
    }
    if (c.remembered == Remembered::WildcardFolder) {
        // The file exists on the host under a folder named with *. The load is expected to fall
        // back to the featured demo rather than open it.
        env.writeFile(QStringLiteral("C:\\W*rk\\mine.kv"), "wild\r\n");
        rememberFile(QStringLiteral("mine.kv"), QStringLiteral("C:\\W*rk"));
    }
    if (c.remembered == Remembered::Fifo) {
        env.makeDir(QStringLiteral("C:\\Work"));
        // mkfifo makes a named pipe at the remembered path. Opening it is expected to fail with
        // error 75, shown in the message below, after which the load goes on to the demo.
        ASSERT_EQ(::mkfifo(QFile::encodeName(env.host(QStringLiteral("C:\\Work\\pipe.kv"))).constData(), 0644), 0);
        rememberFile(QStringLiteral("pipe.kv"), QStringLiteral("C:\\Work"));
        env.dialogs.expectMessage(QStringLiteral("Open"),
                                  QStringLiteral("Can't open 'C:\\Work\\pipe.kv'.\r\nError # 75: "
                                                 "Path/File access error (not a regular file)"),
                                  MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);
    }

    frmMain& main = mainWindow();
    main.Form_Load();

    EXPECT_EQ(programEnds, 0);
    ASSERT_EQ(windowCount(), 1);
    frmDocument* doc = activeDocument();
    ASSERT_NE(doc, nullptr);
    if (c.remembered == Remembered::ExistingFile) {
        EXPECT_EQ(doc->windowTitle(), mine);
        EXPECT_EQ(doc->text(), QStringLiteral("mine\r\n"));
        EXPECT_EQ(doc->dialogInitialDir(), ProgramDir + QStringLiteral("\\user"));
    } else {
        EXPECT_EQ(doc->windowTitle(), QStringLiteral("Curvefit example using 3 Lorentzians"));
        EXPECT_EQ(doc->text(), QString::fromLatin1(FeaturedDemoText));
        EXPECT_EQ(doc->dialogInitialDir(), ProgramDir + QStringLiteral("\\demos\\all"));
    }
    // Either way the first document starts unmodified.
    EXPECT_FALSE(doc->IsDirty());

    const QRect placed = main.mdiArea()->currentSubWindow()->geometry();
    // The first child sits at the area's origin, 11500 by 6500 twips, converted to pixels by the
    // window's own per-axis factors.
    EXPECT_EQ(placed, QRect(0, 0, main.twipsToPixelsX(11500), main.twipsToPixelsY(6500)));

    EXPECT_TRUE(env.fs->isDirectory(ProgramDir + QStringLiteral("\\User")));
    // The load switches to drive C and into the user folder it created.
    EXPECT_EQ(env.fs->currentDrive(), QLatin1Char('C'));
    EXPECT_EQ(env.fs->currentDirectory(), ProgramDir + QStringLiteral("\\User"));
    EXPECT_FALSE(env.exists(ProgramDir + QStringLiteral("\\DOSstart.tmp")));
    // A normal load leaves the exit confirmation unset.
    EXPECT_FALSE(main.exitConfirmed());
}

// FirstStart is the one case without the settings file, hence the one expecting the greeting.
INSTANTIATE_TEST_SUITE_P(Starts, Load,
                         ::testing::Values(LoadCase{"FirstStart", false, Remembered::Nothing},
                                           LoadCase{"WithSettingsFile", true, Remembered::Nothing},
                                           LoadCase{"RememberedFile", true, Remembered::ExistingFile},
                                           LoadCase{"RememberedFileGone", true, Remembered::GoneFile},
                                           LoadCase{"RememberedNameWithQuote", true, Remembered::HostileName},
                                           LoadCase{"RememberedNameWithPipe", true, Remembered::HostileName},
                                           LoadCase{"RememberedNameWithAngles", true, Remembered::HostileName},
                                           LoadCase{"RememberedNameWithTab", true, Remembered::HostileName},
                                           LoadCase{"RememberedFolderWithStar", true, Remembered::WildcardFolder},
                                           LoadCase{"RememberedFifo", true, Remembered::Fifo}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowFixture, StartUpBuildsNothingOfTheDemoBrowserAndEveryButtonHasAnIcon)
{
    writeSettingsFile();
    frmMain& main = mainWindow();
    main.Form_Load();

    // The browser and its catalogue wait for the first "Run a Demo".
    for (const QWidget* widget : QApplication::allWidgets())
        EXPECT_NE(widget->objectName(), QStringLiteral("frmDemo"));
    // Each toolbar key must resolve to an action before its icon is read; the key is streamed into
    // any failure message.
    for (const char* key : {"New", "Open", "Save", "Print", "Undo", "Cut", "Copy", "Paste", "Find", "Submit", "Data",
                            "Demo", "Output"}) {
        ASSERT_NE(main.toolbarAction(QString::fromLatin1(key)), nullptr) << key;
        EXPECT_FALSE(main.toolbarAction(QString::fromLatin1(key))->icon().isNull()) << key;
    }
    // The first document's window also carries an icon.
    EXPECT_FALSE(main.mdiArea()->currentSubWindow()->windowIcon().isNull());
}

TEST_F(MainWindowFixture, MissingFeaturedDemoIsReportedAndTheProgramGoesOn)
{
    writeSettingsFile();
    // The demo is removed on the host so Form_Load meets error 53. The message is answered OK, and
    // the load goes on with an untitled document.
    QFile::remove(env.host(FeaturedDemoPath));
    env.dialogs.expectMessage(QStringLiteral("Open"),
                              QStringLiteral("Can't open '") + FeaturedDemoPath +
                                  QStringLiteral("'.\r\nError # 53: File not found"),
                              MsgIcon::Exclamation, MsgButtons::OK, MsgAnswer::OK);

    mainWindow().Form_Load();

    ASSERT_EQ(windowCount(), 1);
    EXPECT_EQ(activeDocument()->windowTitle(), QStringLiteral("(untitled)"));
}

// The featured demo's caption is a description, not a file name: Save asks for a name in
// the user folder, proposing the demo's own file, and the shipped demo stays as it was.
TEST_F(MainWindowFixture, SavingTheFeaturedDemoAsksForANameInTheUserFolder)
{
    writeSettingsFile();
    mainWindow().Form_Load();
    frmDocument* doc = activeDocument();
    ASSERT_NE(doc, nullptr);
    // The featured demo opens with no file path, which is why Save has to ask for a name.
    EXPECT_EQ(doc->FilePath(), QString());
    doc->setText(QStringLiteral("edited\r\n"));

    const QString userDir = ProgramDir + QStringLiteral("\\User");
    const QString saved = userDir + QStringLiteral("\\CurveFit3L.kv");
    // The save dialog request is checked field by field and answered with the path in the user
    // folder.
    env.dialogs.expectFileDialogMatching(
        [&](const FileDialogRequest& r) {
            EXPECT_EQ(r.kind, FileDialogKind::Save);
            EXPECT_EQ(r.title, QStringLiteral("Save KV Code File"));
            EXPECT_EQ(r.fileName, QStringLiteral("CurveFit3L.kv"));
            EXPECT_EQ(r.initialDir, userDir);
        },
        saved);
    mainWindow().fileCommands().mnuFileSave_Click();

    // Saving writes a line break after the text: "edited\r\n" becomes "edited\r\n\r\n". The
    // description is not used as a file name, and the shipped demo and its folder stay unchanged.
    EXPECT_EQ(env.readFile(saved), QByteArray("edited\r\n\r\n"));
    EXPECT_EQ(doc->FilePath(), saved);
    EXPECT_EQ(doc->windowTitle(), QStringLiteral("CurveFit3L.kv"));
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_FALSE(env.exists(userDir + QStringLiteral("\\Curvefit example using 3 Lorentzians")));
    EXPECT_EQ(env.readFile(FeaturedDemoPath), FeaturedDemoText);
    EXPECT_EQ(QDir(env.host(ProgramDir + QStringLiteral("\\demos\\all"))).entryList(QDir::Files),
              QStringList{QStringLiteral("CurveFit3L.kv")});

    // Saved once, it is a file of its own: the next Save writes it without asking.
    doc->setText(QStringLiteral("again\r\n"));
    mainWindow().fileCommands().mnuFileSave_Click();
    EXPECT_EQ(env.readFile(saved), QByteArray("again\r\n\r\n"));
}

// The closing prompt's Yes on the featured demo asks for a name the same way.
TEST_F(MainWindowFixture, ClosingTheEditedFeaturedDemoAsksForAName)
{
    writeSettingsFile();
    mainWindow().Form_Load();
    frmDocument* doc = activeDocument();
    doc->setText(QStringLiteral("edited\r\n"));
    // The closing prompt is titled with the demo's description. Yes leads to the save dialog,
    // which is answered with no file, so the close is cancelled.
    env.dialogs.expectMessage(QStringLiteral("Curvefit example using 3 Lorentzians"),
                              QStringLiteral("The text in this window has been modified.\rDo you wish to save it?"),
                              MsgIcon::Information, MsgButtons::YesNoCancel, MsgAnswer::Yes);
    env.dialogs.expectFileDialogMatching(
        [](const FileDialogRequest& r) { EXPECT_EQ(r.fileName, QStringLiteral("CurveFit3L.kv")); }, std::nullopt);

    EXPECT_FALSE(doc->QueryUnload()); // cancelled at the dialog: the text stays
    EXPECT_TRUE(doc->IsDirty());
    EXPECT_FALSE(env.exists(ProgramDir + QStringLiteral("\\User\\Curvefit example using 3 Lorentzians")));
}

// One value for bnk-KV (empty: the variable is not set) and whether the compiler commands should
// be on.
struct SolverCase
{
    const char* name;
    QString bnkKV;
    bool commandsOn;
};

class CompilerCommands : public MainWindowFixture, public ::testing::WithParamInterface<SolverCase> {};

TEST_P(CompilerCommands, FollowTheSolverVariable)
{
    writeSettingsFile();
    if (!GetParam().bnkKV.isEmpty())
        env.system.env.insert(QStringLiteral("bnk-KV"), GetParam().bnkKV);

    frmMain& main = mainWindow();
    main.Form_Load();

    const bool on = GetParam().commandsOn;
    // The four run commands follow the variable; viewing plots and output, demos and e-mail stay
    // enabled either way.
    for (const char* item : {"mnuKV_Submit", "mnuKV_Data", "mnuKV_SubmitFromA", "mnuKV_OutputToA"})
        EXPECT_EQ(main.action(QString::fromLatin1(item))->isEnabled(), on) << item;
    for (const char* item : {"mnuKV_Plots", "mnuKV_Output", "mnuKV_Demo", "mnuKV_eMail"})
        EXPECT_TRUE(main.action(QString::fromLatin1(item))->isEnabled()) << item;
    // processEvents is needed before checking visibility, because the toolbar lays its buttons out
    // on the next pass.
    QApplication::processEvents(); // the toolbar lays its buttons out on the next pass
    // Submit and Data are checked both as actions and as the toolbar's widgets for them, while the
    // Demo button stays visible.
    for (const char* key : {"Submit", "Data"}) {
        QAction* button = main.toolbarAction(QString::fromLatin1(key));
        EXPECT_EQ(button->isVisible(), on) << key;
        EXPECT_EQ(main.toolBar()->widgetForAction(button)->isVisible(), on) << key;
    }
    EXPECT_TRUE(main.toolBar()->widgetForAction(main.toolbarAction(QStringLiteral("Demo")))->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Solver, CompilerCommands,
                         ::testing::Values(SolverCase{"Unset", {}, false},
                                           SolverCase{"Set", QStringLiteral("C:\\KV"), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stored setting texts, and the twips expected for left, top, width and height.
struct PlacementCase
{
    const char* name;
    QStringList stored; // MainLeft, MainTop, MainWidth, MainHeight; empty: nothing stored
    QList<double> twips;
};

class Placement : public MainWindowFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, ComesFromTheSettingsStore)
{
    writeSettingsFile();
    const PlacementCase& c = GetParam();
    const QStringList keys{QStringLiteral("MainLeft"), QStringLiteral("MainTop"), QStringLiteral("MainWidth"),
                           QStringLiteral("MainHeight")};
    // Only as many keys as the case holds are saved: none for Defaults.
    for (int i = 0; i < c.stored.size(); ++i)
        env.settings->save(QStringLiteral("KV-Win"), QStringLiteral("Settings"), keys[i], c.stored[i]);

    frmMain& main = mainWindow();
    main.Form_Load();

    // Position and frame size are both compared after converting twips per axis.
    EXPECT_EQ(main.pos(), QPoint(main.twipsToPixelsX(c.twips[0]), main.twipsToPixelsY(c.twips[1])));
    // Width and height are the outer frame's, as the stored values are.
    EXPECT_EQ(main.frameGeometry().size(), QSize(main.twipsToPixelsX(c.twips[2]), main.twipsToPixelsY(c.twips[3])));
}

// Defaults are 1000, 1000, 12500 and 9500 twips. In Unreadable, "left" falls back to 1000, "300"
// is kept, the empty width falls back to 12500 and "x" to 9500. Stored shows a fraction such as
// 720.5 is kept.
INSTANTIATE_TEST_SUITE_P(
    Stores, Placement,
    ::testing::Values(PlacementCase{"Defaults", {}, {1000, 1000, 12500, 9500}},
                      PlacementCase{"Stored",
                                    {QStringLiteral("1440"), QStringLiteral("720.5"), QStringLiteral("7200"),
                                     QStringLiteral("4320")},
                                    {1440, 720.5, 7200, 4320}},
                      PlacementCase{"Unreadable",
                                    {QStringLiteral("left"), QStringLiteral("300"), QString(), QStringLiteral("x")},
                                    {1000, 300, 12500, 9500}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored values that are no number, or lie far off the screen, put the window on the
// screen: a number falls back to its default, a position into the screen's reach, a size
// to no more than the screen's (or the default's).
class FarPlacement : public MainWindowFixture, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(FarPlacement, IsBroughtOntoTheScreen)
{
    writeSettingsFile();
    const QStringList keys{QStringLiteral("MainLeft"), QStringLiteral("MainTop"), QStringLiteral("MainWidth"),
                           QStringLiteral("MainHeight")};
    // Every case here stores all four keys.
    for (int i = 0; i < keys.size(); ++i)
        env.settings->save(QStringLiteral("KV-Win"), QStringLiteral("Settings"), keys[i], GetParam().stored[i]);
    frmMain& main = mainWindow();
    main.Form_Load();

    // availableVirtualGeometry spans all screens, so the frame is checked against the whole
    // desktop.
    const QRect area = main.screen()->availableVirtualGeometry();
    const QRect frame = main.frameGeometry();
    EXPECT_TRUE(area.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    // The frame's left edge must sit at least 100 pixels in from the area's right edge, and its
    // top at least 50 pixels above the bottom edge.
    EXPECT_LE(frame.left(), area.right() - 99);
    EXPECT_LE(frame.top(), area.bottom() - 49);
    EXPECT_GE(frame.width(), 1);
    EXPECT_GE(frame.height(), 1);
    // The bound is the larger of the screen and the default 12500 by 9500 twips, so a default
    // frame passes on a small screen.
    EXPECT_LE(frame.width(), std::max(area.width(), main.twipsToPixelsX(12500)));
    EXPECT_LE(frame.height(), std::max(area.height(), main.twipsToPixelsY(9500)));
    // The placement read back in twips must be finite even after nan or inf was stored.
    const QRectF twips = main.placementTwips();
    for (const double v : {twips.x(), twips.y(), twips.width(), twips.height()})
        EXPECT_TRUE(std::isfinite(v));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FarPlacement,
    ::testing::Values(
        PlacementCase{"Huge", {QStringLiteral("1e30"), QStringLiteral("1e30"), QStringLiteral("1e30"), QStringLiteral("1e30")}, {}},
        PlacementCase{"NotNumbers", {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf"), QStringLiteral("nan")}, {}},
        PlacementCase{"FarLeftAndAbove",
                      {QStringLiteral("-1e12"), QStringLiteral("-1e12"), QStringLiteral("-1e12"), QStringLiteral("-1e12")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One state of the mail account manager key, and whether the program key should exist after the
// load.
struct MailCase
{
    const char* name;
    QString defaultAccount; // empty: no value stored
    QString accountKey;     // under ...\accounts\, empty: none
    bool programKeyAfter;
};

class MailAccountProbe : public MainWindowFixture, public ::testing::WithParamInterface<MailCase> {};

TEST_P(MailAccountProbe, CreatesTheProgramKeyOnlyForAKnownAccount)
{
    writeSettingsFile();
    const MailCase& c = GetParam();
    // The manager key is created in every case; the default account value and the account subkey
    // are each optional.
    const QString manager = QStringLiteral("Software\\microsoft\\internet account manager");
    env.registry->createKey(RootKey::CurrentUser, manager);
    if (!c.defaultAccount.isEmpty())
        env.registry->setValue(RootKey::CurrentUser, manager, QStringLiteral("Default Mail Account"),
                               RegistryValue::fromText(c.defaultAccount));
    if (!c.accountKey.isEmpty())
        env.registry->createKey(RootKey::CurrentUser, manager + QStringLiteral("\\accounts\\") + c.accountKey);

    mainWindow().Form_Load();

    EXPECT_EQ(env.registry->keyExists(RootKey::CurrentUser, mdlRegistryAPI::ProgramKey), c.programKeyAfter);
}

// With no default value stored and account 00000001 present, the key is made. With default
// 00000007 and that account present, it is made too. With default 00000007 and no account key, it
// is not.
INSTANTIATE_TEST_SUITE_P(Accounts, MailAccountProbe,
                         ::testing::Values(MailCase{"DefaultAccountNumber", {}, QStringLiteral("00000001"), true},
                                           MailCase{"NamedAccount", QStringLiteral("00000007"),
                                                    QStringLiteral("00000007"), true},
                                           MailCase{"NoAccount", QStringLiteral("00000007"), {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::test
