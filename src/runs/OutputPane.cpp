/*
 * Shows a run's output file in a read-only text view and keeps it current while a run rewrites it.
 * OutputView marks error and plot lines through a highlighter and turns clicks on them into
 * signals. OutputPane watches the file and its folder and gathers change notices through a
 * single-shot timer into reload, which reads only a bounded tail. prepareRun or beginRun records
 * the file's stat signature; until that signature changes, reload shows only the run header, or
 * after a user stop also the stopped text, so the last run's file is not shown under the new
 * header.
 */
#include "runs/OutputPane.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "platform/Cp1252.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "services/Context.h"

namespace kv {

namespace {

// Lines that name a code file and a line look like links.
class ErrorLineHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        // The whole line is underlined as one link, whichever kind it is.
        if (!parseErrorLine(text) && !isPlotLine(text))
            return;
        QTextCharFormat link;
        link.setForeground(QColor(0x1a, 0x4f, 0xb8));
        link.setFontUnderline(true);
        setFormat(0, int(text.size()), link);
    }
};

QString sizeText(qint64 bytes)
{
    // The C locale with the traditional format gives sizes in powers of 1024 that read the same on
    // every system: 600000 bytes shows as "585.9 KB".
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

OutputTail readOutputTail(const QString& hostPath, qint64 maxBytes)
{
    OutputTail tail;
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return tail;
    tail.exists = true;
    const qint64 size = file.size();
    QByteArray bytes;
    // If the seek fails, the whole file is read instead.
    if (size > maxBytes && file.seek(size - maxBytes)) {
        bytes = file.read(maxBytes);
        // Begin at a whole line.
        const qsizetype newline = bytes.indexOf('\n');
        if (newline >= 0 && newline + 1 < bytes.size())
            bytes.remove(0, newline + 1);
        tail.leftOut = size - bytes.size();
    } else {
        bytes = file.readAll();
    }
    QString text = cp1252::decode(bytes);
    // CRLF is replaced before lone CR, so that one line end does not become two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    tail.text = text;
    return tail;
}

bool isPlotLine(const QString& line)
{
    // Matches a leading space, "Plot", a non-space, and later a "(N points)" group.
    static const QRegularExpression plot(QStringLiteral(R"(^ Plot \S.*\(\d+ points\))"));
    return plot.match(line).hasMatch();
}

QString plotFileOfLine(const QString& outputText, int plotNumber)
{
    // Multiline mode lets ^ and $ find the program line anywhere in the output.
    static const QRegularExpression program(QStringLiteral(R"(^ Program : (.*\S)\s*$)"),
                                            QRegularExpression::MultilineOption);
    const QRegularExpressionMatch named = program.match(outputText);
    if (!named.hasMatch() || plotNumber < 1)
        return {};
    QString base = named.captured(1);
    // Takes the part after the last separator of either kind, or the whole name when there is
    // none; a ".kv" extension is then dropped in any case.
    base = base.mid(std::max(base.lastIndexOf(QLatin1Char('\\')), base.lastIndexOf(QLatin1Char('/'))) + 1);
    if (base.endsWith(QLatin1String(".kv"), Qt::CaseInsensitive))
        base.chop(3);
    // For "C:\w\orbit.kv", plot 1 is "orbit.plt" and plot 3 is "orbit_3.plt".
    return plotNumber == 1 ? base + QStringLiteral(".plt") : base + QStringLiteral("_%1.plt").arg(plotNumber);
}

OutputView::OutputView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("outputView"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMouseTracking(true);
    // Move events reach the viewport only with tracking on, so the pointer can change over links
    // without a button held down.
    viewport()->setMouseTracking(true);
    // The highlighter is parented to the document, which owns it and runs it on every block.
    new ErrorLineHighlighter(document());
}

std::optional<ErrorLocation> OutputView::locationAt(const QPoint& viewportPos) const
{
    const QTextCursor cursor = cursorForPosition(viewportPos);
    // Past the end of a short line still counts; below the last line does not.
    const QRectF box = blockBoundingGeometry(cursor.block()).translated(contentOffset());
    // cursorForPosition gives the last block for a point below the text, so the block's own box is
    // checked.
    if (viewportPos.y() > box.bottom())
        return std::nullopt;
    return parseErrorLine(cursor.block().text());
}

int OutputView::plotNumberAt(const QPoint& viewportPos) const
{
    const QTextCursor cursor = cursorForPosition(viewportPos);
    const QRectF box = blockBoundingGeometry(cursor.block()).translated(contentOffset());
    if (viewportPos.y() > box.bottom() || !isPlotLine(cursor.block().text()))
        return 0;
    int number = 0;
    // Counting plot lines from the clicked one back to the top gives its number among the output's
    // plots.
    for (QTextBlock block = cursor.block(); block.isValid(); block = block.previous())
        if (isPlotLine(block.text()))
            ++number;
    return number;
}

void OutputView::mouseMoveEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    viewport()->setCursor(locationAt(at) || plotNumberAt(at) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void OutputView::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    // A drag that selected text is a selection, not a click on the link.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    if (const auto location = locationAt(event->position().toPoint()))
        emit errorLineActivated(*location);
    else if (const int plot = plotNumberAt(event->position().toPoint()))
        emit plotLineActivated(plot);
}

OutputPane::OutputPane(Context& ctx, QWidget* parent)
    : QWidget(parent),
      m_ctx(ctx),
      m_view(new OutputView(this)),
      m_watcher(new QFileSystemWatcher(this)),
      m_reloadTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("outputPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // A run writes in bursts; one read after the burst is enough.
    m_reloadTimer->setSingleShot(true);
    // Each notice restarts the timer, so a burst of writes ends in a single reload 60 ms after the
    // last one.
    m_reloadTimer->setInterval(60);
    connect(m_reloadTimer, &QTimer::timeout, this, &OutputPane::reload);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &OutputPane::scheduleReload);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &OutputPane::scheduleReload);
    connect(m_view, &OutputView::errorLineActivated, this, &OutputPane::errorLineActivated);
    connect(m_view, &OutputView::plotLineActivated, this, [this](int number) {
        const QString plot = plotFileOfLine(m_view->toPlainText(), number);
        // The plot file lies in the output file's folder, so its path is that folder plus the name
        // taken from the output.
        const qsizetype cut = m_dosPath.lastIndexOf(QLatin1Char('\\'));
        if (!plot.isEmpty() && cut >= 0)
            emit plotActivated(m_dosPath.left(cut + 1) + plot);
    });
}

OutputPane::~OutputPane() = default;

void OutputPane::setOutputFile(const QString& dosPath)
{
    m_dosPath = dosPath;
    try {
        m_hostPath = m_ctx.fs.toHost(dosPath);
    } catch (const RuntimeError&) {
        m_hostPath.clear();
    }
    // The old paths are dropped first, so changes to a previous file no longer trigger reloads.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    watch();
    reload();
}

void OutputPane::watch()
{
    if (m_hostPath.isEmpty())
        return;
    // The folder tells of a file that appears or is replaced by a rename; the file itself
    // of a rewrite in place or an append.
    const QString folder = QFileInfo(m_hostPath).absolutePath();
    // A path is added only if it exists and is not yet watched. Because reload calls watch again,
    // a file that appears later is watched from its first reload on.
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    if (!m_watcher->files().contains(m_hostPath) && QFileInfo::exists(m_hostPath))
        m_watcher->addPath(m_hostPath);
}

void OutputPane::scheduleReload()
{
    m_reloadTimer->start();
}

OutputPane::Signature OutputPane::signature() const
{
    Signature s;
    struct stat st {};
    // When stat fails or no file is set, the default signature is returned, with exists false.
    if (m_hostPath.isEmpty() || ::stat(QFile::encodeName(m_hostPath).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.size = st.st_size;
    // The time is taken to the nanosecond, so a rewrite within the same second still changes the
    // signature.
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    return s;
}

QString OutputPane::runHeader(const QString& codeFile, const QDateTime& when)
{
    return QStringLiteral("Run of %1 at %2").arg(codeFile, when.toString(QStringLiteral("HH:mm:ss")));
}

void OutputPane::prepareRun()
{
    m_beforeRun = signature();
    m_prepared = true;
}

void OutputPane::beginRun(const QString& codeFile, const QDateTime& when)
{
    m_header = runHeader(codeFile, when);
    if (!m_prepared)
        m_beforeRun = signature();
    m_prepared = false;
    m_run = RunState::Waiting;
    reload();
}

void OutputPane::endRun(bool stoppedByUser)
{
    // Stopped holds only when the run had not yet written; once its output appeared, stopping
    // shows that output.
    m_run = stoppedByUser && m_run == RunState::Waiting ? RunState::Stopped : RunState::Idle;
    reload();
}

void OutputPane::reload()
{
    // A file replaced by a rename is a new file to the watcher.
    watch();
    // While a run is waiting and the file is still exactly as it was before the run, only the
    // header is shown.
    if (m_run != RunState::Idle && signature() == m_beforeRun) {
        m_view->setPlainText(m_run == RunState::Stopped ? m_header + QLatin1Char('\n') + stoppedText() : m_header);
        return;
    }
    m_run = RunState::Idle;

    const OutputTail tail = readOutputTail(m_hostPath, MaxShownBytes);
    QString text;
    if (!m_header.isEmpty())
        text = m_header + QLatin1Char('\n');
    if (tail.leftOut > 0)
        text += QStringLiteral("[... %1 of earlier output left out; View Last Output shows it all ...]\n")
                    .arg(sizeText(tail.leftOut));
    text += tail.text;

    QScrollBar* bar = m_view->verticalScrollBar();
    // A view scrolled to the bottom follows new output; any other position is kept.
    const bool atEnd = bar->value() >= bar->maximum();
    const int keep = bar->value();
    m_view->setPlainText(text);
    bar->setValue(atEnd ? bar->maximum() : keep);
}

} // namespace kv
