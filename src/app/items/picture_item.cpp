/*
 * Paints a QImage into a QML item, stretched or fitted; both setters ignore unchanged values and
 * otherwise signal and request a repaint.
 */
#include "items/picture_item.hpp"

#include <QPainter>

namespace quarvel::app {

PictureItem::PictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PictureItem::setImage(const QImage& image) {
  // Equal cache keys mean the same shared pixels, so setting the same picture again neither
  // signals nor repaints.
  if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull()) return;
  image_ = image;
  setImplicitSize(image_.width(), image_.height());
  Q_EMIT imageChanged();
  update();
}

void PictureItem::setKeepAspect(bool keep) {
  if (keep == keep_aspect_) return;
  keep_aspect_ = keep;
  Q_EMIT keepAspectChanged();
  update();
}

void PictureItem::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  if (!keep_aspect_) {
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
    return;
  }
  // A 100x50 picture in a 200x200 item is fitted to 200x100 and painted at (0, 50).
  const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
  const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, image_);
}

}  // namespace quarvel::app
