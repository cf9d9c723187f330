/*
 * Draws the attached ScanScreen's display image, and takes its size and repaints whenever the
 * screen signals a change.
 */
#include "page_canvas.hpp"

#include <QPainter>

namespace quarvel::app {

PageCanvas::PageCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setOpaquePainting(true);
  // Filled in before paint runs, so an item without an image shows plain white.
  setFillColor(Qt::white);
}

void PageCanvas::setScreen(ScanScreen* screen) {
  if (screen_ == screen) return;
  // Otherwise the former screen's changes would go on triggering repaints here.
  if (connection_) disconnect(connection_);
  screen_ = screen;
  if (screen) connection_ = connect(screen, &ScanScreen::canvasChanged, this, &PageCanvas::follow);
  follow();
  Q_EMIT screenChanged();
}

void PageCanvas::follow() {
  if (screen_) {
    const QImage& image = screen_->displayImage();
    setImplicitSize(image.width(), image.height());
  }
  update();
}

void PageCanvas::paint(QPainter* painter) {
  if (!screen_) return;
  const QImage& image = screen_->displayImage();
  if (image.isNull()) return;
  // The image is already at the display scale: drawn 1:1 when the item has its size.
  painter->drawImage(QRectF(0, 0, width(), height()), image);
}

}  // namespace quarvel::app
