/*
 * Checks the print commands end to end. Each test builds a document through the fixture and
 * scripts the print dialog to send the job to a PDF in a temporary folder. It then clicks the menu
 * command and reads the PDF back with pdftotext to count pages and find text. The dialog has to be
 * scripted before the click, because the command asks for it while it runs. One test skips the
 * dialog and calls PrintRTF with its own painter.
 */
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include "DocumentFixture.h"
#include "documents/Printing.h"
#include "support/EnvGuard.h"

namespace kv::test {
namespace {

// The text of each page of a PDF, as pdftotext reads it (pages end with a form feed).
QStringList pdfPages(const QString& pdf)
{
    // Runs pdftotext with -layout, writing to standard output ('-'), and waits at most 60 seconds.
    // A timeout or a non-zero exit is a non-fatal failure that returns no pages, so the caller's
    // page-count assertion then stops the test.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext could not read " << pdf.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    // Splitting on the form feed leaves one more piece after the last page: "A\fB\f" gives A, B
    // and an empty string. Dropping a blank last piece makes the count match the pages.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Matches a month and day of one or two digits, a four-digit year, a time with seconds, and AM or
// PM. The header's date is checked by its shape, without knowing the clock.
const QRegularExpression GeneralDate(QStringLiteral("\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d\\d:\\d\\d [AP]M"));

class Printing : public DocumentFixture
{
protected:
    // The print dialog, checked, and answered as a user who prints to the PDF file pdf.
    void expectPrintTo(const QString& title, quint32 flags, bool accept = true)
    {
        // The lambda gets the request and the printer the dialog would set up. Unlike the printer
        // setup test, setup must be false here. An accept of false answers the dialog as
        // cancelled.
        dialogs().expectPrintDialogOn(
            [this, title, flags](const PrintRequest& r, QPrinter& printer) {
                EXPECT_EQ(r.title, title);
                EXPECT_EQ(r.flags, flags);
                EXPECT_FALSE(r.setup);
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
            },
            accept);
    }

    // Declared before pdf because members are initialised in declaration order, and pdf's
    // initializer calls out.filePath.
    QTemporaryDir out;
    QString pdf = out.filePath(QStringLiteral("printed.pdf"));
    PrintCommands printing{ctx(), files};
};

TEST_F(Printing, ShortTextGivesOnePageWithTheHeader)
{
    documentWith("C:\\Work\\Short.kv", "Find x\r\nGiven y = 2 * x\r\n");
    expectPrintTo(QStringLiteral("Printing C:\\Work\\Short.kv"), 0x100);

    printing.mnuFilePrint_Click();

    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("C:\\Work\\Short.kv")));
    EXPECT_TRUE(pages[0].contains(GeneralDate));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Find x")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Given y = 2 * x")));
    // The header line comes before the text.
    EXPECT_LT(pages[0].indexOf(QStringLiteral("C:\\Work\\Short.kv")), pages[0].indexOf(QStringLiteral("Find x")));
}

// The date's place is off narrow paper; it then ends at the paper's printable edge instead.
TEST_F(Printing, DateStaysOnNarrowPaper)
{
    documentWith("C:\\Work\\Short.kv", "Find x\r\n");
    dialogs().expectPrintDialogOn(
        [this](const PrintRequest&, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A6));
        },
        true);

    printing.mnuFilePrint_Click();

    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(GeneralDate)) << pages[0].toStdString();
}

TEST_F(Printing, LongTextContinuesOnPagesWithoutHeaderAndPrintsEveryLineOnce)
{
    QByteArray text;
    for (int i = 1; i <= 240; ++i)
        text += QStringLiteral("Line %1 of the model\r\n").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
    documentWith("C:\\Work\\Long.kv", text);
    expectPrintTo(QStringLiteral("Printing C:\\Work\\Long.kv"), 0x100);

    printing.mnuFilePrint_Click();

    const QStringList pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("C:\\Work\\Long.kv")));
    EXPECT_TRUE(pages[0].contains(GeneralDate));
    for (int p = 1; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(pages[p].contains(QStringLiteral("Long.kv")));
        EXPECT_FALSE(pages[p].contains(GeneralDate));
    }
    // Pages are joined with a newline so text at the end of one page cannot run into the next. A
    // count of exactly one per line catches any line dropped or printed twice at a page break.
    const QString all = pages.join(QLatin1Char('\n'));
    for (int i = 1; i <= 240; ++i) {
        const QString line = QStringLiteral("Line %1 of the model").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(all.count(line), 1) << line.toStdString();
    }
}

TEST_F(Printing, SelectionIsPreselectedButTheWholeTextIsPrinted)
{
    frmDocument* doc = documentWith("C:\\Work\\Sel.kv", "Find first\r\nFind second\r\nFind third\r\n");
    // "Find first\r\n" is 12 characters, so a start of 12 with a length of 11 covers exactly "Find
    // second".
    doc->setSelection(12, 11); // "Find second"
    ASSERT_EQ(doc->SelText(), QStringLiteral("Find second"));
    // With a selection, the request's flags are 0x101 instead of the 0x100 seen without one.
    expectPrintTo(QStringLiteral("Printing C:\\Work\\Sel.kv"), 0x101);

    printing.mnuFilePrint_Click();

    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    for (const char* line : {"Find first", "Find second", "Find third"})
        EXPECT_TRUE(pages[0].contains(QLatin1String(line))) << line;
}

TEST_F(Printing, NoDocumentPrintsNothing)
{
    printing.mnuFilePrint_Click(); // a print dialog would fail the script

    EXPECT_EQ(dialogs().requestCount(), 0);
}

TEST_F(Printing, CancelPrintsNothing)
{
    documentWith("C:\\Work\\Short.kv", "Find x\r\n");
    expectPrintTo(QStringLiteral("Printing C:\\Work\\Short.kv"), 0x100, false);

    printing.mnuFilePrint_Click();

    EXPECT_FALSE(QFile::exists(pdf));
}

// Without a printer the job goes to a PDF named after the document in the home folder.
TEST_F(Printing, WithoutAPrinterThePdfIsNamedAfterTheDocument)
{
    if (!printing.printer().printerName().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    QTemporaryDir home;
    // The fallback PDF goes to the home folder, so HOME points at a temporary one. The space is
    // kept in the name: Model One.kv gives Model One.pdf.
    EnvGuard guard("HOME", home.path().toUtf8());
    documentWith("C:\\Work\\Model One.kv", "Find x\r\n");
    // The printer is left as the dialog found it, so the default output is what gets tested.
    dialogs().expectPrintDialog([](const PrintRequest& r) { EXPECT_EQ(r.flags, 0x100u); }, true);

    printing.mnuFilePrint_Click();

    const QStringList pages = pdfPages(home.filePath(QStringLiteral("Model One.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Find x")));
}

TEST_F(Printing, PrinterSetupShowsTheSetupForm)
{
    dialogs().expectPrintDialog(
        [](const PrintRequest& r) {
            EXPECT_TRUE(r.setup);
            EXPECT_EQ(r.flags, 0x40u);
        },
        false);

    printing.mnuFilePrinterSetup_Click();
}

// Margins that leave no room end the job after one page instead of looping.
TEST_F(Printing, PageWithNoRoomEndsTheJob)
{
    frmDocument* doc = documentWith("C:\\Work\\Short.kv", "Find x\r\nGiven y\r\n");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));

    // The last margin is 1440 * 40, many times the others. PrintRTF returns the number of pages it
    // printed.
    const int pages = PrintRTF(*doc->rtfText(), printer, painter, PrintMargins{200, 400, 200, 1440 * 40});

    EXPECT_EQ(pages, 1);
    // The painter is no longer active, which shows PrintRTF ended it itself when the job stopped.
    EXPECT_FALSE(painter.isActive());
}

} // namespace
} // namespace kv::test
