#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "support/TestEnvironment.h"

using namespace kv;
using kv::test::TestEnvironment;

namespace {

// Drives the real modal dialogs of one test. `operate` runs on the modal dialog of type T
// once it is up, and again while that dialog stays open (a step taken before the dialog
// was ready is simply repeated). A dialog still open after 20 s is rejected and the test
// fails, so no run can hang; the driver's timers end with the test.
class ModalDriver
{
public:
    ModalDriver()
    {
        // Whatever modal window is still up after 30 s is rejected: the test fails, the run goes on.
        auto* watchdog = new QTimer;
        m_timers << watchdog;
        auto deadline = std::make_shared<QDeadlineTimer>(30000);
        QObject::connect(watchdog, &QTimer::timeout, watchdog, [deadline] {
            if (!deadline->hasExpired())
                return;
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a dialog was left open";
                d->reject();
            }
        });
        watchdog->start(500);
    }
    ~ModalDriver() { qDeleteAll(m_timers); }

    template <typename T>
    void whenShown(std::function<void(T&)> operate)
    {
        auto* timer = new QTimer;
        m_timers << timer;
        auto operated = std::make_shared<std::optional<QPointer<QWidget>>>();
        auto deadline = std::make_shared<QDeadlineTimer>(20000);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, operate, operated, deadline] {
            QWidget* modal = QApplication::activeModalWidget();
            if (*operated && (!**operated || modal != (*operated)->data() || !(**operated)->isVisible())) {
                timer->stop(); // the dialog closed
                return;
            }
            auto* dialog = qobject_cast<T*>(modal);
            if (!dialog)
                return;
            if (deadline->hasExpired()) {
                timer->stop();
                ADD_FAILURE() << "the dialog did not close";
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
                return;
            }
            *operated = QPointer<QWidget>(dialog);
            operate(*dialog);
        });
        timer->start(50);
    }

private:
    QList<QTimer*> m_timers;
};

// Types a path into the dialog's file name box and accepts it. (selectFile() leaves the box
// alone while it has the focus, which made a run depend on when the focus arrived.)
void choose(QFileDialog& dialog, const QString& hostPath)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(hostPath);
    static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, protected there
}

} // namespace

TEST(QtDialogService, FilterPatternsAreWidenedToAnyCase)
{
    EXPECT_EQ(QtDialogService::qtNameFilters(QStringLiteral("Korvane (*.kv)|*.kv|All files (*.*)|*.*")),
              (QStringList{QStringLiteral("Korvane (*.kv) (*.[kK][vV])"), QStringLiteral("All files (*.*) (*)")}));
    EXPECT_EQ(QtDialogService::qtNameFilters(QStringLiteral("Output|*.out;*.txt")),
              QStringList{QStringLiteral("Output (*.[oO][uU][tT] *.[tT][xX][tT])")});
    EXPECT_EQ(QtDialogService::qtNameFilters(QString()), QStringList());
}

TEST(QtDialogService, MessageBoxShowsTheRequestAndReturnsTheButtonPressed)
{
    ModalDriver modal;
    TestEnvironment env;
    QtDialogService dialogs(*env.fs);
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    modal.whenShown<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        icon = box.icon();
        box.button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.message(QString(), QStringLiteral("Put a floppy\r\nin."), MsgIcon::Exclamation,
                              MsgButtons::OKCancel),
              MsgAnswer::Cancel);
    EXPECT_EQ(title, QStringLiteral("KV-Win"));
    EXPECT_EQ(text, QStringLiteral("Put a floppy\nin."));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

// Enter presses the default button: the first unless the request names the second,
// which the questions whose first answer loses data do.
TEST(QtDialogService, EnterPressesTheDefaultButtonTheRequestNames)
{
    struct Row { const char* name; MsgButtons buttons; MsgDefault defaultButton; MsgAnswer answer; } rows[] = {
        {"Yes/No", MsgButtons::YesNo, MsgDefault::Button1, MsgAnswer::Yes},
        {"Yes/No, second", MsgButtons::YesNo, MsgDefault::Button2, MsgAnswer::No},
        {"Yes/No/Cancel, second", MsgButtons::YesNoCancel, MsgDefault::Button2, MsgAnswer::No},
        {"OK/Cancel, second", MsgButtons::OKCancel, MsgDefault::Button2, MsgAnswer::Cancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModalDriver modal;
        TestEnvironment env;
        QtDialogService dialogs(*env.fs);
        modal.whenShown<QMessageBox>([](QMessageBox& box) { box.defaultButton()->click(); });
        EXPECT_EQ(dialogs.message(QString(), QStringLiteral("Overwrite?"), MsgIcon::Exclamation, row.buttons,
                                  row.defaultButton),
                  row.answer);
    }
}

TEST(QtDialogService, FileDialogOpensInTheHostFolderAndAnswersInDosForm)
{
    ModalDriver modal;
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), "x");
    QtDialogService dialogs(*env.fs);
    QString shownFolder;
    QStringList filters;
    modal.whenShown<QFileDialog>([&](QFileDialog& dialog) {
        shownFolder = dialog.directory().absolutePath();
        filters = dialog.nameFilters();
        choose(dialog, env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV")));
    });
    const auto chosen = dialogs.fileDialog(FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open"),
                                                             QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(),
                                                             QStringLiteral("c:\\bk-tools\\kv-win\\user"), 0});
    EXPECT_EQ(shownFolder, env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\User")));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Korvane (*.kv) (*.[kK][vV])")});
    EXPECT_EQ(chosen, QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"));

    modal.whenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.fileDialog(FileDialogRequest{}), std::nullopt);
}

// The drives stand first in the side bar, each once, and only this machine's: a dialog
// shown over another prefix before leaves none of its drives behind.
TEST(QtDialogService, SideBarNamesTheDrivesOfThisPrefixOnly)
{
    ModalDriver modal;
    TestEnvironment earlier;
    TestEnvironment env;
    const auto sideBar = [&modal](TestEnvironment& on) {
        QtDialogService dialogs(*on.fs);
        QList<QUrl> urls;
        modal.whenShown<QFileDialog>([&urls](QFileDialog& dialog) {
            urls = dialog.sidebarUrls();
            dialog.reject();
        });
        EXPECT_EQ(dialogs.fileDialog(FileDialogRequest{}), std::nullopt);
        return urls;
    };
    const auto drive = [](TestEnvironment& on) {
        return QUrl::fromLocalFile(QDir::cleanPath(on.host(QStringLiteral("C:\\"))));
    };

    sideBar(earlier);
    sideBar(env);
    const QList<QUrl> urls = sideBar(env);

    ASSERT_FALSE(urls.isEmpty());
    EXPECT_EQ(urls.first(), drive(env));
    EXPECT_EQ(urls.count(drive(env)), 1);
    EXPECT_FALSE(urls.contains(drive(earlier))) << "a drive of the earlier prefix";
}

// The closing prompt breaks its line with a lone CR; a path may hold characters markup would eat.
TEST(QtDialogService, MessageTextIsPlainAndEveryLineBreakBreaks)
{
    ModalDriver modal;
    TestEnvironment env;
    QtDialogService dialogs(*env.fs);
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    modal.whenShown<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        format = box.textFormat();
        box.button(QMessageBox::No)->click();
    });
    EXPECT_EQ(dialogs.message(QStringLiteral("C:\\Work\\<b>x</b>.kv"),
                              QStringLiteral("The text in this window has been modified.\rDo you wish to save it?\r\n"
                                             "Delete 'C:\\<b>x</b>.kv' File."),
                              MsgIcon::Information, MsgButtons::YesNoCancel),
              MsgAnswer::No);
    EXPECT_EQ(text, QStringLiteral("The text in this window has been modified.\nDo you wish to save it?\n"
                                   "Delete 'C:\\<b>x</b>.kv' File."));
    EXPECT_EQ(format, Qt::PlainText);
}

// An open dialog takes a name that is not there unless the caller asks for an existing file.
TEST(QtDialogService, OpenDialogRequiresAnExistingFileOnlyWhenAsked)
{
    ModalDriver modal;
    TestEnvironment env;
    env.makeDir(QStringLiteral("C:\\Work"));
    QtDialogService dialogs(*env.fs);
    struct Row { const char* name; quint32 flags; QFileDialog::FileMode mode; std::optional<QString> chosen; } rows[] = {
        {"code file flags", 0x40002 + 0x100000, QFileDialog::AnyFile, QStringLiteral("C:\\Work\\typed.kv")},
        {"file must exist", OFN::FileMustExist, QFileDialog::ExistingFile, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFileDialog::FileMode mode = QFileDialog::Directory;
        modal.whenShown<QFileDialog>([&](QFileDialog& dialog) {
            mode = dialog.fileMode();
            if (mode != QFileDialog::AnyFile) {
                dialog.reject(); // Qt would refuse the missing name with a box of its own
                return;
            }
            choose(dialog, env.host(QStringLiteral("C:\\Work\\typed.kv")));
        });
        const auto chosen = dialogs.fileDialog(FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open KV Code File"),
                                                                 QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(),
                                                                 QStringLiteral("C:\\Work"), row.flags});
        EXPECT_EQ(mode, row.mode);
        EXPECT_EQ(chosen, row.chosen);
    }
}

// The drive matches names in any case: typing "Notes.kv" where "notes.KV" is asks before
// replacing it, as for the exact name; No goes back to the dialog.
TEST(QtDialogService, SaveAsksBeforeReplacingAFileWhoseNameDiffersOnlyInCase)
{
    ModalDriver modal;
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\Work\\notes.KV"), "mine");
    QtDialogService dialogs(*env.fs);
    const FileDialogRequest request{FileDialogKind::Save, QStringLiteral("Save KV Code File"),
                                    QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(), QStringLiteral("C:\\Work"),
                                    OFN::OverwritePrompt | OFN::NoLongNames};
    struct Row { QMessageBox::StandardButton answer; std::optional<QString> expected; } rows[] = {
        {QMessageBox::Yes, QStringLiteral("C:\\Work\\Notes.kv")},
        {QMessageBox::No, std::nullopt},
    };
    for (const Row& row : rows) {
        const QMessageBox::StandardButton answer = row.answer;
        const std::optional<QString> expected = row.expected;
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        QStringList asked;
        modal.whenShown<QFileDialog>([&, answer](QFileDialog& dialog) {
            modal.whenShown<QMessageBox>([&, answer](QMessageBox& box) {
                asked << box.windowTitle() << box.text();
                EXPECT_EQ(box.icon(), QMessageBox::Warning);
                if (answer == QMessageBox::No) // back in the dialog: cancel it
                    modal.whenShown<QFileDialog>([](QFileDialog& again) { again.reject(); });
                box.button(answer)->click();
            });
            choose(dialog, env.host(QStringLiteral("C:\\Work\\Notes.kv")));
        });
        EXPECT_EQ(dialogs.fileDialog(request), expected);
        EXPECT_EQ(asked, (QStringList{QStringLiteral("Save KV Code File"),
                                      QStringLiteral("Notes.kv already exists.\nDo you want to replace it?")}));
    }
    EXPECT_EQ(env.readFile(QStringLiteral("C:\\Work\\notes.KV")), QByteArray("mine"));
}

namespace {

// The names the dialog's list shows once the folder has been read.
QStringList listedNames(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model()) {
        ADD_FAILURE() << "the dialog has no file list";
        return {};
    }
    const auto rows = [view] { return view->model()->rowCount(view->rootIndex()); };
    // The folder is read in the background: wait until the list has settled.
    int seen = -1;
    (void)QTest::qWaitFor([&] {
        const int now = rows();
        if (now > 0 && now == seen)
            return true;
        seen = now;
        return false;
    }, 10000);
    QStringList names;
    for (int r = 0; r < rows(); ++r)
        names << view->model()->index(r, 0, view->rootIndex()).data().toString();
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

// "*.*" lists every file as on DOS, names without a dot included; the other entries keep to
// their patterns in any case.
TEST(QtDialogService, EachFilterListsTheFilesItMatchesInARealFolder)
{
    ModalDriver modal;
    TestEnvironment env;
    const QString folder = QStringLiteral("C:\\BK-Tools\\KV-Win\\User");
    for (const char* name : {"Curvefit example using 3 Lorentzians", "Test1.KV", "run.out", "notes.txt", "README"})
        env.writeFile(folder + QLatin1Char('\\') + QLatin1String(name), "x");
    QtDialogService dialogs(*env.fs);
    const QString filter =
        QStringLiteral("All Files (*.*)|*.*|Korvane (*.kv)|*.kv|KV Output (*.txt;*.out)|*.txt;*.out");
    struct Row { const char* name; int index; QStringList listed; } rows[] = {
        {"all files", 1,
         {"Curvefit example using 3 Lorentzians", "notes.txt", "README", "run.out", "Test1.KV"}},
        {"code files", 2, {"Test1.KV"}},
        {"output files", 3, {"notes.txt", "run.out"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList listed;
        modal.whenShown<QFileDialog>([&](QFileDialog& dialog) {
            listed = listedNames(dialog);
            dialog.reject();
        });
        dialogs.fileDialog(FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open KV Code File"), filter,
                                             row.index, QStringLiteral("*"), folder, 0x40002 + 0x100000});
        EXPECT_EQ(listed.join(QStringLiteral(" | ")).toStdString(), row.listed.join(QStringLiteral(" | ")).toStdString());
    }
}
