/*
 * Drives the demo browser's Submit Demo, Edit Demo and View Answer buttons by mouse clicks and
 * checks what each one leaves behind. That covers the recorded process starts and their window
 * states, the documents loaded into the main window, the shared state's code file name and folder,
 * the values written under the registry maker key, and which of the browser and main window is
 * shown. Table-driven tests clear the recorded processes and documents and build a new
 * DemoBrowserHost for each case, so no window or selection carries over. Demo, answer and plot
 * files are laid on the test file system before the browser opens, because the actions read them
 * when clicked.
 */
#include "DemoTestSupport.h"
#include "demos/DemoCatalogue.h"
#include "services/RegistryApi.h"

namespace kv::test {
namespace {

using DemoActionsTest = DemoFixture;

// Full paths of the featured demo and its answer; DemoDir and AnswersDir come from the test
// support header.
const QString Featured = DemoDir + QStringLiteral("\\CurveFit3L.kv");
const QString FeaturedAnswer = AnswersDir + QStringLiteral("\\CurveFit3L.out");
// Keeps its trailing backslash: it is both the expected ActivePath registry value and the prefix
// of the plot path on the viewer's command line.
const QString PlotsFolder = QStringLiteral("C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\");
// Ends in a space so that the plot's full path appended to it forms the whole expected command
// line.
const QString Viewer = QStringLiteral("C:\\BK-Tools\\KV-Win\\..\\plots.exe ");
// CurveFit3L.kv is longer than 8.3: it goes by its short name (the launcher maps it back).
const QString DemoRun = QStringLiteral(
    "C:\\BK-Tools\\KV-Win\\run-KV-Linux.pif curvef~1 c:\\bk-tools\\kv-win\\demos\\all c: c:\\bk-tools ");

// Reads a named value under MakerKey for the current user from the test registry. An absent value
// yields "<missing>", so a failed expectation prints readable text instead of comparing against an
// empty string.
QString makerValue(TestEnvironment& env, const char* name)
{
    const auto v = env.registry->value(RootKey::CurrentUser, mdlRegistryAPI::MakerKey, QString::fromLatin1(name));
    return v ? v->text : QStringLiteral("<missing>");
}

TEST_F(DemoActionsTest, SubmitDemoRunsTheDemoFromItsInstalledPlaceInDemoMode)
{
    // The second case checks that Submit still runs the .kv demo after View Answer has switched
    // the selection to the .out name.
    const struct { const char* name; bool viewAnswerFirst; } cases[] = {
        {"right after opening", false},
        {"after View Answer left the answer name selected", true},
    };
    // The launcher program is never laid on disk, so starts must be recorded without the program
    // existing.
    env.processes->allowMissingPrograms = true;
    layDemo(Featured);
    layDemo(FeaturedAnswer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.processes->started.clear();
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        // Points the current code folder at the user's own folder, so the expected command line
        // proves the run uses the demo's installed folder instead.
        env.state.CodeFileDir = QStringLiteral("C:\\BK-Tools\\KV-Win\\User"); // the user's own file
        frmDemo& window = open();
        if (c.viewAnswerFirst) {
            // No plot viewer installed: the browser stays shown with "CurveFit3L.out" selected.
            QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton);
            ASSERT_EQ(window.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.out"));
        }

        QTest::mouseClick(&button(window, "cmdRunDemo"), Qt::LeftButton);

        EXPECT_EQ(startedCommandLines(), QStringList{DemoRun});
        // The demo run starts in a normal window, unlike the maximized plot viewer.
        EXPECT_EQ(env.processes->started.value(0).state, WindowState::Normal);
        EXPECT_EQ(env.state.DemoFlag, QStringLiteral("demo"));
        // After the run the selection is back on the demo's .kv name, even in the case that began
        // on the .out name.
        EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.kv"));
        EXPECT_TRUE(window.isVisible()) << "the browser stays shown";
        EXPECT_FALSE(main.visible);
    }
}

TEST_F(DemoActionsTest, EditDemoLoadsIntoAnEmptyDocumentWindow)
{
    // None means no document is open, Empty means a new blank document is active, and WithText
    // means that blank document has been typed into.
    enum class Active { None, Empty, WithText };
    const struct {
        const char* name;
        Active active;
        int tab;
        QString row;
        QString file;
        // Only WithText expects a second document, because a document holding text is never
        // reused.
        size_t documentsAfter;
    } cases[] = {
        {"no document open", Active::None, 0, FeaturedDemo, "CurveFit3L.kv", 1},
        {"empty active document reused", Active::Empty, 0, FeaturedDemo, "CurveFit3L.kv", 1},
        {"active document with text kept", Active::WithText, 0, FeaturedDemo, "CurveFit3L.kv", 2},
        {"guide row opens its text", Active::Empty, 6, "^Initiate-stmt", "^Initiate-stmt.txt", 1},
    };
    layDemo(Featured, "Find a, b\r\nTo fit\r\n");
    layDemo(DemoDir + "\\^Initiate-stmt.txt", "Initiate guide\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the list and the active pointer are reset so the cases do not share documents.
        main.documents.clear();
        main.active = nullptr;
        if (c.active != Active::None)
            main.mnuFileNew_Click();
        if (c.active == Active::WithText)
            main.active->setText(QStringLiteral("my own work"));
        // Captured so that reuse can be checked by identity: an empty active document must be the
        // very window that receives the demo.
        frmDocument* before = main.active;
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        frmDemo& window = open();
        // Tab 6 is Solvers; clicking its guide row selects the guide's .txt name instead of a .kv
        // demo.
        if (c.tab != 0)
            clickRow(window, c.tab, c.row);

        QTest::mouseClick(&button(window, "cmdEditDemo"), Qt::LeftButton);

        ASSERT_EQ(main.documents.size(), c.documentsAfter);
        if (c.active == Active::Empty) {
            EXPECT_EQ(main.active, before);
        }
        if (before && c.active == Active::WithText) {
            EXPECT_EQ(before->text(), QStringLiteral("my own work"));
        }
        EXPECT_EQ(main.active->Filename(), DemoDir + "\\" + c.file);
        // The loaded text must match the file byte for byte, CR LF line ends included.
        EXPECT_EQ(main.active->text(), QString::fromLatin1(env.readFile(DemoDir + "\\" + c.file)));
        EXPECT_EQ(env.state.CodeFileName, c.file);
        // Edit Demo stores the demo folder without a trailing separator, while View Answer stores
        // the answers folder with one.
        EXPECT_EQ(env.state.CodeFileDir, DemoDir);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(main.visible);
        EXPECT_TRUE(env.processes->started.isEmpty());
    }
}

TEST_F(DemoActionsTest, ViewAnswerLoadsTheAnswerAndStartsItsPlot)
{
    const struct {
        const char* name;
        bool viewer;
        // Each extension listed is laid as a plot file; the remaining extensions are removed from
        // disk.
        QStringList plots; // in the answers folder
        QStringList started;
        bool browserShown;
    } cases[] = {
        {"gif before plt", true, {".gif", ".plt"}, {Viewer + PlotsFolder + "CurveFit3L.gif"}, false},
        {"plt only", true, {".plt"}, {Viewer + PlotsFolder + "CurveFit3L.plt"}, false},
        {"no plot", true, {}, {}, false},
        {"no plot viewer", false, {".gif"}, {}, true},
    };
    layDemo(Featured);
    layDemo(FeaturedAnswer, "x = 1.5\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.processes->started.clear();
        main.documents.clear();
        main.active = nullptr;
        // Both extensions are set up on every pass, so a plot laid in an earlier case cannot leak
        // into the next.
        for (const QString& ext : {QStringLiteral(".gif"), QStringLiteral(".plt")}) {
            const QString plot = AnswersDir + "\\CurveFit3L" + ext;
            if (c.plots.contains(ext))
                layDemo(plot, "GIF89a");
            else if (env.exists(plot))
                env.fs->removeFile(plot);
        }
        // The viewer is laid or deleted per case; with no viewer the answer still loads but
        // nothing starts.
        if (c.viewer)
            layViewer();
        else if (env.exists(QStringLiteral("C:\\BK-Tools\\plots.exe")))
            env.fs->removeFile(QStringLiteral("C:\\BK-Tools\\plots.exe"));
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        frmDemo& window = open();

        QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton);

        ASSERT_EQ(main.documents.size(), 1u);
        EXPECT_EQ(main.active->Filename(), AnswersDir + "\\CurveFit3L.out");
        EXPECT_EQ(main.active->text(), QStringLiteral("x = 1.5\r\n"));
        EXPECT_EQ(env.state.CodeFileName, QStringLiteral("CurveFit3L.out"));
        EXPECT_EQ(env.state.CodeFileDir, AnswersDir + "\\");
        EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.out"));
        EXPECT_EQ(startedCommandLines(), c.started);
        if (!c.started.isEmpty()) {
            EXPECT_EQ(env.processes->started.value(0).state, WindowState::Maximized);
            // fileIn holds only the plot's file name, the text after the last backslash of the
            // command line, e.g. "CurveFit3L.gif".
            EXPECT_EQ(makerValue(env, "fileIn"), c.started.first().section('\\', -1));
            EXPECT_EQ(makerValue(env, "ActivePath"), PlotsFolder);
            EXPECT_EQ(makerValue(env, "ProgramPath"), ProgramDir);
        }
        // Only a missing viewer keeps the browser shown; with a viewer but no plot, the browser
        // still hides.
        EXPECT_EQ(window.isVisible(), c.browserShown);
        // With the browser hidden the main window comes back with the answer loaded.
        EXPECT_EQ(main.visible, !c.browserShown);
    }
}

TEST_F(DemoActionsTest, APlotViewerThatCannotStartIsNamedInTheStatusBar)
{
    layDemo(Featured);
    layDemo(FeaturedAnswer, "x = 1.5\r\n");
    layDemo(AnswersDir + "\\CurveFit3L.gif", "GIF89a");
    // The viewer file exists but holds text, so starting it fails.
    env.writeFile(QStringLiteral("C:\\BK-Tools\\plots.exe"), "not a program"); // not executable
    frmDemo& window = open();

    QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton);

    // A failed start shows no message box; the status bar alone reports it.
    EXPECT_EQ(env.dialogs.requestCount(), 0);
    EXPECT_TRUE(env.processes->started.isEmpty());
    // The status names the viewer path as built from the program folder, with its ".." kept as is.
    EXPECT_EQ(main.statuses, QStringList{QStringLiteral("Could not start C:\\BK-Tools\\KV-Win\\..\\plots.exe")});
    EXPECT_EQ(main.active->Filename(), FeaturedAnswer);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(main.visible);
}

TEST_F(DemoActionsTest, ViewAnswerOnAGuideLoadsTheNameTheButtonChecked)
{
    layDemo(AnswersDir + "\\^FIND-stmt.out", "guide answer\r\n");
    frmDemo& window = open();
    clickRow(window, 6, QStringLiteral("^FIND-stmt"));
    // Enabled because the guide's answer exists under its .out name in the answers folder.
    ASSERT_TRUE(button(window, "cmdViewAnswer").isEnabled());

    QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton);

    ASSERT_NE(main.active, nullptr);
    EXPECT_EQ(main.active->Filename(), AnswersDir + "\\^FIND-stmt.out");
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("^FIND-stmt.out"));
}

TEST_F(DemoActionsTest, EditDemoAfterViewAnswerOpensTheDemoNotItsAnswer)
{
    layDemo(Featured, "Find demo\r\n");
    layDemo(FeaturedAnswer, "answer\r\n");
    frmDemo& window = open();
    // With no viewer on disk the answer loads and the browser stays open for the next click.
    QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton); // no viewer: stays shown
    ASSERT_TRUE(window.isVisible());

    // A second View Answer on the ".out" name does nothing.
    QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton);
    // Still one document: the repeated click on the already selected .out name opened nothing
    // more.
    ASSERT_EQ(main.documents.size(), 1u);

    QTest::mouseClick(&button(window, "cmdEditDemo"), Qt::LeftButton);

    // The answer's document holds text, so Edit Demo opens the demo in a new window instead of
    // replacing it.
    ASSERT_EQ(main.documents.size(), 2u) << "the answer's window is not empty";
    EXPECT_EQ(main.active->Filename(), Featured);
    EXPECT_EQ(main.active->text(), QStringLiteral("Find demo\r\n"));
    EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("CurveFit3L.kv"));
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("CurveFit3L.kv"));
}

TEST_F(DemoActionsTest, EditDemoAfterViewAnswerOnAGuideOpensTheGuide)
{
    layDemo(DemoDir + "\\^FIND-stmt.txt", "Find guide\r\n");
    layDemo(AnswersDir + "\\^FIND-stmt.out", "guide answer\r\n");
    frmDemo& window = open();
    clickRow(window, 6, QStringLiteral("^FIND-stmt"));
    QTest::mouseClick(&button(window, "cmdViewAnswer"), Qt::LeftButton); // no viewer: stays shown
    ASSERT_TRUE(window.isVisible());
    // View Answer moved the selection from the guide's .txt name to its .out name.
    ASSERT_EQ(window.browser().selectedDemoFile(), QStringLiteral("^FIND-stmt.out"));

    QTest::mouseClick(&button(window, "cmdEditDemo"), Qt::LeftButton);

    EXPECT_EQ(env.dialogs.requestCount(), 0);
    ASSERT_EQ(main.documents.size(), 2u);
    EXPECT_EQ(main.active->Filename(), DemoDir + "\\^FIND-stmt.txt");
    EXPECT_EQ(main.active->text(), QStringLiteral("Find guide\r\n"));
    // Edit Demo switches the selection back from the .out name to the guide's .txt name.
    EXPECT_EQ(window.browser().selectedDemoFile(), QStringLiteral("^FIND-stmt.txt"));
    EXPECT_EQ(env.state.CodeFileName, QStringLiteral("^FIND-stmt.txt"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(main.visible);
}

TEST_F(DemoActionsTest, AMissingFileIsReportedAndTheBrowserStays)
{
    // Each action reports the failure in a box whose title names its own click routine.
    const struct { const char* name; const char* button; const char* routine; } cases[] = {
        {"Edit Demo", "cmdEditDemo", "cmdEditDemo_Click"},
        {"View Answer", "cmdViewAnswer", "cmdViewAnswer_Click"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_unique<DemoBrowserHost>(*env.ctx);
        frmDemo& window = open();
        // The expected critical box and the OK answer to give it are queued before the click that
        // raises it.
        env.dialogs.expectMessage(QStringLiteral("In '%1' routine ...").arg(QString::fromLatin1(c.routine)),
                                  QStringLiteral("Unexpected error # 53 occured: File not found"),
                                  MsgIcon::Critical, MsgButtons::OK, MsgAnswer::OK);

        // Both buttons start enabled although nothing is on disk.
        QTest::mouseClick(&button(window, c.button), Qt::LeftButton);

        // Confirms that the queued box was shown exactly as expected.
        env.dialogs.verify();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(main.visible);
        // A failed load starts no process, so the browser stays shown and the main window stays
        // hidden.
        EXPECT_TRUE(env.processes->started.isEmpty());
    }
}

} // namespace
} // namespace kv::test
