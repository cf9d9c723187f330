#pragma once
// PageCanvas: shows a scan screen's canvas (Editdisplay) as the screen's controller last
// rendered it, at its display scale with the colour effect. The item takes the size of the
// canvas shown; QML places it.
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "scan_screen.hpp"

namespace quarvel::app {

class PageCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quarvel::app::ScanScreen* screen READ screen WRITE setScreen NOTIFY screenChanged)

 public:
  explicit PageCanvas(QQuickItem* parent = nullptr);
  ScanScreen* screen() const { return screen_.data(); }
  void setScreen(ScanScreen* screen);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void screenChanged();

 private:
  void follow();
  QPointer<ScanScreen> screen_;
  QMetaObject::Connection connection_;
};

}  // namespace quarvel::app
