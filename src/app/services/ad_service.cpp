/*
 * Keeps the state of one advert at a time and signals its changes to whoever displays it. showAd()
 * needs an earlier initialise() with a non-empty account; it replaces the previous advert and
 * starts the timer that later marks it as received.
 */
#include "services/ad_service.hpp"

namespace quarvel::app {

LocalAdService::LocalAdService(QObject* parent) : AdService(parent) {
  receive_timer_.setSingleShot(true);
  receive_timer_.setInterval(400);
  connect(&receive_timer_, &QTimer::timeout, this, [this] {
    if (!has_ad_) return;
    received_ = true;
    Q_EMIT changed();
    Q_EMIT adReceived();
  });
}

bool LocalAdService::initialise(const QString& account_id) {
  if (account_id.isEmpty()) return false;
  account_id_ = account_id;
  Q_EMIT changed();
  return true;
}

bool LocalAdService::showAd(Kind kind, HAlign h, VAlign v, double offset_x, double offset_y) {
  if (account_id_.isEmpty()) return false;  // not initialised
  has_ad_ = true;
  visible_ = true;
  received_ = false;
  kind_ = kind;
  h_ = h;
  v_ = v;
  offset_x_ = offset_x;
  offset_y_ = offset_y;
  Q_EMIT changed();
  // Starting again drops a pending announcement: at 400 ms, two calls 100 ms apart give one
  // adReceived, 400 ms after the second.
  receive_timer_.start();
  return true;
}

bool LocalAdService::setVisible(bool visible) {
  if (!has_ad_) return false;
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT changed();
  }
  return true;
}

bool LocalAdService::destroyAd() {
  receive_timer_.stop();
  has_ad_ = visible_ = received_ = false;
  Q_EMIT changed();
  return true;
}

// The account only selects the service here; initialise() must still be called with it.
std::unique_ptr<AdService> MakeAdService(const QString& account_id) {
  if (account_id.isEmpty()) return std::make_unique<NoAdService>();
  return std::make_unique<LocalAdService>();
}

}  // namespace quarvel::app
