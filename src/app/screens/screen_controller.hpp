#pragma once
// What every screen's controller has: the application object, the data record the screen
// was pushed with, and MsgBox_Open. Its layout metrics are computed once the screen has been
// built (componentComplete), when every property set in QML is in place; the application
// object learns then which screen of its stack this controller drives, and tells it when it
// is shown again (reactivated).
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>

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

  // The screen's type: the controller's class name, which is also its QML element's name and
  // names the screen's QML file ("<type>Screen.qml").
  QString screenType() const { return QString::fromLatin1(metaObject()->className()).section(QLatin1String("::"), -1); }

  void classBegin() override {}
  void componentComplete() override {
    if (app_) app_->screenBuilt(this);
    creationComplete();
  }
  // Runs once the screen has been built.
  Q_INVOKABLE virtual void creationComplete() = 0;
  // Runs when the screen is shown again because the screens above it were popped. A screen
  // that shows what a screen above may change (the tables, the free space) reads it afresh
  // here; the others keep what they show.
  virtual void reactivated() {}
  // The back key on this screen, where the application's handler adds no action of its own.
  virtual void backKey() {}

 Q_SIGNALS:
  void appChanged();
  void screenDataChanged();

 protected:
  QPointer<Quarvel> app_;
  QVariantMap data_;
};

}  // namespace quarvel::app
