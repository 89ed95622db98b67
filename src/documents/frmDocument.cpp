#include "documents/frmDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QCloseEvent>
#include <QFont>
#include <QPrinter>
#include <QTextDocument>
#include <Qsci/qsciscintilla.h>

#include <utility>

#include "documents/FileCommands.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/RegistryApi.h"

namespace kv {

namespace {

const QString CodeFilter = QStringLiteral(
    "All Files (*.*)|*.*|Korvane (*.kv)|*.kv|KV Output (*.txt;*.out)|*.txt;*.out");

QString joinPath(const QString& dir, const QString& name)
{
    if (dir.isEmpty())
        return name;
    return dir.endsWith(QLatin1Char('\\')) ? dir + name : dir + QLatin1Char('\\') + name;
}

} // namespace

frmDocument::frmDocument(Context& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_rtfText(new QsciScintilla(this))
{
    setObjectName(QStringLiteral("frmDocument"));
    setWindowTitle(QStringLiteral("frmDocument"));
    m_rtfText->setObjectName(QStringLiteral("rtfText"));

    // Bytes are decoded by us (Windows-1252); the control only ever sees UTF-8, and it
    // keeps every line end exactly as the text gives it.
    m_rtfText->setUtf8(true);
    m_rtfText->setEolMode(QsciScintilla::EolWindows);
    m_rtfText->setEolVisibility(false);
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETPASTECONVERTENDINGS, 0UL);
    m_rtfText->setWrapMode(QsciScintilla::WrapWord);
    m_rtfText->setMarginWidth(1, 0);

    QFont font(QStringLiteral("Courier"), 12);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    m_rtfText->setFont(font);

    connect(m_rtfText, &QsciScintilla::textChanged, this, [this] { m_isDirty = true; });
}

frmDocument::~frmDocument() = default;

void frmDocument::setFilename(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('\\'));
    if (slash >= 0)
        m_fileDir = name.left(slash);
    else if (name != m_fileName)
        m_fileDir.clear(); // a caption such as the featured demo's names no file in that folder
    m_fileName = name;
    setWindowTitle(name.isEmpty() ? QStringLiteral("(untitled)") : name);
}

QString frmDocument::FilePath() const
{
    if (m_fileName.isEmpty())
        return {};
    if (m_fileName.contains(QLatin1Char('\\')))
        return m_fileName;
    if (m_fileDir.isEmpty())
        return {};
    return joinPath(m_fileDir, m_fileName);
}

bool frmDocument::IsEmpty() const
{
    return m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0;
}

bool frmDocument::CanCopy() const
{
    return m_rtfText->hasSelectedText();
}

bool frmDocument::CanPaste() const
{
    return !QApplication::clipboard()->text().isEmpty();
}

void frmDocument::Copy()
{
    QApplication::clipboard()->setText(m_rtfText->selectedText());
}

void frmDocument::Cut()
{
    Copy();
    m_rtfText->replaceSelectedText(QString());
}

void frmDocument::Paste()
{
    m_rtfText->replaceSelectedText(QApplication::clipboard()->text());
}

void frmDocument::PrintDoc()
{
    QPrinter printer;
    if (printer.printerName().isEmpty())
        throw RuntimeError(482, QStringLiteral("Printer error"));
    QTextDocument page;
    QFont font(QStringLiteral("Courier"), 12);
    font.setStyleHint(QFont::Monospace);
    page.setDefaultFont(font);
    QString plain = text();
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    page.setPlainText(plain);
    page.print(&printer);
}

QByteArray frmDocument::normaliseLineEnds(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    bool lineOpen = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r') {
            out.append("\r\n", 2);
            if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            lineOpen = false;
        } else {
            out.append(c);
            lineOpen = true;
        }
    }
    if (lineOpen)
        out.append("\r\n", 2);
    return out;
}

void frmDocument::LoadFile(const QString& path)
{
    if (path.isEmpty())
        return;
    // A FIFO, a device or a huge file is refused before anything is read.
    m_ctx.fs.checkReadable(path);
    // Read everything first: a failure leaves text, caption and flag as they were.
    const QByteArray bytes = m_ctx.fs.readFile(path);
    setText(cp1252::decode(normaliseLineEnds(bytes)));
    // A load is not an edit the user could undo.
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    setFilename(path);
    m_isDirty = false;
    noteDiskState(path);
}

frmDocument::DiskState frmDocument::diskStateOf(const QString& dosPath, bool hashed) const
{
    DiskState state;
    try {
        const QFileInfo info(m_ctx.fs.toHost(dosPath));
        if (!info.isFile())
            return state;
        state.known = true;
        state.size = info.size();
        state.modified = info.lastModified().toMSecsSinceEpoch();
        if (hashed)
            state.hash = QCryptographicHash::hash(m_ctx.fs.readFile(dosPath), QCryptographicHash::Sha256);
    } catch (const RuntimeError&) {
        state = DiskState();
    }
    return state;
}

void frmDocument::noteDiskState(const QString& dosPath)
{
    m_diskPath = m_ctx.fs.fullPath(dosPath);
    m_disk = diskStateOf(dosPath, true);
    m_declinedReload = DiskState();
}

// Size and time first; the contents decide when only those differ (a touch is no change).
bool frmDocument::changedOnDisk(const QString& dosPath) const
{
    if (!m_disk.known || m_ctx.fs.fullPath(dosPath).compare(m_diskPath, Qt::CaseInsensitive) != 0)
        return false;
    DiskState now = diskStateOf(dosPath, false);
    if (!now.known)
        return false; // gone: saving puts it back
    if (now.size == m_disk.size && now.modified == m_disk.modified)
        return false;
    now = diskStateOf(dosPath, true);
    return now.hash != m_disk.hash;
}

void frmDocument::CheckFileOnDisk()
{
    const QString path = FilePath();
    if (m_checkingDisk || m_isDirty || path.isEmpty() || !changedOnDisk(path))
        return;
    const DiskState now = diskStateOf(path, true);
    if (now == m_declinedReload)
        return;
    m_checkingDisk = true;
    const MsgAnswer answer = m_ctx.dialogs.message(
        windowTitle(),
        QStringLiteral("The file '") + path
            + QStringLiteral("' has been changed by another program.\r\nDo you want to load it again?"),
        MsgIcon::Question, MsgButtons::YesNo);
    if (answer == MsgAnswer::Yes) {
        try {
            LoadFile(path);
        } catch (const RuntimeError& e) {
            showLoadError(m_ctx, path, e);
        }
    } else {
        m_declinedReload = now;
    }
    m_checkingDisk = false;
}

void frmDocument::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        CheckFileOnDisk();
}

void frmDocument::writeAnsFile()
{
    writeCodeFile();
}

bool frmDocument::writeCodeFile()
{
    AppState& state = m_ctx.state;
    QString target;
    try {
        // The folder SaveFile chose, never whatever folder a dialog last visited.
        target = m_ctx.fs.fullPath(joinPath(state.CodeFileDir, state.CodeFileName));
        const QString content = text();
        if (!confirmCodePage(content))
            return false; // kept modified and unsaved
        if (changedOnDisk(target)
            && m_ctx.dialogs.message(windowTitle(),
                                     QStringLiteral("The file '") + target
                                         + QStringLiteral("' has been changed by another program since it was "
                                                          "loaded.\r\nDo you want to overwrite it?"),
                                     MsgIcon::Exclamation, MsgButtons::YesNo)
                   != MsgAnswer::Yes)
            return false;
        QByteArray bytes = cp1252::encode(content);
        bytes.append("\r\n", 2);
        m_ctx.fs.writeFile(target, bytes);
    } catch (const RuntimeError& e) {
        mdlCommonFiles::ShowUnexpectedError(m_ctx, QStringLiteral("writeAnsFile"), e.number(), e.description());
        return false;
    }
    setFilename(state.CodeFileName);
    m_fileDir = target.left(target.lastIndexOf(QLatin1Char('\\')));
    m_isDirty = false;
    noteDiskState(target);
    m_proposedDir.clear();
    m_proposedName.clear();
    return true;
}

void frmDocument::setSaveProposal(const QString& dir, const QString& fileName)
{
    m_proposedDir = dir;
    m_proposedName = fileName;
}

bool frmDocument::confirmCodePage(const QString& content)
{
    // The first character the file's code page cannot hold, and its line.
    qsizetype at = -1;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const qsizetype width = content.at(i).isHighSurrogate() && i + 1 < content.size() ? 2 : 1;
        const QString ch = content.mid(i, width);
        if (cp1252::decode(cp1252::encode(ch)) != ch) {
            at = i;
            break;
        }
        i += width - 1;
    }
    if (at < 0)
        return true;
    const qsizetype width = content.at(at).isHighSurrogate() && at + 1 < content.size() ? 2 : 1;
    const qsizetype line = content.left(at).count(QLatin1Char('\r')) + 1;
    return m_ctx.dialogs.message(
               windowTitle(),
               QStringLiteral("The character '") + content.mid(at, width) + QStringLiteral("' on line ")
                   + QString::number(line)
                   + QStringLiteral(" cannot be saved in the Windows-1252 code page of the file.\r\n"
                                    "Save anyway, with each such character replaced by '?'?"),
               MsgIcon::Exclamation, MsgButtons::YesNo)
           == MsgAnswer::Yes;
}

void frmDocument::SaveFile(const QString& path)
{
    // The caption is no file name: saving under it would leave a file without its type.
    if (!m_proposedName.isEmpty() && path == m_fileName && FilePath().isEmpty()) {
        SaveAsDocument(m_ctx, *this);
        return;
    }
    AppState& state = m_ctx.state;
    QString dir;
    const QString name = mdlCommonFiles::SplitPath(m_ctx, path, dir);
    // A bare name is this document's own file: keep it in the document's folder.
    if (!path.contains(QLatin1Char('\\')) && !m_fileDir.isEmpty())
        dir = m_fileDir;
    if (name == QLatin1String("ok") || name.isEmpty() || name == QLatin1String("*.kv")) {
        state.CodeFileName = name;
        state.CodeFileDir = dir;
        SaveAsDocument(m_ctx, *this);
        return;
    }

    // Only a file that was written becomes the current and remembered one.
    const QString pickedName = std::exchange(m_pickedName, QString());
    const QString pickedDir = std::exchange(m_pickedDir, QString());
    const QString oldName = std::exchange(state.CodeFileName, name);
    const QString oldDir = std::exchange(state.CodeFileDir, dir);
    if (!writeCodeFile()) {
        state.CodeFileName = oldName;
        state.CodeFileDir = oldDir;
        return;
    }
    if (pickedName.isEmpty())
        return;
    state.LastFileName = pickedName;
    state.LastFileDir = pickedDir;
    // Remembering is a convenience; a registry that cannot be written must not
    // cost the user the file just saved.
    try {
        mdlRegistryAPI::StoreCurrentFile(m_ctx, pickedName, pickedDir);
    } catch (const RuntimeError&) {
    }
}

QString frmDocument::AskFilename(DialogMode mode)
{
    AppState& state = m_ctx.state;
    const bool save = mode == DialogMode::Save;
    FileDialogRequest request;
    request.kind = save ? FileDialogKind::Save : FileDialogKind::Open;
    request.title = save ? QStringLiteral("Save KV Code File") : QStringLiteral("Open KV Code File");
    request.filter = CodeFilter;
    request.filterIndex = 2;
    request.fileName = QStringLiteral("*");
    request.initialDir = m_dialogDir;
    if (save && !m_proposedName.isEmpty()) {
        request.fileName = m_proposedName;
        request.initialDir = m_proposedDir;
    }
    request.flags = (OFN::OverwritePrompt | OFN::NoLongNames) + OFN::NoDereferenceLinks;

    std::optional<QString> chosen;
    try {
        chosen = m_ctx.dialogs.fileDialog(request);
    } catch (const RuntimeError&) {
        chosen.reset();
    }
    if (!chosen || chosen->isEmpty()) {
        state.CodeFileName.clear();
        return {};
    }

    const QString result = *chosen;
    if (m_dialogDir != QLatin1String("A:")) {
        QString dir;
        const QString name = mdlCommonFiles::SplitPath(m_ctx, result, dir);
        if (dir.isEmpty())
            dir = m_ctx.fs.currentDirectory();
        m_dialogDir = dir;
        if (save) {
            // SaveFile takes the name over once the file is written.
            m_pickedName = name;
            m_pickedDir = dir;
            return result;
        }
        state.CodeFileName = name;
        state.CodeFileDir = dir;
        state.LastFileName = name;
        state.LastFileDir = dir;
        // Remembering is a convenience; a registry that cannot be written must not
        // cost the user the file just chosen.
        try {
            mdlRegistryAPI::StoreCurrentFile(m_ctx, name, dir);
        } catch (const RuntimeError&) {
        }
    }
    return result;
}

bool frmDocument::QueryUnload()
{
    if (!m_isDirty)
        return true;

    const MsgAnswer answer = m_ctx.dialogs.message(
        windowTitle(),
        QStringLiteral("The text in this window has been modified.\rDo you wish to save it?"),
        MsgIcon::Information, MsgButtons::YesNoCancel);
    switch (answer) {
    case MsgAnswer::No:
        setFilename(QStringLiteral("removed"));
        m_isDirty = false;
        return true;
    case MsgAnswer::Yes:
        if (m_fileName.isEmpty()) {
            setFilename(AskFilename(DialogMode::Save));
            if (m_fileName.isEmpty())
                return false;
        }
        SaveFile(m_fileName);
        // A save that failed or was cancelled must not cost the user the text.
        if (m_isDirty && FilePath().isEmpty())
            setFilename(QString());
        return !m_isDirty;
    default:
        return false;
    }
}

void frmDocument::closeEvent(QCloseEvent* event)
{
    if (QueryUnload())
        event->accept();
    else
        event->ignore();
}

QString frmDocument::text() const
{
    return QString::fromUtf8(utf8Text());
}

void frmDocument::setText(const QString& text)
{
    setUtf8Text(text.toUtf8());
}

QByteArray frmDocument::utf8Text() const
{
    // Read by length, not as a C string: a NUL byte is a character of the file too.
    const long length = m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* data = static_cast<const char*>(
        m_rtfText->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!data || length <= 0)
        return {};
    return QByteArray(data, length);
}

void frmDocument::setUtf8Text(const QByteArray& utf8)
{
    // Clear and append by length, so NUL bytes survive; both raise the control's change
    // notification, which marks the document dirty.
    // An insert wraps its lines at once; a wrap mode set afterwards wraps the visible
    // lines first and the rest when idle, so a large file opens without waiting.
    const long wrap = m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE);
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, 0UL);
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    if (!utf8.isEmpty())
        m_rtfText->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                                 static_cast<unsigned long>(utf8.size()), utf8.constData());
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETWRAPMODE, static_cast<unsigned long>(wrap));
}

int frmDocument::bytesToChars(int bytes) const
{
    return static_cast<int>(
        m_rtfText->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, 0UL, static_cast<long>(bytes)));
}

int frmDocument::charsToBytes(int chars) const
{
    if (chars <= 0)
        return 0;
    const long pos = m_rtfText->SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE, 0UL,
                                              static_cast<long>(chars));
    // Beyond the end the control answers 0: clamp to the end instead.
    if (pos == 0)
        return static_cast<int>(m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    return static_cast<int>(pos);
}

int frmDocument::SelStart() const
{
    return bytesToChars(static_cast<int>(m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART)));
}

int frmDocument::SelLength() const
{
    const int start = static_cast<int>(m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    const int end = static_cast<int>(m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    return bytesToChars(end) - bytesToChars(start);
}

QString frmDocument::SelText() const
{
    return m_rtfText->selectedText();
}

void frmDocument::setSelection(int start, int length)
{
    const int from = charsToBytes(start);
    const int to = charsToBytes(start + qMax(0, length));
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(from),
                             static_cast<long>(to));
}

int frmDocument::twipsToPixelsX(int twips) const
{
    return twips * logicalDpiX() / 1440;
}

int frmDocument::twipsToPixelsY(int twips) const
{
    return twips * logicalDpiY() / 1440;
}

QSize frmDocument::sizeHint() const
{
    return {twipsToPixelsX(7500), twipsToPixelsY(5000)};
}

void frmDocument::arrange()
{
    const int mx = twipsToPixelsX(100);
    const int my = twipsToPixelsY(100);
    m_rtfText->setGeometry(mx, my, qMax(0, width() - 2 * mx), qMax(0, height() - 2 * my));
    // Lines wrap 400 twips short of the control's right edge.
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETMARGINRIGHT, 0UL,
                             static_cast<long>(twipsToPixelsX(400)));
    setFilename(m_fileName);
}

void frmDocument::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void frmDocument::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    arrange();
}

} // namespace kv
