#pragma once
// JPEG encoding and decoding straight between JPEG bytes and Bitmaps.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "raster/bitmap.hpp"

namespace quarvel {

// The longest side a JPEG written here may have (the encoder's own limit).
inline constexpr int kMaxJpegSide = 65500;

// Encodes the bitmap's colour channels (alpha is ignored) as a baseline JPEG with 4:2:0
// chroma at the given quality, 1 (smallest) to 100 (best). Returns the file's bytes.
// Throws std::invalid_argument for an empty bitmap, one wider or taller than kMaxJpegSide,
// or a quality outside 1..100.
std::string EncodeJpeg(ConstBitmapView v, int quality);

namespace detail {

struct JpegDecodeResult {
  Bitmap bitmap;
  std::string error;  // empty on success
};

// Decodes a JPEG, choosing the largest DCT scale (n/8, n = 8..1) whose output holds at
// most max_pixels. A file whose data ends early comes out at its full size as the decoder
// gives it: the rows it holds, the missing rest grey. Refused (error set, bitmap empty) is
// only what cannot be decoded at all: no readable header, no frame or no scan before the
// data end, or a fatal error on the way. EXIF orientation is not applied.
JpegDecodeResult DecodeJpeg(std::span<const std::byte> bytes, std::int64_t max_pixels);
// The same into `bitmap`, whose memory is used again when it has the decoded size already
// (decoding many pages of one size without a fresh allocation each); the error, or empty.
// After an error the bitmap's pixels are undefined.
std::string DecodeJpegInto(std::span<const std::byte> bytes, std::int64_t max_pixels, Bitmap& bitmap);

}  // namespace detail
}  // namespace quarvel
