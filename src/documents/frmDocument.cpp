#include "documents/frmDocument.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QCloseEvent>
#include <QFont>
#include <QHash>
#include <QLocale>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QTextDocument>
#include <Qsci/qsciscintilla.h>

#include <utility>

#include "documents/EditorAccessibility.h"
#include "documents/FileCommands.h"
#include "documents/TextSearch.h"
#include "documents/KorvaneLexer.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "services/AppState.h"
#include "services/CommonFiles.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"
#include "services/RegistryApi.h"

namespace kv {

namespace {

const QString CodeFilter = QStringLiteral(
    "All Files (*.*)|*.*|Korvane (*.kv)|*.kv|KV Output (*.txt;*.out)|*.txt;*.out");

// Below this size wrapping costs nothing a user could notice, so the control always wraps.
constexpr long UnwrappedFromBytes = 256 * 1024;
// No view is this many cells wide: past it a text's widths need no more tracking.
constexpr int NeverFitsColumns = 50000;
// From this many cells a line is laid out again, all of it, at every key typed into it;
// the control then keeps the widths of many more pieces of text, so that the layout is
// mostly looked up rather than measured. Shorter lines do well with the control's own.
constexpr int LongLineColumns = 4096;
constexpr unsigned long LongLinePositionCache = 32768;

using Sci = QsciScintillaBase;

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
    quietEditorAccessibilityUntilListened();

    // Bytes are decoded by us (Windows-1252); the control only ever sees UTF-8, and it
    // keeps every line end exactly as the text gives it.
    m_rtfText->setUtf8(true);
    m_rtfText->setEolMode(QsciScintilla::EolWindows);
    m_rtfText->setEolVisibility(false);
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETPASTECONVERTENDINGS, 0UL);
    m_rtfText->setWrapMode(QsciScintilla::WrapWord);
    // A wrapped line goes on indented one step past its own indent and its break is marked:
    // in a line-based language a continuation must not look like a line of its own.
    m_rtfText->setWrapIndentMode(QsciScintilla::WrapIndentIndented);
    m_rtfText->setWrapVisualFlags(QsciScintilla::WrapFlagByText, QsciScintilla::WrapFlagNone);
    // A page of laid-out lines is all the screen needs; wrapping would otherwise keep
    // every line of the document laid out.
    m_rtfText->SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(Sci::SC_CACHE_PAGE));
    // Wrapped lines never need a horizontal scroll bar, and lines run unwrapped only while
    // they fit; so the caret never has to scroll sideways either.
    m_rtfText->SendScintilla(Sci::SCI_SETHSCROLLBAR, 0UL);
    m_rtfText->SendScintilla(Sci::SCI_SETXCARETPOLICY, 0UL, 0L);
    m_rtfText->setMarginWidth(1, 0);

    // The family and size only, as the control makes its own fonts: the text is drawn with
    // this font merged into the control's, and measured with the control's alone, so any
    // other attribute set here would draw with another font than the one measured.
    m_rtfText->setFont(QFont(QStringLiteral("Courier"), 12));
    setUpEditor();

    connect(m_rtfText, &QsciScintilla::textChanged, this, [this] { setIsDirty(true); });
    connect(m_rtfText, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                if (type & Sci::SC_MOD_INSERTTEXT)
                    measureEditedLines(position, length);
                else if ((type & Sci::SC_MOD_DELETETEXT) && linesAdded != 0)
                    measureEditedLines(position, 0);
            });
    connect(m_rtfText, &QsciScintillaBase::SCN_ZOOM, this, &frmDocument::updateWrap);
    m_rtfText->viewport()->installEventFilter(this);
}

void frmDocument::setUpEditor()
{
    // Colours, line numbers, the caret's line, matching brackets and indentation: the
    // text and its font stay as they are.
    auto* lexer = new KorvaneLexer(m_rtfText->font(), m_rtfText);
    lexer->setAutoIndentStyle(QsciScintilla::AiMaintain);
    m_rtfText->setLexer(lexer);
    m_rtfText->setMarginType(0, QsciScintilla::NumberMargin);
    m_rtfText->setMarginsFont(QFont(m_rtfText->font().family(), 10));
    m_rtfText->setMarginsForegroundColor(QColor(0x80, 0x80, 0x80));
    m_rtfText->setMarginsBackgroundColor(QColor(0xf4, 0xf4, 0xf4));
    fitLineNumberMargin();
    m_rtfText->setCaretLineVisible(true);
    m_rtfText->setCaretLineBackgroundColor(QColor(0xee, 0xf3, 0xfc));
    m_rtfText->setMatchedBraceBackgroundColor(QColor(0xc8, 0xe6, 0xc9));
    m_rtfText->setUnmatchedBraceForegroundColor(QColor(0xd0, 0x00, 0x00));
    m_rtfText->setAutoIndent(true);
    // No annotations are ever shown; while the control may show them it lays out an edited
    // line once more at every change, which on a long wrapped line costs as much as the paint.
    m_rtfText->setAnnotationDisplay(QsciScintilla::AnnotationHidden);
    connect(m_rtfText, &QsciScintilla::linesChanged, this, &frmDocument::fitLineNumberMargin);
    // The control's own caret notice counts the caret's column from the start of its line
    // at every move, which on a very long line costs as much as laying it out; the status
    // bar counts its column itself, so the notice and the brace matching are done here.
    QObject::disconnect(m_rtfText, SIGNAL(SCN_UPDATEUI(int)), m_rtfText, SLOT(handleUpdateUI(int)));
    m_rtfText->setBraceMatching(QsciScintilla::NoBraceMatch);
    connect(m_rtfText, &QsciScintillaBase::SCN_UPDATEUI, this, &frmDocument::updateUi);
    // A file dropped on the text opens as a document; it is not pasted as its name.
    connect(m_rtfText, &QsciScintillaBase::SCN_URIDROPPED, this, [this](const QUrl& url) {
        if (m_ctx.main)
            m_ctx.main->openDroppedUrls({url});
    });
}

namespace {
// Lines at least this long get a layout with room to grow (see makeRoomForLongLine).
constexpr long RoomyLine = 128 * 1024;
} // namespace

void frmDocument::updateUi()
{
    const long caret = m_rtfText->SendScintilla(Sci::SCI_GETCURRENTPOS);
    // The brace before the caret, else the one after it, and its partner.
    auto braceAt = [this](long pos) {
        const auto c = char(m_rtfText->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(pos)));
        return c != 0 && std::strchr("()[]{}", c) != nullptr;
    };
    const long brace = caret > 0 && braceAt(caret - 1) ? caret - 1 : braceAt(caret) ? caret : -1;
    if (brace < 0) {
        m_rtfText->SendScintilla(Sci::SCI_BRACEHIGHLIGHT, -1L, -1L);
    } else {
        const long other = m_rtfText->SendScintilla(Sci::SCI_BRACEMATCH, static_cast<unsigned long>(brace), 0L);
        if (other < 0)
            m_rtfText->SendScintilla(Sci::SCI_BRACEBADLIGHT, static_cast<unsigned long>(brace));
        else
            m_rtfText->SendScintilla(Sci::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(brace), other);
    }
    if (caret != m_lastCaret) {
        m_lastCaret = caret;
        emit caretMoved();
    }
    const long line = m_rtfText->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long length = m_rtfText->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line));
    if (length >= RoomyLine && !m_roomPending && (line != m_roomLine || length > m_roomLength)) {
        // Not while the control paints, which is when it tells of the caret.
        m_roomPending = true;
        QTimer::singleShot(0, this, &frmDocument::makeRoomForLongLine);
    }
}

// The control keeps the layout of the caret's line as long as the line does not outgrow
// the room the layout was made with. Made afresh, a layout grows its table of wrapped-line
// starts twenty entries at a time, which on a line of megabytes costs more than the rest
// of a key. So the layout of a very long line with the caret is made once with room to
// spare: blanks are put at the end of the line while it is laid out, then taken away,
// outside the undo history and unnoticed by anything that watches the text.
void frmDocument::makeRoomForLongLine()
{
    m_roomPending = false;
    const long caret = m_rtfText->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long anchor = m_rtfText->SendScintilla(Sci::SCI_GETANCHOR);
    const long line = m_rtfText->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long length = m_rtfText->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line));
    if (length < RoomyLine || m_rtfText->isReadOnly())
        return;
    constexpr long Room = 65536;
    const auto lineEnd = static_cast<unsigned long>(m_rtfText->SendScintilla(Sci::SCI_GETLINEENDPOSITION,
                                                                             static_cast<unsigned long>(line)));
    const long endStyled = m_rtfText->SendScintilla(Sci::SCI_GETENDSTYLED);
    const long events = m_rtfText->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    const long undo = m_rtfText->SendScintilla(Sci::SCI_GETUNDOCOLLECTION);
    m_rtfText->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    m_rtfText->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
    const QByteArray blanks(Room, ' ');
    m_rtfText->SendScintilla(Sci::SCI_INSERTTEXT, lineEnd, blanks.constData());
    m_rtfText->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, static_cast<long>(lineEnd));
    m_rtfText->SendScintilla(Sci::SCI_DELETERANGE, lineEnd, Room);
    m_rtfText->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, static_cast<unsigned long>(undo));
    m_rtfText->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(events));
    // The text and its styles are as they were; so is the selection.
    m_rtfText->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(endStyled));
    if (m_rtfText->SendScintilla(Sci::SCI_GETCURRENTPOS) != caret
        || m_rtfText->SendScintilla(Sci::SCI_GETANCHOR) != anchor)
        m_rtfText->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
    m_roomLine = line;
    m_roomLength = length + Room;
}

void frmDocument::fitLineNumberMargin()
{
    const int digits = int(QString::number(qMax(1, m_rtfText->lines())).size());
    if (digits == m_lineNumberDigits)
        return;
    m_lineNumberDigits = digits;
    m_rtfText->setMarginWidth(0, QString(qMax(3, digits) + 1, QLatin1Char('9')));
}

void frmDocument::setIsDirty(bool dirty)
{
    if (dirty == m_isDirty)
        return;
    m_isDirty = dirty;
    emit dirtyChanged(dirty);
}

void frmDocument::goToLine(int line)
{
    const long lines = m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const long target = qBound(0L, long(line) - 1, qMax(0L, lines - 1));
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, static_cast<unsigned long>(target));
    // Wrapped lines make more display lines than lines of text.
    const long display = m_rtfText->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                                  static_cast<unsigned long>(target));
    const long visible = m_rtfText->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    const long first = qMax(0L, display - visible / 2);
    m_rtfText->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(first));
    m_rtfText->setFocus();
}

int frmDocument::caretLine() const
{
    const long pos = m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return int(m_rtfText->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos))) + 1;
}

int frmDocument::caretColumn() const
{
    const long pos = m_rtfText->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long line = m_rtfText->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos));
    const long start = m_rtfText->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    // Counted in the buffer in place: the control's own count steps a character at a
    // time, too slow at every key on a line megabytes long.
    const auto* data = reinterpret_cast<const char*>(m_rtfText->SendScintilla(
        Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), pos - start));
    if (!data)
        return 1;
    return int(textsearch::charCount(QByteArrayView(data, pos - start), pos - start)) + 1;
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

void frmDocument::LoadFile(const QString& path)
{
    if (path.isEmpty())
        return;
    // A FIFO, a device or a huge file is refused before anything is read.
    m_ctx.fs.checkReadable(path);
    size_t contentsHash = 0;
    {
        // Read everything first: a failure leaves text, caption and flag as they were.
        const QByteArray bytes = m_ctx.fs.readFile(path);
        contentsHash = contentHash(bytes);
        // A load is not an edit the user could undo: nothing of it is recorded. The text
        // is decoded straight into the control, piece by piece, so the file's bytes and
        // the control's text are the only whole copies. The pieces raise no change
        // notification: each would cost time in proportion to the whole text, and the
        // document ends the load clean anyway.
        const long events = m_rtfText->SendScintilla(Sci::SCI_GETMODEVENTMASK);
        m_loading = true;
        m_rtfText->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
        m_rtfText->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);
        m_rtfText->SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(Sci::SC_WRAP_NONE));
        m_rtfText->SendScintilla(Sci::SCI_CLEARALL);
        // Room to type in: a buffer filled to the brim is made again, whole, by the first key.
        const qsizetype size = codetext::decodedSize(bytes);
        m_rtfText->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(size + size / 64 + 1024));
        m_widths = codetext::decode(bytes, [this](QByteArrayView piece) {
            m_rtfText->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(piece.size()), piece.data());
        });
        m_rtfText->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
        m_rtfText->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
        m_rtfText->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(events));
        m_loading = false;
        if (auto* lexer = qobject_cast<KorvaneLexer*>(m_rtfText->lexer()))
            lexer->forgetStyles();
    }
    fitPositionCache();
    updateWrap();
    m_rtfText->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    setFilename(path);
    setIsDirty(false);
    if (m_ctx.main)
        m_ctx.main->noteFileUsed(m_ctx.fs.fullPath(path));
    noteDiskState(path, contentsHash);
    emit loaded();
    offerKeptCopy(path);
}

void frmDocument::offerKeptCopy(const QString& dosPath)
{
    std::optional<FileSystem::KeptCopy> kept = m_ctx.fs.keptCopy(dosPath);
    if (!kept)
        return;
    const QString text =
        QStringLiteral("A save of '") + m_ctx.fs.fullPath(dosPath)
        + QStringLiteral("' was cut short, so the file may hold part of the new text and part of the old.\r\n"
                         "The text the file had before that save was kept.\r\n\r\n"
                         "Yes: put the kept text in this window (save it to keep it).\r\n"
                         "No: keep the file as it is and delete the kept text.\r\n"
                         "Cancel: decide when the file is opened next.");
    switch (m_ctx.dialogs.message(windowTitle(), text, MsgIcon::Exclamation, MsgButtons::YesNoCancel)) {
    case MsgAnswer::Yes:
        setUtf8Text(codetext::decode(kept->bytes));
        m_rtfText->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
        setIsDirty(true);
        m_keptCopyId = kept->id;
        break;
    case MsgAnswer::No:
        m_ctx.fs.discardKeptCopy(kept->id);
        break;
    default:
        break;
    }
}

// Only ever compared within one run, to tell whether a file's contents changed.
size_t frmDocument::contentHash(QByteArrayView contents)
{
    return qHash(contents, 0);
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
            state.hash = contentHash(m_ctx.fs.readFile(dosPath));
    } catch (const RuntimeError&) {
        state = DiskState();
    }
    return state;
}

void frmDocument::noteDiskState(const QString& dosPath, size_t contentsHash)
{
    m_diskPath = m_ctx.fs.fullPath(dosPath);
    m_disk = diskStateOf(dosPath, false);
    m_disk.hash = contentsHash;
    m_declinedReload = DiskState();
}

// The contents decide (a touch is no change); a quick check reads them only when the
// size or the time moved.
bool frmDocument::changedOnDisk(const QString& dosPath, DiskCheck check) const
{
    if (!m_disk.known || m_ctx.fs.fullPath(dosPath).compare(m_diskPath, Qt::CaseInsensitive) != 0)
        return false;
    DiskState now = diskStateOf(dosPath, false);
    if (!now.known)
        return false; // gone: saving puts it back
    if (check == DiskCheck::Quick && now.size == m_disk.size && now.modified == m_disk.modified)
        return false;
    now = diskStateOf(dosPath, true);
    return now.hash != m_disk.hash;
}

void frmDocument::CheckFileOnDisk()
{
    const QString path = FilePath();
    if (m_checkingDisk || m_isDirty || path.isEmpty() || !changedOnDisk(path, DiskCheck::Quick))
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
    size_t contentsHash = 0;
    try {
        // The folder SaveFile chose, never whatever folder a dialog last visited.
        target = m_ctx.fs.fullPath(joinPath(state.CodeFileDir, state.CodeFileName));
        if (!confirmCodePage(utf8View()))
            return false; // kept modified and unsaved
        const QByteArray bytes = codetext::encodeForSave(utf8View());
        // A file the program could not open again is not written.
        if (bytes.size() > safefile::MaxReadSize) {
            const QLocale english(QLocale::English, QLocale::UnitedStates);
            m_ctx.dialogs.message(windowTitle(),
                                  QStringLiteral("'%1' was not saved: the text is %2 bytes, more than the %3 bytes "
                                                 "(%4 MB) of the largest file KV-Win can open.\r\n"
                                                 "Shorten the text, then save it.")
                                      .arg(target, english.toString(qlonglong(bytes.size())),
                                           english.toString(qlonglong(safefile::MaxReadSize)),
                                           QString::number(safefile::MaxReadSize >> 20)),
                                  MsgIcon::Exclamation);
            return false;
        }
        if (changedOnDisk(target, DiskCheck::Contents)
            && m_ctx.dialogs.message(windowTitle(),
                                     QStringLiteral("The file '") + target
                                         + QStringLiteral("' has been changed by another program since it was "
                                                          "loaded.\r\nDo you want to overwrite it?"),
                                     MsgIcon::Exclamation, MsgButtons::YesNo, MsgDefault::Button2)
                   != MsgAnswer::Yes)
            return false;
        m_ctx.fs.writeFile(target, bytes);
        contentsHash = contentHash(bytes);
    } catch (const RuntimeError& e) {
        mdlCommonFiles::ShowUnexpectedError(m_ctx, QStringLiteral("writeAnsFile"), e.number(), e.description());
        return false;
    }
    setFilename(state.CodeFileName);
    m_fileDir = target.left(target.lastIndexOf(QLatin1Char('\\')));
    setIsDirty(false);
    noteDiskState(target, contentsHash);
    // The text taken back from a kept copy is safe on disk now.
    if (!m_keptCopyId.isEmpty())
        m_ctx.fs.discardKeptCopy(std::exchange(m_keptCopyId, QString()));
    if (m_ctx.main)
        m_ctx.main->noteFileUsed(target);
    m_proposedDir.clear();
    m_proposedName.clear();
    return true;
}

void frmDocument::setSaveProposal(const QString& dir, const QString& fileName)
{
    m_proposedDir = dir;
    m_proposedName = fileName;
}

bool frmDocument::confirmCodePage(QByteArrayView utf8)
{
    // The first character the file's code page cannot hold, and its line.
    const codetext::Unencodable first = codetext::firstUnencodable(utf8);
    if (first.offset < 0)
        return true;
    return m_ctx.dialogs.message(
               windowTitle(),
               QStringLiteral("The character '") + QString::fromUcs4(&first.character, 1)
                   + QStringLiteral("' on line ") + QString::number(first.line)
                   + QStringLiteral(" cannot be saved in the Windows-1252 code page of the file.\r\n"
                                    "Save anyway, with each such character replaced by '?'?"),
               MsgIcon::Exclamation, MsgButtons::YesNo, MsgDefault::Button2)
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
    // A save goes by default where the file is, or for a text without a file to the user
    // folder, never to whatever folder the last dialog of the program showed.
    if (save && m_dialogDir != QLatin1String("A:")) {
        if (!m_fileDir.isEmpty())
            request.initialDir = m_fileDir;
        else if (!state.paths.UserDir.isEmpty())
            request.initialDir = state.paths.UserDir;
    }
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

    // The prompt is titled with this window's caption: the window it means is the one in front.
    if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (child->isMinimized())
            child->showNormal();
        if (QMdiArea* area = child->mdiArea())
            area->setActiveSubWindow(child);
    }
    const MsgAnswer answer = m_ctx.dialogs.message(
        windowTitle(),
        QStringLiteral("The text in this window has been modified.\rDo you wish to save it?"),
        MsgIcon::Information, MsgButtons::YesNoCancel);
    switch (answer) {
    case MsgAnswer::No:
        setFilename(QStringLiteral("removed"));
        setIsDirty(false);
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

QByteArrayView frmDocument::utf8View() const
{
    // Read by length, not as a C string: a NUL byte is a character of the file too.
    const long length = m_rtfText->SendScintilla(Sci::SCI_GETLENGTH);
    const auto* data = static_cast<const char*>(m_rtfText->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    if (!data || length <= 0)
        return {};
    return QByteArrayView(data, length);
}

QByteArray frmDocument::utf8Text() const
{
    return utf8View().toByteArray();
}

int frmDocument::findText(const QString& what, std::optional<int> startIndex) const
{
    const QByteArrayView text = utf8View();
    TextRange selection;
    if (!startIndex) {
        const auto start = static_cast<qsizetype>(m_rtfText->SendScintilla(Sci::SCI_GETSELECTIONSTART));
        const auto end = static_cast<qsizetype>(m_rtfText->SendScintilla(Sci::SCI_GETSELECTIONEND));
        selection.start = static_cast<int>(textsearch::charCount(text, start));
        selection.length = static_cast<int>(textsearch::charCount(text, end)) - selection.start;
    }
    return findInUtf8(text, what, startIndex, selection);
}

void frmDocument::setUtf8Text(const QByteArray& utf8)
{
    // Clear and append by length, so NUL bytes survive; both raise the control's change
    // notification, which marks the document dirty.
    // An insert wraps its lines at once; a wrap mode set afterwards wraps the visible
    // lines first and the rest when idle, so a large text shows without waiting.
    m_loading = true;
    m_rtfText->SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(Sci::SC_WRAP_NONE));
    m_rtfText->SendScintilla(Sci::SCI_CLEARALL);
    if (!utf8.isEmpty())
        m_rtfText->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
    m_loading = false;
    m_widths = codetext::measureUtf8(utf8);
    fitPositionCache();
    updateWrap();
}

void frmDocument::fitPositionCache()
{
    if (m_longLineCache || (!m_widths.unknown && m_widths.widest < LongLineColumns))
        return;
    m_longLineCache = true;
    m_rtfText->SendScintilla(Sci::SCI_SETPOSITIONCACHE, LongLinePositionCache);
}

void frmDocument::measureEditedLines(int position, int length)
{
    if (m_loading || m_widths.unknown || m_widths.widest >= NeverFitsColumns)
        return;
    const long first = m_rtfText->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long last =
        m_rtfText->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position + length));
    for (long line = first; line <= last; ++line) {
        const long start = m_rtfText->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = m_rtfText->SendScintilla(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        const auto* data = reinterpret_cast<const char*>(m_rtfText->SendScintilla(
            Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), end - start));
        const codetext::LineWidths widths = codetext::measureUtf8(QByteArrayView(data, data ? end - start : 0));
        m_widths.take(widths.widest);
        m_widths.unknown = m_widths.unknown || widths.unknown;
        if (m_widths.unknown || m_widths.widest >= NeverFitsColumns)
            break;
    }
    fitPositionCache();
    // Before the line is painted: a line that no longer fits must show wrapped at once.
    if (!wrapsLines())
        updateWrap();
}

bool frmDocument::wrapsLines() const
{
    return m_rtfText->SendScintilla(Sci::SCI_GETWRAPMODE) != Sci::SC_WRAP_NONE;
}

void frmDocument::updateWrap()
{
    bool fits = false;
    if (!m_widths.unknown && m_widths.widest < NeverFitsColumns
        && m_rtfText->SendScintilla(Sci::SCI_GETLENGTH) >= UnwrappedFromBytes) {
        const double cell = cellWidth();
        // A cell to spare: the control wraps a line that reaches its wrap width.
        fits = cell > 0 && (m_widths.widest + 2) * cell <= wrapWidth();
    }
    const long mode = fits ? Sci::SC_WRAP_NONE : Sci::SC_WRAP_WORD;
    if (m_rtfText->SendScintilla(Sci::SCI_GETWRAPMODE) != mode)
        m_rtfText->SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(mode));
}

int frmDocument::wrapWidth() const
{
    int width = m_rtfText->viewport()->width();
    // The vertical scroll bar may yet appear and take its room.
    if (!m_rtfText->verticalScrollBar()->isVisible())
        width -= m_rtfText->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_rtfText);
    width -= static_cast<int>(m_rtfText->SendScintilla(Sci::SCI_GETMARGINLEFT));
    width -= static_cast<int>(m_rtfText->SendScintilla(Sci::SCI_GETMARGINRIGHT));
    for (unsigned long margin = 0; margin <= 4; ++margin)
        width -= static_cast<int>(m_rtfText->SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin));
    return width;
}

double frmDocument::cellWidth() const
{
    // Pixels of one cell at the control's font and zoom, measured by the control itself,
    // such that a line of n cells is never wider than n cells: in a font of fixed pitch,
    // the blank. Where Courier resolves to a font of another pitch, or glyphs come from
    // other fonts, a cell is the widest character of the code page, and no narrower than a
    // whole tab (a tab counted as one cell may jump that far); lines then seldom fit, but
    // one that fits by it fits on screen. Every style draws with this one font.
    static QHash<QString, double> known;
    const long zoom = m_rtfText->SendScintilla(Sci::SCI_GETZOOM);
    const QString key = m_rtfText->font().key() + QLatin1Char('@') + QString::number(zoom);
    if (const auto it = known.constFind(key); it != known.constEnd())
        return it.value();

    constexpr int Run = 100; // a run of one character, for widths finer than a pixel
    auto runWidth = [this](char16_t c) {
        const QByteArray run = QString(Run, QChar(c)).toUtf8();
        return m_rtfText->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_DEFAULT),
                                        run.constData());
    };
    const long blank = runWidth(u' ');
    long widest = blank;
    for (int byte = 0x21; byte < 0x100; ++byte) {
        const char16_t c = cp1252::decodeByte(static_cast<unsigned char>(byte));
        if (c == 0x7F || (c >= 0x80 && c < 0xA0))
            continue; // controls are drawn as blobs, counted apart
        widest = qMax(widest, runWidth(c));
    }
    if (widest - blank > 1)
        widest = qMax(widest, codetext::TabColumns * blank);
    const double cell = blank > 0 ? double(widest + 1) / Run : -1;
    known.insert(key, cell);
    return cell;
}

// The control's own character counting steps through the text one character at a time;
// these count in its buffer in place, eight bytes at a step.
int frmDocument::bytesToChars(int bytes) const
{
    return static_cast<int>(textsearch::charCount(utf8View(), bytes));
}

int frmDocument::charsToBytes(int chars) const
{
    // Beyond the end: the end.
    return static_cast<int>(textsearch::byteOffset(utf8View(), chars));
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

bool frmDocument::eventFilter(QObject* watched, QEvent* event)
{
    // Any change of the text area's width (the window, a scroll bar) can change what fits.
    if (watched == m_rtfText->viewport() && event->type() == QEvent::Resize)
        updateWrap();
    return QWidget::eventFilter(watched, event);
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
