#include "platform/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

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
    switch (request.buttons) {
    case MsgButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MsgButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        break;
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

    QFileDialog dialog(m_parent, request.title, hostDir);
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

    while (true) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        const QString host = dialog.selectedFiles().first();
        const QString dos = m_fs.toDos(host);
        // The drive matches names in any case, Qt's own prompt only the exact name: ask
        // for "Notes.kv" over "notes.KV" as for an exact match, and go back on No.
        if (request.kind == FileDialogKind::Save && (request.flags & OFN::OverwritePrompt) && !QFileInfo::exists(host)
            && m_fs.exists(dos)
            && message(request.title,
                       QFileInfo(host).fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
                       MsgIcon::Exclamation, MsgButtons::YesNo)
                   != MsgAnswer::Yes)
            continue;
        return dos;
    }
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
