#include "platform/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

namespace kv {

namespace {

// Print dialog flags (PD_) the program may set.
constexpr quint32 PD_NOSELECTION = 0x4;
constexpr quint32 PD_NOPAGENUMS = 0x8;

// "*.kv" -> "*.[kK][vV]": DOS patterns match any case, Qt's file dialog on Linux does not.
QString widenPattern(const QString& pattern)
{
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

// The side bar shows a drive's folder by its letter ("C:"), as the program names it.
class DriveLabels : public QStyledItemDelegate
{
public:
    DriveLabels(QHash<QString, QString> labels, QObject* parent)
        : QStyledItemDelegate(parent), m_labels(std::move(labels))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The side bar keeps each place's address in the role after Qt::UserRole.
        const QString host = QDir::cleanPath(index.data(Qt::UserRole + 1).toUrl().toLocalFile());
        const auto it = m_labels.constFind(host);
        if (it != m_labels.constEnd())
            option->text = *it;
    }

private:
    QHash<QString, QString> m_labels;
};

// A name typed with a drive or backslashes ("C:\\...\\m.kv", "a:m.kv", "..\\m.kv") is a DOS
// path; Qt would take it for one odd file name in the folder shown.
bool isDosForm(const QString& typed)
{
    return typed.contains(QLatin1Char('\\')) || (typed.size() >= 2 && typed.at(1) == QLatin1Char(':')
                                                  && typed.at(0).isLetter() && typed.at(0).unicode() < 128);
}

// Keeps what was typed in DOS form, for the service to map through the drives.
class TypedPathDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    QString typedDosPath() const { return m_typed; }

    void accept() override
    {
        m_typed.clear();
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = edit ? edit->text().trimmed() : QString();
        if (isDosForm(text)) {
            m_typed = text;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    QString m_typed;
};

} // namespace

QStringList QtDialogService::qtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& dos : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = dos.trimmed();
            // On DOS "name.*" also matches "name" without a dot, so "*.*" lists every file.
            if (p.endsWith(QLatin1String(".*"))) {
                const QString stem = p.chopped(2);
                if (!stem.endsWith(QLatin1Char('*')))
                    patterns << widenPattern(p);
                patterns << widenPattern(stem.isEmpty() ? QStringLiteral("*") : stem);
                continue;
            }
            patterns << widenPattern(p);
        }
        // The description is shown as written (HideNameFilterDetails); the widened patterns
        // in the trailing parentheses are what Qt matches with.
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

MsgAnswer QtDialogService::showMessage(const MessageRequest& request)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(request.title);
    // CR LF and a lone CR both break the line, as in the program's own boxes; the text is
    // never taken as markup, so a file name with "<" in it shows as written.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (request.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    }
    const bool second = request.defaultButton == MsgDefault::Button2;
    switch (request.buttons) {
    case MsgButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(second ? QMessageBox::Cancel : QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(second ? QMessageBox::No : QMessageBox::Yes);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(second ? QMessageBox::No : QMessageBox::Yes);
        break;
    }
    // Wide enough for the whole title: the frame would otherwise cut it short.
    const int titleWidth = box.fontMetrics().horizontalAdvance(request.title) + 160;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgAnswer::OK;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default:
        // Escape or the close box: Cancel where there is one, else the only sensible answer.
        if (request.buttons == MsgButtons::OK)
            return MsgAnswer::OK;
        if (request.buttons == MsgButtons::YesNo)
            return MsgAnswer::No;
        return MsgAnswer::Cancel;
    }
}

std::optional<QString> QtDialogService::fileDialog(const FileDialogRequest& request)
{
    QString hostDir;
    try {
        if (!request.initialDir.isEmpty())
            hostDir = m_fs.toHost(request.initialDir);
    } catch (const RuntimeError&) {
        hostDir.clear(); // a drive that is not there: the dialog opens where it likes
    }

    TypedPathDialog dialog(m_parent, request.title, hostDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(std::clamp(request.filterIndex - 1, 0, int(filters.size()) - 1)));
    }
    if (request.kind == FileDialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!(request.flags & OFN::OverwritePrompt))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode((request.flags & OFN::FileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (request.flags & OFN::NoDereferenceLinks)
        dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);

    // The dialog keeps its side bar in the user's Qt settings when it closes. Only the usual
    // places go there, so the drives of each prefix (a test's, another installation's) do
    // not pile up; drive folders an earlier build left there are dropped.
    QList<QUrl> usual;
    static const QRegularExpression driveFolder(QStringLiteral("^drive_[a-z]$"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QUrl& url : dialog.sidebarUrls())
        if (!driveFolder.match(QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName()).hasMatch())
            usual << url;
    struct KeepUsualPlaces
    {
        QFileDialog& dialog;
        const QList<QUrl>& usual;
        ~KeepUsualPlaces() { dialog.setSidebarUrls(usual); }
    } keepUsualPlaces{dialog, usual};

    // The drives by letter first in the side bar, then the usual places.
    QList<QUrl> places;
    QHash<QString, QString> labels;
    for (char letter = 'A'; letter <= 'Y'; ++letter) {
        try {
            const QString host = QDir::cleanPath(m_fs.toHost(QStringLiteral("%1:\\").arg(QLatin1Char(letter))));
            if (!QFileInfo(host).isDir())
                continue;
            places << QUrl::fromLocalFile(host);
            labels.insert(host, QStringLiteral("%1:").arg(QLatin1Char(letter)));
        } catch (const RuntimeError&) {
            // No folder behind this letter: not a drive here.
        }
    }
    for (const QUrl& url : std::as_const(usual))
        if (!places.contains(url))
            places << url;
    dialog.setSidebarUrls(places);
    if (auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        sidebar->setItemDelegate(new DriveLabels(labels, sidebar));

    // Big enough to show the columns whole; the size the user gives it is kept.
    dialog.resize(m_fileDialogSize.isValid() ? m_fileDialogSize : QSize(880, 540));
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        details->header()->resizeSection(0, 360);

    while (true) {
        const int result = dialog.exec();
        m_fileDialogSize = dialog.size();
        if (result != QDialog::Accepted || (dialog.typedDosPath().isEmpty() && dialog.selectedFiles().isEmpty()))
            return std::nullopt;
        const std::optional<QString> dos = chosenPath(request.title, dialog.typedDosPath(),
                                                      dialog.directory().absolutePath(), dialog.selectedFiles().value(0));
        if (!dos)
            continue; // not there: said so, and the dialog is shown again
        if (m_fs.isDirectory(*dos)) {
            dialog.setDirectory(m_fs.toHost(*dos));
            continue;
        }
        // Qt's own prompt knows only the exact name of a file it listed: the drive matches
        // names in any case, so "Notes.kv" over "notes.KV", or a path typed in DOS form,
        // is asked about here; No goes back to the dialog.
        const bool qtAsked = dialog.typedDosPath().isEmpty() && QFileInfo::exists(dialog.selectedFiles().value(0));
        if (request.kind == FileDialogKind::Save && (request.flags & OFN::OverwritePrompt) && !qtAsked
            && m_fs.exists(*dos)
            && message(request.title,
                       dos->mid(dos->lastIndexOf(QLatin1Char('\\')) + 1)
                           + QStringLiteral(" already exists.\nDo you want to replace it?"),
                       MsgIcon::Exclamation, MsgButtons::YesNo)
                   != MsgAnswer::Yes)
            continue;
        if (request.kind == FileDialogKind::Open && (request.flags & OFN::FileMustExist) && !m_fs.exists(*dos)) {
            message(request.title,
                    dos->mid(dos->lastIndexOf(QLatin1Char('\\')) + 1)
                        + QStringLiteral("\nFile not found.\nPlease verify the correct file name was given."),
                    MsgIcon::Exclamation);
            continue;
        }
        return dos;
    }
}

std::optional<QString> QtDialogService::chosenPath(const QString& title, const QString& typedDos,
                                                   const QString& shownHostDir, const QString& selectedHost)
{
    QString dos;
    try {
        if (typedDos.isEmpty()) {
            dos = m_fs.toDos(QDir::cleanPath(selectedHost));
        } else {
            // A name with a drive goes by that drive; one from the root, by the shown folder's
            // drive; any other is taken in the folder shown.
            const QString shown = m_fs.toDos(QDir::cleanPath(shownHostDir));
            if (typedDos.size() >= 2 && typedDos.at(1) == QLatin1Char(':'))
                dos = m_fs.fullPath(typedDos);
            else if (typedDos.startsWith(QLatin1Char('\\')))
                dos = m_fs.fullPath(shown.left(2) + typedDos);
            else
                dos = m_fs.fullPath(shown + QLatin1Char('\\') + typedDos);
        }
    } catch (const RuntimeError& e) {
        message(title, typedDos + QStringLiteral("\n") + e.description(), MsgIcon::Exclamation);
        return std::nullopt;
    }
    const qsizetype cut = dos.lastIndexOf(QLatin1Char('\\'));
    QString folder = dos.left(cut);
    if (folder.size() == 2)
        folder += QLatin1Char('\\'); // a drive's root
    if (cut < 0 || !m_fs.isDirectory(folder)) {
        message(title,
                QStringLiteral("The folder '") + folder
                    + QStringLiteral("' does not exist.\nType the path of a folder that exists, or choose one in the list."),
                MsgIcon::Exclamation);
        return std::nullopt;
    }
    return dos;
}

bool QtDialogService::printDialog(const PrintRequest& request, QPrinter& printer)
{
    if (request.setup) {
        QPageSetupDialog dialog(&printer, m_parent);
        if (!request.title.isEmpty())
            dialog.setWindowTitle(request.title);
        return dialog.exec() == QDialog::Accepted;
    }
    // The printer object outlives the dialog: each request says afresh which choice is made.
    printer.setPrintRange((request.flags & PD::Selection) ? QPrinter::Selection : QPrinter::AllPages);
    QPrintDialog dialog(&printer, m_parent);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options.setFlag(QAbstractPrintDialog::PrintSelection, !(request.flags & PD_NOSELECTION));
    options.setFlag(QAbstractPrintDialog::PrintPageRange, !(request.flags & PD_NOPAGENUMS));
    dialog.setOptions(options);
    return dialog.exec() == QDialog::Accepted;
}

int QtDialogService::execForm(QDialog& form)
{
    return form.exec();
}

} // namespace kv
