/*
 * Recognises a picture by its leading bytes and digs the declared width and height out of that
 * format's header without decoding pixels. ProbeImage matches the signature and passes a Reader to
 * one parser per format, which returns a header with both sides positive or nullopt. Reader's
 * number reads are unchecked, so a parser has to call has() for a range before reading it.
 */
#include "codec/image_probe.hpp"

#include <cstring>

namespace quarvel {

namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::byte> b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  // Subtracts rather than adding off + n, which could wrap around. With 10 bytes, off 8 and n 3
  // the test is 3 <= 2, so false.
  bool has(std::size_t off, std::size_t n) const { return off <= b_.size() && n <= b_.size() - off; }
  std::uint8_t u8(std::size_t off) const { return static_cast<std::uint8_t>(b_[off]); }
  std::uint32_t be16(std::size_t o) const { return (std::uint32_t{u8(o)} << 8) | u8(o + 1); }
  std::uint32_t le16(std::size_t o) const { return (std::uint32_t{u8(o + 1)} << 8) | u8(o); }
  std::uint32_t be32(std::size_t o) const { return (be16(o) << 16) | be16(o + 2); }
  std::uint32_t le32(std::size_t o) const { return (le16(o + 2) << 16) | le16(o); }
  // Checks its own range, so a short buffer is simply no match. strlen ends at a zero byte, so a
  // tag cannot contain one.
  bool tag(std::size_t off, const char* t) const {
    const std::size_t n = std::strlen(t);
    return has(off, n) && std::memcmp(b_.data() + off, t, n) == 0;
  }

 private:
  std::span<const std::byte> b_;
};

std::optional<ImageHeader> Jpeg(const Reader& r) {
  // Starts just past the two-byte start marker and hops from segment to segment until a frame
  // header turns up.
  std::size_t off = 2;
  while (true) {
    // Skip fill bytes up to the next marker.
    if (!r.has(off, 2)) return std::nullopt;
    if (r.u8(off) != 0xFF) return std::nullopt;
    std::uint8_t m = r.u8(off + 1);
    // Advances one byte only, because the second 0xFF may itself begin the marker.
    if (m == 0xFF) {
      ++off;
      continue;
    }
    off += 2;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
    if (m == 0xD9 || m == 0xDA) return std::nullopt;      // end, or scan data before any frame
    if (!r.has(off, 2)) return std::nullopt;
    // The length counts its own two bytes, so less than 2 is malformed and off += len lands on the
    // next marker.
    const std::uint32_t len = r.be16(off);
    if (len < 2 || !r.has(off, len)) return std::nullopt;
    // C4, C8 and CC lie in the frame range but are not frame headers, so they are skipped like
    // other segments.
    const bool sof = (m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (len < 8) return std::nullopt;
      // Height comes before width, after the two length bytes and one precision byte.
      const std::int64_t h = r.be16(off + 3), w = r.be16(off + 5);
      if (w == 0 || h == 0) return std::nullopt;
      return ImageHeader{ImageFormat::Jpeg, w, h};
    }
    off += len;
  }
}

std::optional<ImageHeader> Png(const Reader& r) {
  // The 25 bytes are the whole first chunk: length 4, type 4, data 13 and checksum 4.
  if (!r.has(8, 25) || !r.tag(12, "IHDR") || r.be32(8) < 13) return std::nullopt;
  const std::int64_t w = r.be32(16), h = r.be32(20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
  return ImageHeader{ImageFormat::Png, w, h};
}

std::optional<ImageHeader> WebP(const Reader& r) {
  if (!r.has(12, 8)) return std::nullopt;
  const std::size_t d = 20;  // first chunk's data
  if (r.tag(12, "VP8 ")) {
    if (!r.has(d, 10) || r.u8(d + 3) != 0x9D || r.u8(d + 4) != 0x01 || r.u8(d + 5) != 0x2A) return std::nullopt;
    // Each side is 14 bits; the mask drops the two scaling bits above them.
    const std::int64_t w = r.le16(d + 6) & 0x3FFF, h = r.le16(d + 8) & 0x3FFF;
    if (w == 0 || h == 0) return std::nullopt;
    return ImageHeader{ImageFormat::WebP, w, h};
  }
  if (r.tag(12, "VP8L")) {
    if (!r.has(d, 5) || r.u8(d) != 0x2F) return std::nullopt;
    // Width and height are packed as 14 bits each, both stored minus one: a stored 99 means 100,
    // and zero cannot occur.
    const std::uint32_t bits = r.le32(d + 1);
    return ImageHeader{ImageFormat::WebP, std::int64_t{bits & 0x3FFF} + 1, std::int64_t{(bits >> 14) & 0x3FFF} + 1};
  }
  if (r.tag(12, "VP8X")) {
    if (!r.has(d, 10)) return std::nullopt;
    const std::int64_t w =
        (std::int64_t{r.u8(d + 4)} | std::int64_t{r.u8(d + 5)} << 8 | std::int64_t{r.u8(d + 6)} << 16) + 1;
    const std::int64_t h =
        (std::int64_t{r.u8(d + 7)} | std::int64_t{r.u8(d + 8)} << 8 | std::int64_t{r.u8(d + 9)} << 16) + 1;
    return ImageHeader{ImageFormat::WebP, w, h};
  }
  return std::nullopt;
}

std::optional<ImageHeader> Bmp(const Reader& r) {
  if (!r.has(14, 4)) return std::nullopt;
  const std::uint32_t dib = r.le32(14);
  std::int64_t w, h;
  if (dib == 12) {
    if (!r.has(18, 4)) return std::nullopt;
    w = r.le16(18);
    h = r.le16(20);
  } else if (dib >= 40) {
    if (!r.has(18, 8)) return std::nullopt;
    // The cast restores the sign. Widening to 64 bits before negating lets even a height of -2^31
    // become 2^31 without overflow.
    w = static_cast<std::int32_t>(r.le32(18));
    h = static_cast<std::int32_t>(r.le32(22));
    if (h < 0) h = -h;  // top-down rows
  } else {
    return std::nullopt;
  }
  if (w <= 0 || h <= 0) return std::nullopt;
  return ImageHeader{ImageFormat::Bmp, w, h};
}

std::optional<ImageHeader> Tiff(const Reader& r) {
  // Reading byte 0 ahead of the has() below relies on ProbeImage having checked four bytes.
  const bool le = r.u8(0) == 'I';
  auto u16 = [&](std::size_t o) { return le ? r.le16(o) : r.be16(o); };
  auto u32 = [&](std::size_t o) { return le ? r.le32(o) : r.be32(o); };
  if (!r.has(0, 8)) return std::nullopt;
  const std::size_t ifd = u32(4);
  if (!r.has(ifd, 2)) return std::nullopt;
  const std::size_t count = u16(ifd);
  std::int64_t w = 0, h = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each after the two-byte count: with ifd 8, entry 1 starts at 22.
    const std::size_t e = ifd + 2 + 12 * i;
    if (!r.has(e, 12)) return std::nullopt;
    const std::uint32_t tag = u16(e), type = u16(e + 2);
    std::int64_t value;
    if (type == 3) {
      // A 16-bit value sits in the first two bytes of the four-byte field, so reading all four in
      // big-endian order would give 65536 times the value.
      value = u16(e + 8);
    } else if (type == 4) {
      value = u32(e + 8);
    } else {
      continue;
    }
    // A repeated tag replaces the earlier value; a side that never appears stays 0 and is refused
    // below.
    if (tag == 256) w = value;
    if (tag == 257) h = value;
  }
  if (w <= 0 || h <= 0) return std::nullopt;
  return ImageHeader{ImageFormat::Tiff, w, h};
}

}  // namespace

std::optional<ImageHeader> ProbeImage(std::span<const std::byte> bytes) {
  const Reader r(bytes);
  if (r.has(0, 3) && r.u8(0) == 0xFF && r.u8(1) == 0xD8 && r.u8(2) == 0xFF) return Jpeg(r);
  if (r.tag(0, "\x89PNG\r\n\x1a\n")) return Png(r);
  if (r.tag(0, "RIFF") && r.tag(8, "WEBP")) return WebP(r);
  if (r.tag(0, "BM")) return Bmp(r);
  // The number 42 is compared byte by byte in each byte order, as tag() cannot match its zero
  // byte.
  if (r.has(0, 4) &&
      ((r.tag(0, "II") && r.u8(2) == 42 && r.u8(3) == 0) || (r.tag(0, "MM") && r.u8(2) == 0 && r.u8(3) == 42))) {
    return Tiff(r);
  }
  return std::nullopt;
}

}  // namespace quarvel
