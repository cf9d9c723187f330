#pragma once
// Decoding the pictures a gallery or camera hands over into a Bitmap.
//
// Supported: JPEG, PNG (with its alpha), WebP, BMP, TIFF (first page). The pixels come out
// exactly as stored: no EXIF orientation is applied (the screens decide about turning).
// Before anything is decoded the header's declared size is read:
//   - more than kMaxDeclaredPixels: refused, nothing allocated;
//   - more than options.max_pixels (50 megapixels by default): a JPEG is decoded at the
//     largest DCT scale n/8 that fits, a WebP scaled by its decoder; PNG, BMP and TIFF are
//     decoded whole and then reduced by area averaging to fit.
// Failures come back as a text the screens can show as a status line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "codec/image_probe.hpp"
#include "raster/bitmap.hpp"

namespace quarvel {

constexpr std::int64_t kMaxDeclaredPixels = 500'000'000;
constexpr std::int64_t kMaxDecodedPixels = 50'000'000;

// Status texts of a refused picture.
inline constexpr std::string_view kDecodeErrorEmpty = "The picture is empty.";
inline constexpr std::string_view kDecodeErrorUnknown = "The picture is not a JPEG, PNG, WebP, BMP or TIFF image.";
inline constexpr std::string_view kDecodeErrorTooLarge = "The picture is too large (more than 500 megapixels).";
inline constexpr std::string_view kDecodeErrorDamaged = "The picture is damaged and cannot be decoded.";
inline constexpr std::string_view kDecodeErrorUnreadable = "The picture file cannot be read.";

struct DecodeOptions {
  // Pictures larger than this are decoded at a reduced size (at least 1).
  std::int64_t max_pixels = kMaxDecodedPixels;
};

struct DecodedImage {
  Bitmap bitmap;      // empty on failure
  std::string error;  // one of the texts above; empty on success
  ImageFormat format = ImageFormat::Jpeg;
  std::int64_t declared_width = 0, declared_height = 0;  // from the header
  bool ok() const { return error.empty(); }
};

DecodedImage DecodeImage(std::span<const std::byte> bytes, const DecodeOptions& options = {});
DecodedImage DecodeImageFile(const std::filesystem::path& path, const DecodeOptions& options = {});

}  // namespace quarvel
