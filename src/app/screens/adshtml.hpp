#pragma once
// ADSHTML, the advert window shown when the user confirms leaving: a medium-rectangle
// advert and the exit button that counts down five seconds before it can be pressed.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "navigation/adverts.hpp"
#include "services/ad_service.hpp"

namespace quarvel::app {

class ADSHTML : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by Quarvel.ADSHTML_Open")
  Q_PROPERTY(int numCount READ numCount NOTIFY countChanged)
  Q_PROPERTY(QString cmd_Exit_label READ exitLabel NOTIFY countChanged)
  Q_PROPERTY(bool cmd_Exit_enabled READ exitEnabled NOTIFY countChanged)
  Q_PROPERTY(QString lb_text READ lbText NOTIFY lbTextChanged)
  Q_PROPERTY(bool built READ built NOTIFY builtChanged)

 public:
  static constexpr int kTicks = 5;
  // The text lb_text holds until an advert arrives.
  static inline const QString kWaitingText = QStringLiteral("Thank you for using Quarvel!");

  ADSHTML(AdService* ads, std::function<void()> end_process, QObject* parent = nullptr);
  ~ADSHTML() override;

  int numCount() const { return countdown_.numCount(); }
  QString exitLabel() const { return QString::fromStdString(countdown_.Label()); }
  bool exitEnabled() const { return countdown_.ExitEnabled(); }
  QString lbText() const { return lb_text_; }
  bool built() const { return built_; }
  // The timer's period; 1000 ms, shorter in tests.
  void setTickInterval(int ms) { timer_.setInterval(ms); }
  bool timerActive() const { return timer_.isActive(); }

  // The window has been built: show the advert and start counting.
  Q_INVOKABLE void windowBuilt();
  // The way out: drop the advert and the timer and end the process.
  Q_INVOKABLE void ExitWin();

 Q_SIGNALS:
  void countChanged();
  void lbTextChanged();
  void builtChanged();

 private:
  void onTick();
  void onAdReceived();

  QPointer<AdService> ads_;
  std::function<void()> end_process_;
  navigation::ExitCountdown countdown_;
  QTimer timer_;
  int ticks_ = 0;
  QString lb_text_ = kWaitingText;
  QMetaObject::Connection received_;
  bool built_ = false;
  bool exited_ = false;
};

}  // namespace quarvel::app
