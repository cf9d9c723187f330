#include "exif/orientation_probe.hpp"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "exif/exif_info.hpp"

namespace quarvel {

namespace {

std::uint8_t At(std::span<const std::byte> b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }

// The bytes from the Exif APP1 segment's marker to the end of `head`, found by walking the
// marker segments from the SOI: cameras put JFIF, ICC profiles and the like in front of it.
// (Offsets in the segment are read as far as `head` goes, as they are for a segment right
// behind the SOI.) Empty, with `why` set, when the walk reaches the image data, the end, or
// anything that is not a well-formed segment.
std::span<const std::byte> FindExifSegment(std::span<const std::byte> head, std::string& why) {
  if (head.size() < 2 || At(head, 0) != 0xFF || At(head, 1) != 0xD8) {
    why = "no Exif segment: not a JPEG";
    return {};
  }
  std::size_t at = 2;
  for (;;) {
    if (at >= head.size() || At(head, at) != 0xFF) {
      why = at >= head.size() ? "no Exif segment in the first 64 KiB" : "no Exif segment: no marker where one must be";
      return {};
    }
    while (at < head.size() && At(head, at) == 0xFF) ++at;  // fill bytes
    if (at >= head.size()) {
      why = "no Exif segment in the first 64 KiB";
      return {};
    }
    const std::uint8_t marker = At(head, at);
    const std::size_t start = at - 1;  // the marker's 0xFF
    if (marker == 0xDA || marker == 0xD9) {
      why = "no Exif segment before the image data";
      return {};
    }
    // Markers without a length (stuffing, TEM, RSTn, another SOI) do not belong here.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      why = "no Exif segment: unexpected marker before the image data";
      return {};
    }
    if (at + 3 > head.size()) {
      why = "no Exif segment in the first 64 KiB";
      return {};
    }
    const std::size_t length = (std::size_t{At(head, at + 1)} << 8) | At(head, at + 2);
    if (length < 2) {
      why = "no Exif segment: a segment length below 2";
      return {};
    }
    const std::size_t end = at + 1 + length;
    static constexpr unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && length >= 2 + sizeof kExifHeader && at + 3 + sizeof kExifHeader <= head.size() &&
        std::memcmp(head.data() + at + 3, kExifHeader, sizeof kExifHeader) == 0)
      return head.subspan(start);
    if (end > head.size()) {
      why = "no Exif segment: a segment runs past the first 64 KiB";
      return {};
    }
    at = end;
  }
}

}  // namespace

int ParseOrientation(std::span<const std::byte> head, std::string* failure) {
  auto fail = [&](std::string why) {
    if (failure) *failure = std::move(why);
    return 0;
  };
  if (failure) failure->clear();
  auto orientation = [&](const ExifInfo& info) {
    const ExifValue& v = (*info.ifds()->primary)["Orientation"];
    if (!IsSet(v)) return fail("the 0th IFD has no Orientation");
    return ToInt(v);
  };
  try {
    // The segment right behind the SOI (or a minimal JFIF segment) reads as it always has.
    if (ExifInfo info(head); info.ifds()) return orientation(info);
    std::string why;
    const std::span<const std::byte> segment = FindExifSegment(head, why);
    if (segment.empty()) return fail(why);
    // The reader wants the segment right behind the SOI; put it there.
    std::vector<std::byte> jpeg;
    jpeg.reserve(2 + segment.size());
    jpeg.push_back(std::byte{0xFF});
    jpeg.push_back(std::byte{0xD8});
    jpeg.insert(jpeg.end(), segment.begin(), segment.end());
    const ExifInfo info{std::span<const std::byte>(jpeg)};
    if (!info.ifds()) return fail("no Exif segment after the start of the JPEG");
    return orientation(info);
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
