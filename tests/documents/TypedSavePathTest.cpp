// What users type into the real save dialog's name box, saved by a real document: each
// case is checked by the file that appears on disk.

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "services/Context.h"
#include "services/InstallPaths.h"
#include "support/TestEnvironment.h"

namespace kv::test {
namespace {

// Answers the modal windows as they come up: each file dialog gets the next typed name
// (an empty one cancels), each message box is read and closed.
class Typist
{
public:
    // A timer polls every 20 ms. Each file dialog takes the next name from the front of the queue.
    explicit Typist(std::deque<QString> names) : m_names(std::move(names))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
        m_timer.start(20);
    }

    // One entry for each message box shown, written as title | text.
    QStringList messages;
    QStringList startFolders;
    int dialogs = 0;

private:
    void step()
    {
        // Once the deadline has passed, whatever modal is open is rejected and the test fails,
        // instead of waiting on it.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && m_deadline.hasExpired()) {
            ADD_FAILURE() << "a dialog was left open";
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        // m_last keeps a window from being answered twice while it is still closing. Being a
        // QPointer, it clears when that window is destroyed.
        if (!modal || modal == m_last)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_last = box;
            messages << box->windowTitle() + QStringLiteral(" | ") + box->text();
            // Boxes with an OK button are answered OK; any other box is rejected.
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            m_last = dialog;
            ++dialogs;
            startFolders << dialog->directory().absolutePath();
            // Once the names run out the name is empty, and an empty name rejects the dialog,
            // which cancels the save.
            const QString name = m_names.empty() ? QString() : m_names.front();
            if (!m_names.empty())
                m_names.pop_front();
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            // The name box is found by its object name and filled in as if typed, then the dialog
            // is accepted.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            static_cast<QDialog*>(dialog)->accept();
        }
    }

    std::deque<QString> m_names;
    QTimer m_timer;
    QDeadlineTimer m_deadline{20000}; // no run may hang on a dialog nobody answers
    QPointer<QWidget> m_last;
};

struct TypedRow
{
    const char* name;
    QString typed;    // {host:...} is replaced by the host path of the DOS path after it
    QString expected; // the DOS path the dialog gives
    QString onDisk;   // where the file must appear, when not at expected's letters exactly
};

class TypedSavePath : public ::testing::TestWithParam<TypedRow>
{
};

TEST_P(TypedSavePath, SavesWhereTheTypedPathPoints)
{
    const TypedRow& row = GetParam();
    TestEnvironment env;
    env.layInstallation();
    env.addDrive(QLatin1Char('A'));
    env.makeDir(QStringLiteral("C:\\Work"));
    env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
    // The real Qt dialog service runs over the test file system, so a real QFileDialog comes up
    // and Typist has to answer it.
    QtDialogService real(*env.fs);
    Context ctx{*env.fs, *env.registry, *env.settings, *env.processes, env.system, real, env.state,
                nullptr, nullptr, {}};
    frmDocument doc(ctx);
    doc.setText(QStringLiteral("x = 1\r\n"));

    QString typed = row.typed;
    // For "{host:C:\Work\h.kv}", mid(6, size - 7) drops the six characters of "{host:" and the
    // closing brace. That leaves the DOS path, which is then turned into its host path.
    if (typed.startsWith(QLatin1String("{host:")))
        typed = env.host(typed.mid(6, typed.size() - 7));
    // Built before AskFilename, which blocks in the modal dialog; only Typist's timer can answer
    // it.
    Typist typist({typed});
    const QString path = doc.AskFilename(DialogMode::Save);
    // An empty path means the dialog was cancelled, so nothing is saved.
    if (!path.isEmpty())
        doc.SaveFile(path);

    EXPECT_EQ(typist.startFolders.value(0), env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\User")))
        << "an untitled text is saved to the user folder first";
    EXPECT_EQ(path, row.expected);
    EXPECT_TRUE(typist.messages.isEmpty()) << typist.messages.join(QLatin1Char('\n')).toStdString();
    // The saved bytes end with one more line end than the text, as every save adds one.
    EXPECT_EQ(env.readFile(row.onDisk.isEmpty() ? row.expected : row.onDisk), QByteArray("x = 1\r\n\r\n"));
    EXPECT_FALSE(doc.IsDirty());
}

// A path typed in lower case comes back with the typed letters and an upper-case drive, and the
// file is read back at the folder's own spelling. A relative path is taken from the User folder. A
// path from the root takes the drive C.
INSTANTIATE_TEST_SUITE_P(
    Rows, TypedSavePath,
    ::testing::Values(
        TypedRow{"DosPath", QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Damped.kv"),
                 QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Damped.kv"), {}},
        TypedRow{"DosPathInAnyCase", QStringLiteral("c:\\bk-tools\\kv-win\\user\\m.kv"),
                 QStringLiteral("C:\\bk-tools\\kv-win\\user\\m.kv"), QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\m.kv")},
        TypedRow{"DriveAndName", QStringLiteral("a:name.kv"), QStringLiteral("A:\\name.kv"), {}},
        TypedRow{"RelativeDosPath", QStringLiteral("..\\x.kv"), QStringLiteral("C:\\BK-Tools\\KV-Win\\x.kv"), {}},
        TypedRow{"FromTheRoot", QStringLiteral("\\Work\\r.kv"), QStringLiteral("C:\\Work\\r.kv"), {}},
        TypedRow{"HostPath", QStringLiteral("{host:C:\\Work\\h.kv}"), QStringLiteral("C:\\Work\\h.kv"), {}},
        TypedRow{"PlainName", QStringLiteral("plain.kv"), QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\plain.kv"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that is not there: the user is told, the dialog comes back, nothing is written.
TEST(TypedSavePathMissing, AFolderThatIsNotThereIsSaidAndTheDialogStaysOpen)
{
    TestEnvironment env;
    env.layInstallation();
    env.state.paths = computeInstallPaths(env.system.programDir, QStringLiteral("1")).value();
    QtDialogService real(*env.fs);
    Context ctx{*env.fs, *env.registry, *env.settings, *env.processes, env.system, real, env.state,
                nullptr, nullptr, {}};
    frmDocument doc(ctx);
    doc.setText(QStringLiteral("x = 1\r\n"));

    struct Row { const char* name; QString typed; QString folder; } rows[] = {
        {"dos", QStringLiteral("C:\\Nowhere\\m.kv"), QStringLiteral("C:\\Nowhere")},
        {"relative", QStringLiteral("..\\..\\Gone\\m.kv"), QStringLiteral("C:\\BK-Tools\\Gone")},
        {"host", QString(), QStringLiteral("C:\\Missing")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString typed = row.typed.isEmpty() ? env.host(QStringLiteral("C:\\Missing\\m.kv")) : row.typed;
        // The first name points into a missing folder. The empty second name cancels the dialog
        // when it comes back, so AskFilename returns an empty path after two dialogs.
        Typist typist({typed, QString()});
        EXPECT_EQ(doc.AskFilename(DialogMode::Save), QString());
        EXPECT_EQ(typist.dialogs, 2) << "the dialog is shown again";
        EXPECT_EQ(typist.messages,
                  QStringList{QStringLiteral("Save KV Code File | The folder '") + row.folder
                              + QStringLiteral("' does not exist.\nType the path of a folder that exists, or "
                                               "choose one in the list.")});
        EXPECT_FALSE(env.exists(row.folder));
    }
}

} // namespace
} // namespace kv::test
