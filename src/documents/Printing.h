#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QPainter;
class QPrinter;
class QsciScintillaBase;

namespace kv {

struct Context;
class FileCommands;

// Body margins, in twips from the paper's edges.
struct PrintMargins
{
    int left = 200;
    int top = 400;
    int right = 200;
    int bottom = 300;
};

// Renders the whole text of rtf onto the open painter, page by page through the control's
// format-range message, inside margins corrected by the printer's physical offsets.
// firstPageTop (twips from the printable area's top, 0 for none) keeps the first page's
// body clear of a header. Returns the number of pages. A page that takes no character
// ends the job instead of starting the same page again.
int PrintRTF(QsciScintillaBase& rtf, QPrinter& printer, QPainter& painter, const PrintMargins& margins,
             int firstPageTop = 0);

// "&Print ..." and "Printer Set&up..." on the main window's active document, with the
// application's printer.
class PrintCommands : public QObject
{
public:
    PrintCommands(Context& ctx, FileCommands& files, QObject* parent = nullptr);
    ~PrintCommands() override;

    // The print dialog titled "Printing " and the file name, then a one-line header on the
    // first page and the whole text. Cancel and errors end it without a message.
    void mnuFilePrint_Click();
    void mnuFilePrinterSetup_Click();

    // The default printer; on a machine without one, a PDF file (see pdfFileFor).
    QPrinter& printer();

    // Where the PDF of a document goes when there is no printer: the document's name with
    // ".pdf" in the user's home folder, or the current folder when home cannot be written.
    static QString pdfFileFor(const QString& documentName);

private:
    Context& m_ctx;
    FileCommands& m_files;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace kv
