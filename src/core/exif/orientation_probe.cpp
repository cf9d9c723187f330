#include "exif/orientation_probe.hpp"

#include <exception>

#include "exif/exif_info.hpp"

namespace quarvel {

int ParseOrientation(std::span<const std::byte> head, std::string* failure) {
  auto fail = [&](std::string why) {
    if (failure) *failure = std::move(why);
    return 0;
  };
  if (failure) failure->clear();
  try {
    ExifInfo info(head);
    if (!info.ifds()) return fail("no Exif segment after the start of the JPEG");
    const ExifValue& v = (*info.ifds()->primary)["Orientation"];
    if (!IsSet(v)) return fail("the 0th IFD has no Orientation");
    return ToInt(v);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::optional<int> ProbeOrientation(std::span<const std::byte> picture, std::string* failure) {
  if (failure) failure->clear();
  if (picture.size() <= kExifProbeSize) return std::nullopt;
  return ParseOrientation(picture.first(kExifProbeSize), failure);
}

}  // namespace quarvel
