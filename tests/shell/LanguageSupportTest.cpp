// The language server's help in the editor, with the real kvls behind it: a mistake
// typed is underlined on its line with a mark in the margin and its message shown for
// the caret's line and on hover; mending it clears them; completion uses the control's
// own list; F12 goes to a Model; the Outline lists the Models and jumps; a server that
// dies is started again.

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "MainWindowFixture.h"
#include "language/CodeAssist.h"
#include "language/LanguageClient.h"
#include "support/EnvGuard.h"
#include "support/Wait.h"

namespace kv::test {
namespace {

using Sci = QsciScintillaBase;

const char* const kProgram = "Global all\n"
                             "Problem Pendulum\n"
                             "   theta = 1 ; omega = 0 ; t = 0 ; g = 9.81\n"
                             "   L = 2\n"
                             "   Initiate Tavrun For Swing Equations theta, omega Of t Step 0.01 To 1\n"
                             "End Problem\n"
                             "Model Swing\n"
                             "   Equations\n"
                             "      theta' = omega\n"
                             "      omega' = -(g/L)*sin(theta)\n"
                             "   End Equations\n"
                             "End Model\n";

class LanguageSupport : public MainWindowFixture
{
protected:
    EnvGuard server{"KVWIN_KVLS", QByteArray(KVLS_PATH)};

    CodeAssist* assist() { return activeDocument() ? activeDocument()->findChild<CodeAssist*>() : nullptr; }

    // Lines (from 0) that carry the error indicator, and those with the margin's mark.
    static QList<int> underlined(QsciScintilla& e)
    {
        QList<int> lines;
        const long length = e.SendScintilla(Sci::SCI_GETLENGTH);
        for (long pos = 0; pos < length; ++pos)
            if (e.SendScintilla(Sci::SCI_INDICATORVALUEAT, CodeAssist::ErrorIndicator, pos)) {
                const int line = static_cast<int>(e.SendScintilla(Sci::SCI_LINEFROMPOSITION, pos));
                if (!lines.contains(line))
                    lines.append(line);
            }
        return lines;
    }
    static QList<int> marked(QsciScintilla& e)
    {
        QList<int> lines;
        for (int line = 0; line < e.lines(); ++line)
            if (e.markersAtLine(line) & (1 << CodeAssist::ErrorMarker))
                lines.append(line);
        return lines;
    }
    void caretTo(QsciScintilla& e, int line, int index) { e.setCursorPosition(line, index); }
};

TEST_F(LanguageSupport, AMistakeTypedIsUnderlinedOnItsLineAndMendingItClearsIt)
{
    writeSettingsFile();
    mainWindow().Form_Load();
    window->mnuFileNew_Click();
    QsciScintilla& e = *activeDocument()->rtfText();
    e.setText(QString::fromLatin1(kProgram));
    ASSERT_TRUE(eventually([&] { return assist() != nullptr; }));
    int shown = 0;
    QObject::connect(assist(), &CodeAssist::findingsShown, assist(), [&] { ++shown; });
    ASSERT_TRUE(eventually([&] { return shown > 0; }));
    EXPECT_TRUE(underlined(e).isEmpty());

    // "L = 2" becomes "L = 2 *" on line 4, typed.
    caretTo(e, 3, 8);
    e.setFocus();
    QTest::keyClicks(e.viewport(), QStringLiteral(" *"));
    ASSERT_TRUE(eventually([&] { return underlined(e) == QList<int>{3}; })) << underlined(e).size();
    EXPECT_EQ(marked(e), QList<int>{3});
    ASSERT_EQ(assist()->findings().size(), 1);
    const QString message = QStringLiteral("expected a value, found the end of the statement");
    EXPECT_EQ(assist()->findings().first().message, message);

    // The caret is on the line: the status bar says what is wrong.
    // (The control tells of a caret move when it next updates the screen.)
    EXPECT_EQ(window->statusBar()->currentMessage(), message);
    caretTo(e, 0, 0);
    EXPECT_TRUE(eventually([&] { return window->statusBar()->currentMessage().isEmpty(); }));
    caretTo(e, 3, 2);
    EXPECT_TRUE(eventually([&] { return window->statusBar()->currentMessage() == message; }));

    // Resting the mouse on the mistake shows it in a tip.
    const long linePos = e.SendScintilla(Sci::SCI_POSITIONFROMLINE, 3UL);
    emit e.SCN_DWELLSTART(static_cast<int>(linePos + 4), 0, 0);
    EXPECT_TRUE(e.SendScintilla(Sci::SCI_CALLTIPACTIVE));

    // Mended: the line is clear again, and so is the margin.
    caretTo(e, 3, 10);
    QTest::keyClick(e.viewport(), Qt::Key_Backspace);
    QTest::keyClick(e.viewport(), Qt::Key_Backspace);
    ASSERT_TRUE(eventually([&] { return underlined(e).isEmpty() && assist()->findings().isEmpty(); }));
    EXPECT_TRUE(marked(e).isEmpty());
    EXPECT_EQ(e.text(3), QStringLiteral("   L = 2\n"));
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

// A load replaces the text without the control's change notices; it is checked all the same.
TEST_F(LanguageSupport, AFileOpenedWithAMistakeIsUnderlined)
{
    QByteArray code(kProgram);
    code.replace("L = 2\n", "L = 2 *\n");
    code.replace("\n", "\r\n");
    const QString file = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Pendulum.kv");
    env.writeFile(file, code);
    writeSettingsFile();
    mainWindow().Form_Load();
    frmDocument* doc = window->openDocument(file);
    ASSERT_NE(doc, nullptr);
    QsciScintilla& e = *doc->rtfText();
    ASSERT_TRUE(eventually([&] { return underlined(e) == QList<int>{3}; })) << underlined(e).size();
    EXPECT_EQ(marked(e), QList<int>{3});
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

// The status line speaks for the active document: another one's mistake does not stay
// on it when a clean file comes to the front.
TEST_F(LanguageSupport, TheStatusLineFollowsTheActiveDocument)
{
    const QString clean = QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Clean.kv");
    env.writeFile(clean, QByteArray(kProgram).replace("\n", "\r\n"));
    writeSettingsFile();
    mainWindow().Form_Load();
    window->mnuFileNew_Click();
    QsciScintilla& e = *activeDocument()->rtfText();
    e.setText(QString::fromLatin1(QByteArray(kProgram).replace("L = 2\n", "L = 2 *\n")));
    ASSERT_TRUE(eventually([&] { return underlined(e) == QList<int>{3}; })) << underlined(e).size();
    caretTo(e, 3, 2);
    const QString message = QStringLiteral("expected a value, found the end of the statement");
    ASSERT_TRUE(eventually([&] { return window->statusBar()->currentMessage() == message; }));

    frmDocument* doc = window->openDocument(clean);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(activeDocument(), doc);
    EXPECT_TRUE(eventually([&] { return window->statusBar()->currentMessage().isEmpty(); }))
        << window->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

TEST_F(LanguageSupport, CompletionAfterInitiateOffersTheSolversInTheControlsList)
{
    writeSettingsFile();
    mainWindow().Form_Load();
    window->mnuFileNew_Click();
    QsciScintilla& e = *activeDocument()->rtfText();
    e.setText(QString::fromLatin1(kProgram));
    ASSERT_TRUE(eventually([&] { return assist() != nullptr; }));

    // A new line after "L = 2", typed: the list comes up after "Initiate ".
    caretTo(e, 3, 8);
    e.setFocus();
    QTest::keyClick(e.viewport(), Qt::Key_Return);
    QTest::keyClicks(e.viewport(), QStringLiteral("Initiate "));
    ASSERT_TRUE(eventually([&] { return e.SendScintilla(Sci::SCI_AUTOCACTIVE) != 0; }));
    QByteArray current(64, '\0');
    e.SendScintilla(Sci::SCI_AUTOCGETCURRENTTEXT, 0UL, current.data());
    EXPECT_STREQ(current.constData(), "Tavrun");
    QTest::keyClick(e.viewport(), Qt::Key_Down);
    QTest::keyClick(e.viewport(), Qt::Key_Return);
    EXPECT_EQ(e.text(4), QStringLiteral("   Initiate Stepwick\n"));
}

TEST_F(LanguageSupport, F12GoesToTheModelAndTheOutlineListsAndJumps)
{
    writeSettingsFile();
    mainWindow().Form_Load();
    window->mnuFileNew_Click();
    frmDocument* doc = activeDocument();
    QsciScintilla& e = *doc->rtfText();
    e.setText(QString::fromLatin1(kProgram));
    ASSERT_TRUE(eventually([&] { return assist() != nullptr; }));

    // The caret in "Swing" of the Initiate line; F12 moves it to the Model.
    caretTo(e, 4, 25);
    QAction* definition = window->findChild<QAction*>(QStringLiteral("actGoToDefinition"));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->shortcut(), QKeySequence(Qt::Key_F12));
    definition->trigger();
    ASSERT_TRUE(eventually([&] { return doc->caretLine() == 7; })) << doc->caretLine();
    EXPECT_EQ(doc->caretColumn(), 7);

    // The Outline, shown from the Window menu, lists the blocks; a click jumps.
    QAction* toggle = window->findChild<QAction*>(QStringLiteral("mnuWindowOutline"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("O&utline"));
    emit window->menu(QStringLiteral("mnuWindow"))->aboutToShow();
    // Just after the Output pane's item, every time the menu is laid anew.
    for (int opening = 0; opening < 2; ++opening) {
        const QList<QAction*> items = window->menu(QStringLiteral("mnuWindow"))->actions();
        const qsizetype at = items.indexOf(toggle);
        ASSERT_GT(at, 0);
        EXPECT_EQ(items.at(at - 1)->objectName(), QStringLiteral("mnuWindowOutput"));
        emit window->menu(QStringLiteral("mnuWindow"))->aboutToShow();
    }
    toggle->trigger();
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("treeOutline"));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(eventually([&] { return tree->topLevelItemCount() == 2; }));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Problem Pendulum"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("Initiate Tavrun For Swing"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Model Swing"));

    caretTo(e, 0, 0);
    emit tree->itemClicked(tree->topLevelItem(1), 0);
    EXPECT_EQ(doc->caretLine(), 7);
    emit tree->itemClicked(tree->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(doc->caretLine(), 5);
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

TEST_F(LanguageSupport, AServerThatDiesIsStartedAgainAndChecksOn)
{
    writeSettingsFile();
    mainWindow().Form_Load();
    window->mnuFileNew_Click();
    QsciScintilla& e = *activeDocument()->rtfText();
    e.setText(QString::fromLatin1(kProgram));
    auto* client = window->findChild<LanguageClient*>();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(eventually([&] { return client->process() && client->process()->state() == QProcess::Running; }));
    EXPECT_EQ(client->starts(), 1);

    client->process()->kill();
    ASSERT_TRUE(eventually([&] { return client->starts() == 2 && client->process(); }));
    // The new server has the document: a mistake made now is found.
    caretTo(e, 3, 8);
    e.setFocus();
    QTest::keyClicks(e.viewport(), QStringLiteral(" *"));
    ASSERT_TRUE(eventually([&] { return underlined(e) == QList<int>{3}; }));
}

TEST_F(LanguageSupport, WithoutTheServerTheEditorWorksAndTheOutlineSaysWhy)
{
    EnvGuard none("KVWIN_KVLS", QByteArray("/nonexistent/kvls"));
    writeSettingsFile();
    mainWindow().Form_Load();
    window->mnuFileNew_Click();
    QsciScintilla& e = *activeDocument()->rtfText();
    e.setText(QString::fromLatin1(kProgram));
    EXPECT_EQ(assist(), nullptr);
    window->findChild<QAction*>(QStringLiteral("mnuWindowOutline"))->trigger();
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("treeOutline"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0),
              QStringLiteral("kvls, the Korvane language server, was not found beside the program."));
    EXPECT_EQ(env.dialogs.requestCount(), 0);
}

} // namespace
} // namespace kv::test
