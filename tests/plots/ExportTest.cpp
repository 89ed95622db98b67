/*
 * Renders a PlotView holding a small known table through exportPainting into PNG, SVG and PDF
 * files in a temporary folder, then reads each file back with Qt's image and SVG classes or the
 * pdfinfo tool to check its size, its title and the drawn curves. The fixture's exportAs wraps
 * view.render as the painting callback, so each test chooses only a file name and a size. A failed
 * export must return a message and leave an existing file's bytes as they were. The last test runs
 * parseArguments and runExport on the shipped answers without a window.
 */
#include "PlotsTestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>

#include "platform/FileSystem.h"
#include "plots/CommandLine.h"
#include "plots/Exporter.h"
#include "plots/PlotView.h"

namespace kv::plots {
namespace {

// The first column runs 0 to 4, "up" holds its squares and "down" the same values reversed, so the
// two curves cross at t=2, where both are 4.
PlotTable knownTable()
{
    PlotTable t;
    t.names = QStringList{"t", "up", "down"};
    t.columns = {{0, 1, 2, 3, 4}, {0, 1, 4, 9, 16}, {16, 9, 4, 1, 0}};
    return t;
}

// How many pixels have the colour (within a small tolerance for anti-aliasing).
int pixelsNear(const QImage& image, QColor colour)
{
    // A pixel counts when each channel is within 39 of the target: (20, 100, 170) matches the blue
    // (0, 92, 184), its differences being 20, 8 and 14.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

class ExportFixture : public ::testing::Test
{
protected:
    // The view is 640x480 while the PNG test asks for 700x500, so the exported size must come from
    // the size argument, not from the view.
    ExportFixture()
    {
        view.resize(640, 480);
        view.setTable(knownTable(), QStringLiteral("Known plot"));
    }
    QString exportAs(const QString& name, QSize size)
    {
        const QString file = dir.filePath(name);
        // The callback draws the view at whatever size exportPainting passes in, and the view's
        // title becomes the document title that the SVG and PDF tests look for. EXPECT_EQ is used
        // because gtest's ASSERT macros only work in functions returning void.
        const QString error = exportPainting([this](QCPPainter& p, const QSize& s) { view.render(p, s); }, size, file,
                                             view.title());
        EXPECT_EQ(error, QString());
        return file;
    }

    // Deleted with its contents when the fixture is destroyed, so each test starts in an empty
    // folder.
    QTemporaryDir dir;
    PlotView view;
};

TEST_F(ExportFixture, PngHasTheSizeAskedForAndShowsBothCurves)
{
    const QImage image(exportAs(QStringLiteral("plot.png"), QSize(700, 500)));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(700, 500));
    EXPECT_GT(pixelsNear(image, QColor(0, 92, 184)), 300);  // the first curve's blue
    EXPECT_GT(pixelsNear(image, QColor(204, 37, 41)), 300); // the second curve's red
    EXPECT_GT(pixelsNear(image, Qt::white), 700 * 500 / 2);  // and mostly paper
}

TEST_F(ExportFixture, SvgIsAValidDrawingWithTheTitle)
{
    const QString file = exportAs(QStringLiteral("plot.svg"), QSize(800, 600));
    QSvgRenderer svg(file);
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 800, 600));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<title>Known plot</title>"));
    EXPECT_TRUE(text.contains("<polyline")); // curves stay vectors
}

TEST_F(ExportFixture, PdfIsOnePageThatPdfinfoReads)
{
    const QString file = exportAs(QStringLiteral("plot.pdf"), QSize(800, 600));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(30000)) << "pdfinfo (poppler-utils) is needed";
    ASSERT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << out.toStdString();
    // The 800x600 export is checked as 600 x 450 points, a factor of 0.75 on each side.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Page size:\\s+600 x 450 pts")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Title:\\s+Known plot")))) << out.toStdString();
}

TEST_F(ExportFixture, AFailedExportLeavesTheEarlierFileAlone)
{
    // kept.png gets known bytes first; only the first of the three failing exports names it, and
    // afterwards its bytes must still read "earlier".
    const QString file = dir.filePath(QStringLiteral("kept.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier");
    f.close();
    const QString error =
        exportPainting([](QCPPainter&, const QSize&) {}, QSize(0, 10), file, QString());
    EXPECT_EQ(error, QStringLiteral("The size 0x10 is empty."));
    // A 10x10 size is valid here, so the .tiff name alone causes the refusal.
    EXPECT_EQ(exportPainting([](QCPPainter&, const QSize&) {}, QSize(10, 10), dir.filePath("x.tiff"), QString()),
              dir.filePath("x.tiff") + ": the file name must end in .png, .svg or .pdf.");
    const QString missingFolder = dir.filePath(QStringLiteral("no/such/folder/p.png"));
    EXPECT_TRUE(exportPainting([](QCPPainter&, const QSize&) {}, QSize(10, 10), missingFolder, QString())
                    .startsWith(missingFolder + " could not be written"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
}

// The command-line export on the shipped answers, named by DOS paths as KV-Win names them.
TEST(CommandLineExport, WritesShippedPlotsAndImagesWithoutAWindow)
{
    QTemporaryDir dir;
    // Rooted at the installation folder, so the DOS paths below are looked up inside it.
    const FileSystem fs(QStringLiteral(KVWIN_INSTALLATION_DIR));
    // A code of 0 means a PNG of the listed size was written; 1 means a failure that must leave no
    // export file. An empty error accepts any non-empty message, as for the .out file.
    const struct {
        const char* name;
        QStringList words;
        int code;
        QSize size; // of the PNG written, when code is 0
        QString error;
    } cases[] = {
        {"plt", {"--export", dir.filePath("p.png"), "c:\\bk-tools\\kv-win\\demos\\all\\answers\\pendulum.plt"}, 0,
         {800, 600}, ""},
        {"gif with size", {"--export", dir.filePath("g.png"), "C:\\BK-Tools\\KV-Win\\demos\\all\\Answers\\CurveFit3L.gif",
                           "--size", "300x200"}, 0, {300, 200}, ""},
        {"folder", {"--export", dir.filePath("f.png"), "C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\"}, 1, {},
         "plots.exe: C:\\BK-Tools\\KV-Win\\demos\\all\\answers\\ is a folder; name the plot file to export.\n"},
        {"missing", {"--export", dir.filePath("m.png"), "C:\\none.plt"}, 1, {},
         "plots.exe: C:\\none.plt does not exist.\n"},
        {"not a plot", {"--export", dir.filePath("o.png"), "C:\\BK-Tools\\KV-Win\\demos\\all\\Answers\\Pendulum.out"}, 1,
         {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case parses cleanly, so each failure below comes from runExport itself.
        const Arguments args = parseArguments(c.words);
        ASSERT_EQ(args.error, QString());
        QString err;
        QTextStream stream(&err);
        EXPECT_EQ(runExport(args, fs, stream), c.code);
        if (c.code == 0) {
            EXPECT_EQ(err, QString());
            // Without --size the PNG comes out 800x600, as the first case expects.
            EXPECT_EQ(QImage(args.exportFile).size(), c.size);
        } else {
            EXPECT_FALSE(QFile::exists(args.exportFile));
            if (!c.error.isEmpty())
                EXPECT_EQ(err, c.error);
            else
                EXPECT_FALSE(err.isEmpty());
        }
    }
}

} // namespace
} // namespace kv::plots
