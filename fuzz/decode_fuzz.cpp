// Picture decoding on arbitrary bytes: header probe, then the decoders.
#include <cstddef>
#include <cstdint>
#include <span>

#include <opencv2/core/utils/logger.hpp>

#include "codec/image_decode.hpp"
#include "codec/image_probe.hpp"

// The decoders' own warnings about damaged data would drown the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  const auto header = quarvel::ProbeImage(bytes);
  // Decode what declares a modest size; the size limits themselves are decided from the
  // header alone, which the probe above exercises for every input.
  if (header && header->pixels() <= 4'000'000) {
    const auto d = quarvel::DecodeImage(bytes, {.max_pixels = 1'000'000});
    if (d.ok() && (d.bitmap.empty() || std::int64_t{d.bitmap.width()} * d.bitmap.height() > 1'000'000))
      __builtin_trap();
    // A JPEG that fits comes out at the size its frame declares, however early its data end.
    if (d.ok() && header->format == quarvel::ImageFormat::Jpeg && header->pixels() <= 1'000'000 &&
        (d.bitmap.width() != header->width || d.bitmap.height() != header->height))
      __builtin_trap();
  } else if (!header) {
    if (quarvel::DecodeImage(bytes).ok()) __builtin_trap();
  }
  return 0;
}
