#pragma once
// The advert service the app talks to, and the two services it can have: none (no advert
// account) and a local one that draws its own adverts inside the window.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace quarvel::app {

class AdService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("provided by the application")

 public:
  enum class Kind { SmartBanner, MediumRectangle };
  Q_ENUM(Kind)
  enum class HAlign { Left, Center, Right };
  Q_ENUM(HAlign)
  enum class VAlign { Top, Center, Bottom };
  Q_ENUM(VAlign)

  using QObject::QObject;
  // Whether the device has the service at all; every other call is made only when it has.
  virtual bool isAvailable() const = 0;
  // Each operation answers false when the service raised an error.
  virtual bool initialise(const QString& account_id) = 0;
  virtual bool showAd(Kind kind, HAlign h, VAlign v, double offset_x = 0, double offset_y = 0) = 0;
  virtual bool setVisible(bool visible) = 0;
  virtual bool destroyAd() = 0;

 Q_SIGNALS:
  void adReceived();
};

// No advert service on this device.
class NoAdService : public AdService {
  Q_OBJECT
 public:
  using AdService::AdService;
  bool isAvailable() const override { return false; }
  bool initialise(const QString&) override { return false; }
  bool showAd(Kind, HAlign, VAlign, double, double) override { return false; }
  bool setVisible(bool) override { return false; }
  bool destroyAd() override { return false; }
};

// Draws its adverts itself: the QML advert layer binds to this state. "Received" is
// announced a moment after an advert is shown, as a network service would.
class LocalAdService : public AdService {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("provided by the application")
  Q_PROPERTY(bool hasAd READ hasAd NOTIFY changed)
  Q_PROPERTY(bool adVisible READ adVisible NOTIFY changed)
  Q_PROPERTY(bool received READ received NOTIFY changed)
  Q_PROPERTY(Kind kind READ kind NOTIFY changed)
  Q_PROPERTY(HAlign hAlign READ hAlign NOTIFY changed)
  Q_PROPERTY(VAlign vAlign READ vAlign NOTIFY changed)
  Q_PROPERTY(double offsetX READ offsetX NOTIFY changed)
  Q_PROPERTY(double offsetY READ offsetY NOTIFY changed)
  Q_PROPERTY(QString accountId READ accountId NOTIFY changed)

 public:
  explicit LocalAdService(QObject* parent = nullptr);
  bool isAvailable() const override { return true; }
  bool initialise(const QString& account_id) override;
  bool showAd(Kind kind, HAlign h, VAlign v, double offset_x, double offset_y) override;
  bool setVisible(bool visible) override;
  bool destroyAd() override;

  bool hasAd() const { return has_ad_; }
  bool adVisible() const { return has_ad_ && visible_; }
  bool received() const { return received_; }
  Kind kind() const { return kind_; }
  HAlign hAlign() const { return h_; }
  VAlign vAlign() const { return v_; }
  double offsetX() const { return offset_x_; }
  double offsetY() const { return offset_y_; }
  QString accountId() const { return account_id_; }
  // How long after showing an advert "received" follows.
  void setReceiveDelay(int ms) { receive_timer_.setInterval(ms); }

 Q_SIGNALS:
  void changed();

 private:
  QString account_id_;
  bool has_ad_ = false, visible_ = false, received_ = false;
  Kind kind_ = Kind::SmartBanner;
  HAlign h_ = HAlign::Center;
  VAlign v_ = VAlign::Top;
  double offset_x_ = 0, offset_y_ = 0;
  QTimer receive_timer_;
};

// The service for an account identifier: none without one, the local service with one.
std::unique_ptr<AdService> MakeAdService(const QString& account_id);

}  // namespace quarvel::app
