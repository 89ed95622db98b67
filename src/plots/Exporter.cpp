/*
 * Chooses an output format from a file's suffix, renders a caller-supplied painting into PNG, SVG
 * or PDF bytes in memory, and writes them through QSaveFile so the target is replaced only by a
 * complete file. It also renders to an image or onto a printer page, and fits a stored image into
 * an area. Each path begins a QCPPainter on a device, calls the Painting with the logical size and
 * ends the painter before the output is used.
 */
#include "Exporter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <qcustomplot.h>

namespace kv::plots {

std::optional<ExportFormat> exportFormatFor(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return ExportFormat::Png;
    if (suffix == QLatin1String("svg"))
        return ExportFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return ExportFormat::Pdf;
    return std::nullopt;
}

QImage renderImage(const Painting& paint, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The image starts white so that anything the painting leaves unpainted is white.
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, size);
    // Ending the painter here finishes drawing before the image is returned.
    painter.end();
    return image;
}

QString exportPainting(const Painting& paint, const QSize& size, const QString& hostFile, const QString& title)
{
    const auto format = exportFormatFor(hostFile);
    if (!format)
        return QStringLiteral("%1: the file name must end in .png, .svg or .pdf.").arg(hostFile);
    // A zero or negative width or height is refused before any device is made.
    if (size.width() < 1 || size.height() < 1)
        return QStringLiteral("The size %1x%2 is empty.").arg(size.width()).arg(size.height());

    // Render into memory first, so a failed export leaves any earlier file untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (*format) {
    case ExportFormat::Png:
        if (!renderImage(paint, size).save(&buffer, "PNG"))
            return QStringLiteral("The PNG image could not be made.");
        break;
    case ExportFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(title);
        QCPPainter painter;
        if (!painter.begin(&svg))
            return QStringLiteral("The SVG drawing could not be made.");
        // Marks the painter as drawing to a vector device for QCustomPlot.
        painter.setMode(QCPPainter::pmVectorized);
        // The SVG gets an explicit white background; the painting draws on top of it.
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        paint(painter, size);
        painter.end();
        break;
    }
    case ExportFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("plots.exe"));
        // One page the size of the plot at the screen's 96 pixels per inch, so text keeps
        // its size relative to the curves.
        pdf.setResolution(96);
        // 0.75 points per pixel follows from 72 points and 96 pixels per inch. Example: 800x600
        // pixels gives a page of 600x450 points.
        pdf.setPageSize(QPageSize(QSizeF(size) * 0.75, QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("The PDF document could not be made.");
        painter.setMode(QCPPainter::pmVectorized);
        // The window maps the painting's logical pixels onto the whole page.
        painter.setWindow(QRect(QPoint(0, 0), size));
        paint(painter, size);
        painter.end();
        break;
    }
    }
    buffer.close();

    QSaveFile file(hostFile);
    // Nothing reaches hostFile unless open, a full write and commit all succeed, and commit is the
    // step that replaces the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1 could not be written: %2.").arg(hostFile, file.errorString());
    // An empty string means success.
    return {};
}

void printPainting(const Painting& paint, const QSize& size, QPrinter& printer)
{
    QCPPainter painter;
    // A printer that cannot be started is left without output or message.
    if (!painter.begin(&printer))
        return;
    painter.setMode(QCPPainter::pmVectorized);
    const QRect page = painter.viewport();
    QSize fitted = size.scaled(page.size(), Qt::KeepAspectRatio);
    // The picture is centred across the page and kept at its top. Example: an 800x600 painting on
    // a 1000x1400 viewport becomes 1000x750 at the top.
    painter.setViewport(QRect(page.topLeft() + QPoint((page.width() - fitted.width()) / 2, 0), fitted));
    painter.setWindow(QRect(QPoint(0, 0), size));
    paint(painter, size);
    painter.end();
}

void paintImageFitted(QPainter& painter, const QImage& image, const QSize& size)
{
    // A null image leaves the painter untouched, without even the white fill.
    if (image.isNull())
        return;
    const QSize fitted = image.size().scaled(size, Qt::KeepAspectRatio);
    const QRect target(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.drawImage(target, image);
}

} // namespace kv::plots
