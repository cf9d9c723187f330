#pragma once
// The orientation probe of the scan screens.
//
// A picture larger than kExifProbeSize is probed on its first kExifProbeSize bytes; a
// smaller one is not probed at all, and the caller keeps the orientation it had before:
//
//   if (auto o = ProbeOrientation(bytes)) editor.Orientation = *o;
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace quarvel {

inline constexpr std::size_t kExifProbeSize = 65536;

// The 0th directory's Orientation read from `head` (the caller's first 64 KiB) as an
// integer; 0 when the field is absent or anything fails. When `failure` is given, it
// receives why the answer is 0 ("" otherwise).
//
// The Exif APP1 segment is found by walking the marker segments behind the SOI (fill bytes
// 0xFF allowed, each segment's 2-byte big-endian length skipped), so JFIF, ICC profiles or
// any other segments may come first. The walk gives up at SOS or EOI, at a length below 2, a
// marker without a length, or a segment (other than the Exif one) that runs past `head`.
// A segment right behind the SOI (or a minimal JFIF segment) is read as the EXIF reader reads
// it; a segment found further on is read the same way, its offsets as far as `head` goes.
int ParseOrientation(std::span<const std::byte> head, std::string* failure = nullptr);

// nullopt for a picture of kExifProbeSize bytes or fewer (not probed); otherwise
// ParseOrientation of its first kExifProbeSize bytes.
std::optional<int> ProbeOrientation(std::span<const std::byte> picture, std::string* failure = nullptr);

}  // namespace quarvel
