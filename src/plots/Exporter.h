#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

class QCPPainter;
class QPrinter;

namespace kv::plots {

enum class ExportFormat { Png, Svg, Pdf };

// The format a file name asks for by its extension (any case); nullopt for others.
std::optional<ExportFormat> exportFormatFor(const QString& fileName);

// Draws a picture of the given size in logical pixels on the painter.
using Painting = std::function<void(QCPPainter& painter, const QSize& size)>;

// Writes the painting to hostFile (PNG, SVG or PDF by its extension). Returns an empty
// string on success, otherwise what went wrong. The file is replaced only when complete.
QString exportPainting(const Painting& paint, const QSize& size, const QString& hostFile,
                       const QString& title = {});

// The painting as an image on white.
QImage renderImage(const Painting& paint, const QSize& size);

// Prints the painting on one page, scaled to fit it with its proportions kept.
void printPainting(const Painting& paint, const QSize& size, QPrinter& printer);

// Draws an image centred and scaled to fit size, proportions kept.
void paintImageFitted(QPainter& painter, const QImage& image, const QSize& size);

} // namespace kv::plots
