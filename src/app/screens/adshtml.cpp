/*
 * Runs the advert window from windowBuilt to ExitWin. The timer moves the countdown on until
 * kTicks is reached, and an arriving advert clears the waiting text. When the advert cannot be
 * shown, windowBuilt goes straight to ExitWin.
 */
#include "screens/adshtml.hpp"

namespace quarvel::app {

ADSHTML::ADSHTML(AdService* ads, std::function<void()> end_process, QObject* parent)
    : QObject(parent), ads_(ads), end_process_(std::move(end_process)) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &ADSHTML::onTick);
}

ADSHTML::~ADSHTML() { disconnect(received_); }

void ADSHTML::windowBuilt() {
  if (built_) return;
  built_ = true;
  Q_EMIT builtChanged();
  bool ok = ads_ != nullptr;
  if (ok) ok = ads_->showAd(AdService::Kind::MediumRectangle, AdService::HAlign::Center, AdService::VAlign::Center);
  if (ok) ok = ads_->setVisible(true);
  if (!ok) {
    ExitWin();
    return;
  }
  received_ = connect(ads_, &AdService::adReceived, this, &ADSHTML::onAdReceived);
  timer_.start();
}

void ADSHTML::onAdReceived() {
  if (lb_text_.isEmpty()) return;
  lb_text_.clear();
  Q_EMIT lbTextChanged();
}

void ADSHTML::onTick() {
  countdown_.Tick();
  Q_EMIT countChanged();
  if (++ticks_ >= kTicks) timer_.stop();
}

void ADSHTML::ExitWin() {
  if (exited_) return;
  // Set before the rest, so a repeated call cannot destroy the advert or end the process twice.
  exited_ = true;
  disconnect(received_);
  if (ads_) ads_->destroyAd();
  timer_.stop();
  if (end_process_) end_process_();
}

}  // namespace quarvel::app
