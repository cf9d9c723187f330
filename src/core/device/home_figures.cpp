#include "device/home_figures.hpp"

#include <cmath>

namespace quarvel::device {

std::int64_t UsedSharePercent(double used_mb, double free_mb) {
  const double p = std::trunc(used_mb / free_mb * 100);
  if (!std::isfinite(p)) return 0;
  // A share beyond 2^62 % only happens with a free space of a few bytes; it is shown capped.
  constexpr double kCap = 4.6e18;
  if (p > kCap) return static_cast<std::int64_t>(kCap);
  if (p < -kCap) return -static_cast<std::int64_t>(kCap);
  return static_cast<std::int64_t>(p);
}

std::string UsedShareLabel(std::int64_t percent, double used_mb) {
  if (percent == 0 && used_mb > 0) return " <0.1 %";
  return std::to_string(percent) + " %";
}

}  // namespace quarvel::device
