#pragma once
// What every screen's controller has: the application object, the data record the screen
// was pushed with, and MsgBox_Open. Its layout metrics are computed once the screen has been
// built (componentComplete), when every property set in QML is in place.
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "quarvel.hpp"

namespace quarvel::app {

class ScreenController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(quarvel::app::Quarvel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(QVariantMap screenData READ screenData WRITE setScreenData NOTIFY screenDataChanged)

 public:
  using QObject::QObject;

  Quarvel* app() const { return app_; }
  void setApp(Quarvel* app) {
    if (app_ == app) return;
    app_ = app;
    Q_EMIT appChanged();
  }
  QVariantMap screenData() const { return data_; }
  void setScreenData(const QVariantMap& data) {
    data_ = data;
    Q_EMIT screenDataChanged();
  }

  // The message dialog, open to every screen.
  Q_INVOKABLE void MsgBox_Open(const QString& text) {
    if (app_) app_->MsgBox_Open(text);
  }

  void classBegin() override {}
  void componentComplete() override { creationComplete(); }
  // Runs once the screen has been built.
  Q_INVOKABLE virtual void creationComplete() = 0;

 Q_SIGNALS:
  void appChanged();
  void screenDataChanged();

 protected:
  QPointer<Quarvel> app_;
  QVariantMap data_;
};

}  // namespace quarvel::app
