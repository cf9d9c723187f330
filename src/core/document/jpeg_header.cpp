/*
 * Walks a JPEG's marker segments from the start of the image to its first frame header and copies
 * the frame's facts out of it. ReadJpegFrame keeps one position that only moves forward, and each
 * refusal leaves through Fail, which sets the reason if the caller wants one. A scan or end marker
 * met before a frame header counts as damage, so compressed picture data is never searched.
 */
#include "document/jpeg_header.hpp"

namespace quarvel {
namespace {

std::optional<JpegFrame> Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

int Byte(std::span<const std::byte> b, std::size_t i) { return std::to_integer<int>(b[i]); }
// JPEG stores two-byte values high byte first: 0x01 0x2C is 300. The caller must have checked that
// i + 1 lies inside the span.
int Word(std::span<const std::byte> b, std::size_t i) { return Byte(b, i) << 8 | Byte(b, i + 1); }

}  // namespace

std::optional<JpegFrame> ReadJpegFrame(std::span<const std::byte> b, std::string* error) {
  if (b.size() < 4 || Byte(b, 0) != 0xFF || Byte(b, 1) != 0xD8) return Fail(error, "not a JPEG image");
  std::size_t pos = 2;
  while (true) {
    if (pos >= b.size() || Byte(b, pos) != 0xFF) return Fail(error, "damaged JPEG image (no frame header)");
    while (pos < b.size() && Byte(b, pos) == 0xFF) ++pos;  // fill bytes
    if (pos >= b.size()) return Fail(error, "damaged JPEG image (no frame header)");
    const int marker = Byte(b, pos++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
      return Fail(error, "damaged JPEG image (no frame header)");
    if (b.size() - pos < 2) return Fail(error, "damaged JPEG image (cut short)");
    const std::size_t length = static_cast<std::size_t>(Word(b, pos));
    // The length counts its own two bytes, so anything under 2 is damage; this also guarantees
    // that skipping a segment moves pos forward.
    if (length < 2 || length > b.size() - pos) return Fail(error, "damaged JPEG image (cut short)");
    // C4, C8 and CC lie inside the SOF range but do not start a frame.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!sof) {
      pos += length;
      continue;
    }
    if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2)
      return Fail(error, "unsupported JPEG coding (lossless or arithmetic)");
    if (length < 8) return Fail(error, "damaged JPEG image (short frame header)");
    JpegFrame f;
    f.precision = Byte(b, pos + 2);
    f.height = Word(b, pos + 3);
    f.width = Word(b, pos + 5);
    f.components = Byte(b, pos + 7);
    f.progressive = marker == 0xC2;
    // Eight fixed bytes plus three per component: 11 for grey, 17 for colour.
    if (length < 8 + 3 * static_cast<std::size_t>(f.components))
      return Fail(error, "damaged JPEG image (short frame header)");
    if (f.precision != 8) return Fail(error, "unsupported JPEG precision (not 8 bits)");
    if (f.width == 0 || f.height == 0) return Fail(error, "unsupported JPEG image (no size in the frame header)");
    if (f.components != 1 && f.components != 3) return Fail(error, "unsupported JPEG colour (neither grey nor RGB)");
    return f;
  }
}

}  // namespace quarvel
