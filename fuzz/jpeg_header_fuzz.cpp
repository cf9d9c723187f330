// Fuzzes the JPEG frame reader that PDF writing relies on with arbitrary picture bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/image_probe.hpp"
#include "document/jpeg_header.hpp"
#include "fuzz_check.hpp"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An odd first byte puts SOI in front of the rest, so that most inputs reach the marker
  // walk; an even one gives the rest as the picture.
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes;
  if (data[0] & 1) bytes = {0xff, 0xd8};
  bytes.insert(bytes.end(), data + 1, data + size);
  const auto span = std::as_bytes(std::span(bytes));

  std::string why = "unset";
  const auto frame = ReadJpegFrame(span, &why);
  if (!frame) {
    Check(!why.empty() && why != "unset");
    return 0;
  }
  Check(why == "unset");  // success leaves the error alone
  Check(frame->width >= 1 && frame->width <= 0xffff && frame->height >= 1 && frame->height <= 0xffff);
  Check(frame->components == 1 || frame->components == 3);
  Check(frame->precision == 8);

  // The header probe walks the same markers to the same frame.
  const auto header = ProbeImage(span);
  Check(header && header->format == ImageFormat::Jpeg);
  Check(header->width == frame->width && header->height == frame->height);

  // Only the bytes up to the frame header are read: what follows changes nothing.
  bytes.insert(bytes.end(), {0xff, 0xd9, 0x00, 0xff});
  const auto longer = ReadJpegFrame(std::as_bytes(std::span(bytes)));
  Check(longer && longer->width == frame->width && longer->height == frame->height &&
        longer->components == frame->components && longer->progressive == frame->progressive);
  return 0;
}
