/*
 * Shows one image in a graphics scene that can be dragged and zoomed with the wheel. The view
 * remembers whether it is fitted to the window: fitting again on resize lasts until the user
 * zooms, and every change of scale is emitted.
 */
#include "ImageView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kv::plots {

ImageView::ImageView(QWidget* parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    m_item = scene()->addPixmap(QPixmap());
    // Scaled smoothly both ways: a stored plot fills a large pane without blocky steps.
    m_item->setTransformationMode(Qt::SmoothTransformation);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setBackgroundBrush(QColor(240, 240, 240));
}

void ImageView::setImage(const QImage& image)
{
    m_image = image;
    m_item->setPixmap(QPixmap::fromImage(image));
    scene()->setSceneRect(m_item->boundingRect());
    fitToWindow();
}

double ImageView::scale() const
{
    // Zooming is always uniform, so the horizontal factor is the scale.
    return transform().m11();
}

void ImageView::fitToWindow()
{
    m_fitted = true;
    resetTransform();
    if (!m_image.isNull()) {
        const QSizeF room = viewport()->size();
        // The smaller ratio keeps the whole image in view. Example: a 2000x1000 image in an
        // 800x600 viewport gets 0.4.
        const double s = std::min(room.width() / m_image.width(), room.height() / m_image.height());
        QGraphicsView::scale(s, s);
        centerOn(m_item);
    }
    // Emitted even when there is no image, at scale 1.
    emit scaleChanged(scale());
}

void ImageView::zoomBy(double factor)
{
    const double next = scale() * factor;
    // A zoom that would go beyond 0.02 or 64 is refused outright, not clamped.
    if (next < 0.02 || next > 64)
        return;
    m_fitted = false;
    QGraphicsView::scale(factor, factor);
    emit scaleChanged(scale());
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y();
    if (steps != 0)
        zoomBy(std::pow(1.25, steps / 120.0));
    // Accepting the event keeps the wheel from also scrolling the view.
    event->accept();
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_fitted)
        fitToWindow();
}

} // namespace kv::plots
