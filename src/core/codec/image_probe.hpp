#pragma once
// Reading a picture's format and declared size from its header, before any decoding.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace quarvel {

enum class ImageFormat { Jpeg, Png, WebP, Bmp, Tiff };

struct ImageHeader {
  ImageFormat format;
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Declared sizes may be anything up to 2^32 on each side: the product saturates.
  std::int64_t pixels() const {
    if (width <= 0 || height <= 0) return 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    return width > kMax / height ? kMax : width * height;
  }
};

// The format and the size the header declares; nullopt when the bytes are not one of the
// supported formats or the header is cut short or malformed. Reads only the header; every
// offset is checked against the buffer.
std::optional<ImageHeader> ProbeImage(std::span<const std::byte> bytes);

}  // namespace quarvel
