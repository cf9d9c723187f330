#pragma once
// PictureItem: a QML item that paints a picture. With keepAspect (the default) the picture is
// scaled to fit and centred, keeping its proportions; without it, it fills the item, which is
// how the scan screens show a canvas already rendered at its display scale.
#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>

namespace quarvel::app {

class PictureItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
  Q_PROPERTY(bool keepAspect READ keepAspect WRITE setKeepAspect NOTIFY keepAspectChanged)

 public:
  explicit PictureItem(QQuickItem* parent = nullptr);
  QImage image() const { return image_; }
  void setImage(const QImage& image);
  bool hasImage() const { return !image_.isNull(); }
  bool keepAspect() const { return keep_aspect_; }
  void setKeepAspect(bool keep);
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void imageChanged();
  void keepAspectChanged();

 private:
  QImage image_;
  bool keep_aspect_ = true;
};

}  // namespace quarvel::app
