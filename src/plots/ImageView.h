#pragma once

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;

namespace kv::plots {

// An image shown to fit the window; the wheel, Zoom In and Zoom Out scale it, Fit brings it back.
class ImageView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

    void zoomBy(double factor);
    void fitToWindow();
    bool isFitted() const { return m_fitted; }
    double scale() const;

signals:
    void scaleChanged(double scale);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    QGraphicsPixmapItem* m_item = nullptr;
    bool m_fitted = true;
};

} // namespace kv::plots
