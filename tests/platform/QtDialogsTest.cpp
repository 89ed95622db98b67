#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "support/TestEnvironment.h"

using namespace kv;
using kv::test::TestEnvironment;

namespace {

// Runs `operate` on the modal dialog of type T once it is up (the real service blocks in exec()).
template <typename T>
void whenShown(std::function<void(T&)> operate)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, operate] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            operate(*dialog);
        }
    });
    timer->start(10);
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
    TestEnvironment env;
    QtDialogService dialogs(*env.fs);
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenShown<QMessageBox>([&](QMessageBox& box) {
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

TEST(QtDialogService, FileDialogOpensInTheHostFolderAndAnswersInDosForm)
{
    TestEnvironment env;
    env.writeFile(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"), "x");
    QtDialogService dialogs(*env.fs);
    QString shownFolder;
    QStringList filters;
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        shownFolder = dialog.directory().absolutePath();
        filters = dialog.nameFilters();
        dialog.selectFile(env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV")));
        static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept, protected there
    });
    const auto chosen = dialogs.fileDialog(FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open"),
                                                             QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(),
                                                             QStringLiteral("c:\\bk-tools\\kv-win\\user"), 0});
    EXPECT_EQ(shownFolder, env.host(QStringLiteral("C:\\BK-Tools\\KV-Win\\User")));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Korvane (*.kv) (*.[kK][vV])")});
    EXPECT_EQ(chosen, QStringLiteral("C:\\BK-Tools\\KV-Win\\User\\Test1.KV"));

    whenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.fileDialog(FileDialogRequest{}), std::nullopt);
}

// The closing prompt breaks its line with a lone CR; a path may hold characters markup would eat.
TEST(QtDialogService, MessageTextIsPlainAndEveryLineBreakBreaks)
{
    TestEnvironment env;
    QtDialogService dialogs(*env.fs);
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    whenShown<QMessageBox>([&](QMessageBox& box) {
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
        whenShown<QFileDialog>([&](QFileDialog& dialog) {
            mode = dialog.fileMode();
            if (mode != QFileDialog::AnyFile) {
                dialog.reject(); // Qt would refuse the missing name with a box of its own
                return;
            }
            dialog.selectFile(env.host(QStringLiteral("C:\\Work\\typed.kv")));
            static_cast<QDialog&>(dialog).accept();
        });
        const auto chosen = dialogs.fileDialog(FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open KV Code File"),
                                                                 QStringLiteral("Korvane (*.kv)|*.kv"), 1, QString(),
                                                                 QStringLiteral("C:\\Work"), row.flags});
        EXPECT_EQ(mode, row.mode);
        EXPECT_EQ(chosen, row.chosen);
    }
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
        whenShown<QFileDialog>([&](QFileDialog& dialog) {
            listed = listedNames(dialog);
            dialog.reject();
        });
        dialogs.fileDialog(FileDialogRequest{FileDialogKind::Open, QStringLiteral("Open KV Code File"), filter,
                                             row.index, QStringLiteral("*"), folder, 0x40002 + 0x100000});
        EXPECT_EQ(listed.join(QStringLiteral(" | ")).toStdString(), row.listed.join(QStringLiteral(" | ")).toStdString());
    }
}
