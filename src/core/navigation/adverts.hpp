#pragma once
// The advert window's countdown and the advert placement figures.
#include <string>
#include <string_view>

#include "store/storage.hpp"

namespace quarvel::navigation {

// The first-start marker of the adverts in private storage, and what it holds.
inline constexpr std::string_view kAdsMarkerFile = "ads.txt";
inline constexpr std::string_view kAdsMarkerContent = "ok";

// The first-start check of the banner: true when the marker was there already (this is not
// the first start, so the banner follows the screens); otherwise the marker is written and
// the banner stays hidden for this run.
bool AdsMarkerSeenBefore(const Storage& storage);

// The exit button of the advert window: "5", "4", ... "1", then "Exit" and enabled.
class ExitCountdown {
 public:
  static constexpr int kStart = 5;
  int numCount() const { return num_count_; }
  // One timer tick: the seconds left go down by one.
  void Tick() { --num_count_; }
  bool ExitEnabled() const { return num_count_ < 1; }
  std::string Label() const { return ExitEnabled() ? std::string("Exit") : std::to_string(num_count_); }

 private:
  int num_count_ = kStart;
};

// The banner's vertical offset: 60 % of the stage height.
inline double BannerOffsetY(double stage_height) { return stage_height / 100 * 60; }

}  // namespace quarvel::navigation
