/*
 * Reads a screen description in three steps: find the separators, convert the pieces between them,
 * then check the ranges. The first failing step sets the message, and on success the caller's
 * error string is left untouched.
 */
#include "device/device.hpp"

#include <charconv>

namespace quarvel::device {
namespace {

std::optional<int> Number(std::string_view t) {
  // Six characters at most always fit an int. A minus sign is still accepted here; the caller's
  // range checks turn negatives away.
  if (t.empty() || t.size() > 6) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Trailing characters fail too, so "480dpi" is no number.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<DeviceSpec> ParseDeviceSpec(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<DeviceSpec> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const auto x = text.find('x');
  const auto at = text.find('@');
  // An '@' before the 'x' must stop here, or at - x - 1 below would wrap around. In
  // "1080x1920@480" x is 4 and at is 9, giving four characters from position 5.
  if (x == std::string_view::npos || at == std::string_view::npos || at < x)
    return fail("expected WIDTHxHEIGHT@DPI, for example 1080x1920@480");
  auto w = Number(text.substr(0, x));
  auto h = Number(text.substr(x + 1, at - x - 1));
  auto d = Number(text.substr(at + 1));
  if (!w || !h || !d) return fail("expected WIDTHxHEIGHT@DPI with whole numbers, for example 1080x1920@480");
  if (*w < 100 || *w > 10000 || *h < 100 || *h > 10000) return fail("width and height must be 100 to 10000 pixels");
  if (*d < 50 || *d > 1000) return fail("the density must be 50 to 1000 dpi");
  return DeviceSpec{*w, *h, *d};
}

}  // namespace quarvel::device
