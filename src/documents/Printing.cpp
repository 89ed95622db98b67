/*
 * Prints the active document's text in black on white, below a header line that holds the file
 * name and the date. PrintRTF lays the editor's text out page by page with Scintilla's
 * SCI_FORMATRANGE, and turns colour and the line-number margin off only while it does so. The
 * QPrinter is made on first use and then kept, so the choices made in Printer Setup carry over to
 * later prints. When there is no printer name, the output becomes a PDF file in the home folder. A
 * RuntimeError raised by either command is caught and ends that command quietly.
 */
#include "documents/Printing.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <Qsci/qsciscintilla.h>
#include <QtMath>

#include "documents/FileCommands.h"
#include "documents/frmDocument.h"
#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"
#include "platform/SystemInfo.h"
#include "services/Context.h"
#include "services/MainWindowPort.h"

namespace kv {

namespace {

// Header positions in twips from the printable area's corner.
constexpr int FileNameX = 720;
constexpr int DateX = 9360;
constexpr int HeaderY = 10;

// Twips to the printer's device pixels.
int deviceUnits(const QPrinter& printer, double twips)
{
    // Twips become device pixels at 1440 twips an inch; for example, 720 twips at 600 dpi gives
    // 300 pixels.
    return qRound(twips * printer.resolution() / 1440.0);
}

} // namespace

int PrintRTF(QsciScintillaBase& rtf, QPrinter& printer, QPainter& painter, const PrintMargins& margins,
             int firstPageTop)
{
    // The painter's origin is the printable area's corner; the margins count from the paper's
    // edges, so the physical offsets are taken off.
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect printable = printer.pageRect(QPrinter::DevicePixel).toRect();
    const int offsetX = printable.left() - paper.left();
    const int offsetY = printable.top() - paper.top();
    // Right and bottom count back from the paper's full size, so with equal margins the body sits
    // centred on the paper, whatever the printer's unprintable edges are.
    const int left = deviceUnits(printer, margins.left) - offsetX;
    const int top = deviceUnits(printer, margins.top) - offsetY;
    const int right = paper.width() - deviceUnits(printer, margins.right) - offsetX;
    const int bottom = paper.height() - deviceUnits(printer, margins.bottom) - offsetY;
    // This QRect constructor takes inclusive corners, hence the -1 on each far edge.
    const QRect body(QPoint(left, top), QPoint(right - 1, bottom - 1));

    QRect area = body;
    // firstPageTop, in twips, only ever pushes the first page's text down below the header, never
    // above the top margin.
    if (firstPageTop > 0)
        area.setTop(qMax(body.top(), deviceUnits(printer, firstPageTop)));

    // Paper gets the plain text: no colours, no line numbers.
    struct PlainPrint
    {
        QsciScintillaBase& rtf;
        // These members are initialised in declaration order after rtf is bound, so the old
        // settings are read before the constructor changes them.
        long colourMode = rtf.SendScintilla(QsciScintillaBase::SCI_GETPRINTCOLOURMODE);
        long numberWidth = rtf.SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, 0UL);
        explicit PlainPrint(QsciScintillaBase& control) : rtf(control)
        {
            rtf.SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, QsciScintillaBase::SC_PRINT_BLACKONWHITE);
            rtf.SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 0UL, 0L);
        }
        // The saved colour mode and margin width are put back on every way out of PrintRTF.
        ~PlainPrint()
        {
            rtf.SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, static_cast<unsigned long>(colourMode));
            rtf.SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 0UL, numberWidth);
        }
    } plain(rtf);

    const long length = rtf.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    long first = 0;
    int pages = 0;
    while (true) {
        // The 1 means draw; the call returns the position of the first character that did not fit
        // in area.
        const long next = rtf.SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, 1UL, &painter, area, first, length);
        ++pages;
        if (next >= length)
            break;
        // A page with no room for a single character would come back the same forever.
        if (next <= first)
            break;
        first = next;
        // A failed page feed ends the job with the pages printed so far.
        if (!printer.newPage())
            break;
        // Only the first page is shortened by the header; later pages use the whole body.
        area = body;
    }

    painter.end();
    // Formatting with draw 0 and a null range frees the layout Scintilla kept for printing.
    rtf.SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, 0UL, static_cast<void*>(nullptr));
    return pages;
}

PrintCommands::PrintCommands(Context& ctx, FileCommands& files, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_files(files)
{
}

PrintCommands::~PrintCommands() = default;

QPrinter& PrintCommands::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

QString PrintCommands::pdfFileFor(const QString& documentName)
{
    // Keeps what follows the last backslash, drops an extension only when the dot is not the first
    // character, and turns slashes into underscores; for example, "C:\work\model.kvn" gives
    // "model.pdf".
    QString base = documentName.mid(documentName.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (base.trimmed().isEmpty())
        base = QStringLiteral("untitled");

    QString folder = QDir::homePath();
    const QFileInfo home(folder);
    // The current directory is used when home is missing or cannot be written.
    if (!home.isDir() || !home.isWritable())
        folder = QDir::currentPath();
    return QDir(folder).filePath(base + QStringLiteral(".pdf"));
}

void PrintCommands::mnuFilePrint_Click()
{
    frmDocument* doc = m_files.activeDocument();
    if (!doc)
        return;
    try {
        QPrinter& target = printer();
        // No printer on this machine: the dialog offers a PDF file named after the document.
        if (target.printerName().isEmpty()) {
            target.setOutputFormat(QPrinter::PdfFormat);
            target.setOutputFileName(pdfFileFor(doc->Filename()));
        }

        PrintRequest request;
        request.title = QStringLiteral("Printing ") + doc->Filename();
        request.flags = PD::ReturnDC;
        // The dialog offers printing the selection only when some text is selected.
        if (doc->SelLength() != 0)
            request.flags |= PD::Selection;
        // A cancelled dialog prints nothing.
        if (!m_ctx.dialogs.printDialog(request, target))
            return;

        QPainter painter;
        if (!painter.begin(&target)) {
            // Not a box: printing reports nothing, but the user should not wait for paper.
            if (m_ctx.main)
                m_ctx.main->showStatus(QStringLiteral("Could not print ") + doc->Filename());
            return;
        }

        QFont font = QApplication::font();
        font.setPointSize(10);
        painter.setFont(font);
        const QFontMetrics metrics(font, &target);
        // Adding the ascent puts the top of the header text at HeaderY.
        const int baseline = deviceUnits(target, HeaderY) + metrics.ascent();
        painter.drawText(QPoint(deviceUnits(target, FileNameX), baseline), doc->Filename());
        // A long date format on narrow paper would run off the page: it then ends at the edge.
        const QString date = m_ctx.system.generalDate(QDateTime::currentDateTime());
        const int printableWidth = qRound(target.pageRect(QPrinter::DevicePixel).width());
        // The date starts at DateX unless it would run past the printable width; then it ends at
        // the edge, but it never starts left of 0.
        const int dateX = qMax(0, qMin(deviceUnits(target, DateX), printableWidth - metrics.horizontalAdvance(date)));
        painter.drawText(QPoint(dateX, baseline), date);
        // The header's pixel height goes back into twips, rounded up, so the body starts below the
        // header.
        const int headerBottom = HeaderY + qCeil(metrics.height() * 1440.0 / target.resolution());

        PrintRTF(*doc->rtfText(), target, painter, PrintMargins{}, headerBottom);
    } catch (const RuntimeError&) {
    }
}

void PrintCommands::mnuFilePrinterSetup_Click()
{
    try {
        PrintRequest request;
        request.flags = PD::PrintSetup;
        request.setup = true;
        // The result is ignored: whatever the user chose stays in the kept printer.
        m_ctx.dialogs.printDialog(request, printer());
    } catch (const RuntimeError&) {
    }
}

} // namespace kv
