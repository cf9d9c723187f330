#include "codec/image_decode.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <webp/decode.h>

#include "codec/jpeg.hpp"
#include "raster/cv_view.hpp"

namespace quarvel {

namespace {

DecodedImage Fail(std::string_view text) {
  DecodedImage d;
  d.error = std::string(text);
  return d;
}

// WebP straight from libwebp, scaled by the decoder itself when large. (OpenCV would hand
// a WebP it cannot parse on to its other decoders, some of which abort on odd input.)
bool DecodeWebP(std::span<const std::byte> bytes, std::int64_t max_pixels, Bitmap* out) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(data, bytes.size(), &f) != VP8_STATUS_OK || f.width <= 0 || f.height <= 0) return false;
  int w = f.width, h = f.height;
  const std::int64_t pixels = std::int64_t{w} * h;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (pixels > max_pixels) {
    const double k = std::sqrt(static_cast<double>(max_pixels) / static_cast<double>(pixels));
    w = std::max(1, static_cast<int>(w * k));
    h = std::max(1, static_cast<int>(h * k));
    config.options.use_scaling = 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
  }
  Bitmap b(w, h);
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(b.data());
  config.output.u.RGBA.stride = w * 4;
  config.output.u.RGBA.size = b.size_bytes();
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return false;
  *out = std::move(b);
  return true;
}

// OpenCV's decoders for PNG, BMP and TIFF; converts whatever depth and channel count comes
// out into 8-bit BGRA. OpenCV picks the first decoder whose signature matches; the header
// probe has checked that signature already, so no other decoder sees the bytes.
bool DecodeWithOpenCv(std::span<const std::byte> bytes, std::int64_t max_pixels, Bitmap* out) {
  cv::Mat m;
  try {
    const cv::Mat buf(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<std::byte*>(bytes.data()));
    m = cv::imdecode(buf, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return false;
  }
  if (m.empty() || m.dims != 2) return false;
  try {
    if (m.depth() != CV_8U) {
      double scale = 1.0;
      switch (m.depth()) {
        case CV_16U: scale = 255.0 / 65535.0; break;
        case CV_16S: scale = 255.0 / 32767.0; break;
        case CV_32F:
        case CV_64F: scale = 255.0; break;
        case CV_8S: scale = 2.0; break;
        default: return false;
      }
      cv::Mat c;
      m.convertTo(c, CV_8U, scale);
      m = c;
    }
    const std::int64_t pixels = std::int64_t{m.cols} * m.rows;
    if (pixels > max_pixels) {
      const double f = std::sqrt(static_cast<double>(max_pixels) / static_cast<double>(pixels));
      const int w = std::max(1, static_cast<int>(m.cols * f)), h = std::max(1, static_cast<int>(m.rows * f));
      cv::Mat r;
      cv::resize(m, r, cv::Size(w, h), 0, 0, cv::INTER_AREA);
      m = r;
    }
    Bitmap b(m.cols, m.rows);
    cv::Mat dst = AsMat(b);
    switch (m.channels()) {
      case 1: cv::cvtColor(m, dst, cv::COLOR_GRAY2BGRA); break;
      case 3: cv::cvtColor(m, dst, cv::COLOR_BGR2BGRA); break;
      case 4: m.copyTo(dst); break;
      default: return false;
    }
    *out = std::move(b);
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

// A PNG's pixels are deflate-compressed, which packs at most about 1032 bytes into one; a
// file far smaller than its declared pixels need is lying about its size (or cut short),
// and is refused before the decoder allocates for it.
bool PlausiblePng(std::span<const std::byte> bytes, const ImageHeader& h) {
  if (bytes.size() < 26) return false;
  const unsigned depth = static_cast<unsigned>(bytes[24]), type = static_cast<unsigned>(bytes[25]);
  unsigned channels = 1;
  switch (type) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: channels = 1; break;
  }
  const long double row = 1.0L + std::ceil(static_cast<long double>(h.width) * channels * std::max(1u, depth) / 8.0L);
  const long double raw = row * static_cast<long double>(h.height);
  return static_cast<long double>(bytes.size()) * 1100.0L >= raw;
}

}  // namespace

DecodedImage DecodeImage(std::span<const std::byte> bytes, const DecodeOptions& options) {
  if (bytes.empty()) return Fail(kDecodeErrorEmpty);
  const auto header = ProbeImage(bytes);
  if (!header) return Fail(kDecodeErrorUnknown);
  if (header->width > 0x7FFFFFFF || header->height > 0x7FFFFFFF || header->pixels() > kMaxDeclaredPixels) {
    DecodedImage d = Fail(kDecodeErrorTooLarge);
    d.format = header->format;
    d.declared_width = header->width;
    d.declared_height = header->height;
    return d;
  }
  const std::int64_t limit = std::max<std::int64_t>(1, options.max_pixels);
  DecodedImage d;
  d.format = header->format;
  d.declared_width = header->width;
  d.declared_height = header->height;
  bool ok;
  try {
    if (header->format == ImageFormat::Jpeg) {
      auto r = detail::DecodeJpeg(bytes, limit);
      ok = r.error.empty();
      d.bitmap = std::move(r.bitmap);
    } else if (header->format == ImageFormat::Png && !PlausiblePng(bytes, *header)) {
      ok = false;
    } else if (header->format == ImageFormat::WebP) {
      ok = DecodeWebP(bytes, limit, &d.bitmap);
    } else {
      ok = bytes.size() <= static_cast<std::size_t>(INT32_MAX) && DecodeWithOpenCv(bytes, limit, &d.bitmap);
    }
  } catch (const std::exception&) {  // allocation failure and the like
    ok = false;
  }
  if (!ok || d.bitmap.empty()) {
    d.bitmap = Bitmap();
    d.error = std::string(kDecodeErrorDamaged);
  }
  return d;
}

DecodedImage DecodeImageFile(const std::filesystem::path& path, const DecodeOptions& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(kDecodeErrorUnreadable);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return Fail(kDecodeErrorUnreadable);
  if (size == 0) return Fail(kDecodeErrorEmpty);
  // A picture file beyond 1 GiB is not something a phone hands over; refuse before reading.
  if (size > (std::streamoff{1} << 30)) return Fail(kDecodeErrorTooLarge);
  std::string data(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(data.data(), size)) return Fail(kDecodeErrorUnreadable);
  return DecodeImage(std::as_bytes(std::span(data.data(), data.size())), options);
}

}  // namespace quarvel
