#pragma once
// Builds small TIFF/Exif byte fixtures for the EXIF reader's tests: directories with
// entries whose values land in the value field or behind the directory, pointers between
// directories, a thumbnail, wrapped into a JPEG with or without a JFIF APP0 segment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::test {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::byte> AsSpan(const Bytes& b) { return std::as_bytes(std::span(b)); }
inline std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

class TiffWriter {
 public:
  explicit TiffWriter(bool little) : little_(little) { dirs_.emplace_back(); }

  bool little() const { return little_; }
  // A new directory; directory 0 is the 0th IFD and exists from the start.
  int dir() {
    dirs_.emplace_back();
    return static_cast<int>(dirs_.size()) - 1;
  }

  // An entry with its value bytes already in the file's byte order: in the value field
  // when they fit into 4 bytes, behind the directory otherwise.
  TiffWriter& raw(int d, std::uint16_t tag, std::uint16_t type, std::uint32_t count, Bytes value) {
    dirs_[d].entries.push_back({tag, type, count, std::move(value), -1, -1, false, 0});
    return *this;
  }
  // An entry whose 4-byte value field holds exactly `field` (e.g. a bad offset).
  TiffWriter& field(int d, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field) {
    dirs_[d].entries.push_back({tag, type, count, {}, -1, -1, true, field});
    return *this;
  }
  TiffWriter& bytes(int d, std::uint16_t tag, std::uint16_t type, Bytes v) {
    auto n = static_cast<std::uint32_t>(v.size());
    return raw(d, tag, type, n, std::move(v));
  }
  TiffWriter& shorts(int d, std::uint16_t tag, std::vector<std::uint16_t> v) {
    Bytes b;
    for (auto x : v) put16(b, x);
    return raw(d, tag, 3, static_cast<std::uint32_t>(v.size()), b);
  }
  TiffWriter& longs(int d, std::uint16_t tag, std::vector<std::uint32_t> v, std::uint16_t type = 4) {
    Bytes b;
    for (auto x : v) put32(b, x);
    return raw(d, tag, type, static_cast<std::uint32_t>(v.size()), b);
  }
  TiffWriter& rationals(int d, std::uint16_t tag, std::vector<std::pair<std::uint32_t, std::uint32_t>> v,
                        std::uint16_t type = 5) {
    Bytes b;
    for (auto [n, q] : v) {
      put32(b, n);
      put32(b, q);
    }
    return raw(d, tag, type, static_cast<std::uint32_t>(v.size()), b);
  }
  // ASCII with its terminating zero counted.
  TiffWriter& ascii(int d, std::uint16_t tag, std::string_view s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return raw(d, tag, 2, static_cast<std::uint32_t>(b.size()), b);
  }
  TiffWriter& pointer(int d, std::uint16_t tag, int target) {
    dirs_[d].entries.push_back({tag, 4, 1, {}, target, -1, false, 0});
    return *this;
  }
  // The next-directory offset of d (0 when not set).
  TiffWriter& next(int d, int target) {
    dirs_[d].next = target;
    return *this;
  }
  TiffWriter& nextRaw(int d, std::uint32_t value) {
    dirs_[d].nextRaw = value;
    dirs_[d].next = -2;
    return *this;
  }
  // JPEGInterchangeFormat (to the data placed after all directories) and
  // JPEGInterchangeFormatLength in directory d.
  TiffWriter& thumbnail(int d, Bytes data) {
    blobs_.push_back(std::move(data));
    dirs_[d].entries.push_back({0x0201, 4, 1, {}, -1, static_cast<int>(blobs_.size()) - 1, false, 0});
    return longs(d, 0x0202, {static_cast<std::uint32_t>(blobs_.back().size())});
  }
  // n zero bytes in front of directory d.
  TiffWriter& pad(int d, std::size_t n) {
    dirs_[d].pad = n;
    return *this;
  }

  Bytes build() const {
    std::vector<std::uint32_t> dirOff(dirs_.size()), blobOff(blobs_.size());
    std::vector<std::vector<std::uint32_t>> valOff(dirs_.size());
    std::uint32_t pos = 8;
    for (std::size_t d = 0; d < dirs_.size(); ++d) {
      pos += static_cast<std::uint32_t>(dirs_[d].pad);
      dirOff[d] = pos;
      pos += 2 + 12 * static_cast<std::uint32_t>(dirs_[d].entries.size()) + 4;
      for (auto& e : dirs_[d].entries) {
        valOff[d].push_back(pos);
        if (!e.fixed && e.target < 0 && e.blob < 0 && e.value.size() > 4)
          pos += static_cast<std::uint32_t>(e.value.size());
      }
    }
    for (std::size_t b = 0; b < blobs_.size(); ++b) {
      blobOff[b] = pos;
      pos += static_cast<std::uint32_t>(blobs_[b].size());
    }
    Bytes out;
    out.reserve(pos);
    if (little_)
      out.insert(out.end(), {'I', 'I'});
    else
      out.insert(out.end(), {'M', 'M'});
    put16(out, 42);
    put32(out, 8);
    for (std::size_t d = 0; d < dirs_.size(); ++d) {
      out.resize(dirOff[d], 0);
      const Dir& dir = dirs_[d];
      put16(out, static_cast<std::uint16_t>(dir.entries.size()));
      for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const Entry& e = dir.entries[i];
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.fixed)
          put32(out, e.fieldValue);
        else if (e.target >= 0)
          put32(out, dirOff[e.target]);
        else if (e.blob >= 0)
          put32(out, blobOff[e.blob]);
        else if (e.value.size() > 4)
          put32(out, valOff[d][i]);
        else {
          Bytes v = e.value;
          v.resize(4, 0);
          out.insert(out.end(), v.begin(), v.end());
        }
      }
      put32(out, dir.next == -2 ? dir.nextRaw : dir.next >= 0 ? dirOff[dir.next] : 0);
      for (auto& e : dir.entries)
        if (!e.fixed && e.target < 0 && e.blob < 0 && e.value.size() > 4)
          out.insert(out.end(), e.value.begin(), e.value.end());
    }
    for (auto& b : blobs_) out.insert(out.end(), b.begin(), b.end());
    return out;
  }

  void put16(Bytes& b, std::uint16_t v) const {
    if (little_)
      b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    else
      b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  }
  void put32(Bytes& b, std::uint32_t v) const {
    if (little_)
      b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    else
      b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
  }

 private:
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    Bytes value;
    int target;  // directory whose offset is the value
    int blob;    // blob whose offset is the value
    bool fixed;  // value field given as is
    std::uint32_t fieldValue;
  };
  struct Dir {
    std::vector<Entry> entries;
    int next = -1;
    std::uint32_t nextRaw = 0;
    std::size_t pad = 0;
  };
  bool little_;
  std::vector<Dir> dirs_;
  std::vector<Bytes> blobs_;
};

// The minimal 16-byte JFIF APP0 segment (marker not counted).
inline Bytes JfifApp0() {
  return {0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
}

// SOI, optional JFIF APP0, APP1 "Exif" with the TIFF data, then filler up to `size` bytes
// (when larger) and EOI (unless `eoi` is false: then the TIFF data end the bytes).
inline Bytes Jpeg(const Bytes& tiff, bool jfif = false, std::size_t size = 0, bool eoi = true) {
  Bytes out{0xff, 0xd8};
  if (jfif) {
    Bytes app0 = JfifApp0();
    out.insert(out.end(), app0.begin(), app0.end());
  }
  std::size_t len = std::min<std::size_t>(2 + 6 + tiff.size(), 0xffff);
  out.insert(out.end(), {0xff, 0xe1, std::uint8_t(len >> 8), std::uint8_t(len), 'E', 'x', 'i', 'f', 0, 0});
  out.insert(out.end(), tiff.begin(), tiff.end());
  if (!eoi) return out;
  if (out.size() + 2 < size) out.resize(size - 2, 0x55);
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

// A camera-like Exif segment: 0th IFD with Make, Orientation, resolution and pointers to
// the Exif and GPS IFDs; a 1st IFD with a thumbnail; Exif IFD with an Interoperability IFD.
inline Bytes CameraTiff(bool little, std::uint16_t orientation = 6, Bytes thumb = {0xff, 0xd8, 1, 2, 3, 0xff, 0xd9}) {
  TiffWriter w(little);
  int ifd1 = w.dir(), exif = w.dir(), gps = w.dir(), interop = w.dir();
  w.ascii(0, 0x010f, "Quarvel Camera")
      .ascii(0, 0x0110, "QC-1")
      .shorts(0, 0x0112, {orientation})
      .rationals(0, 0x011a, {{72, 1}})
      .rationals(0, 0x011b, {{72, 1}})
      .shorts(0, 0x0128, {2})
      .ascii(0, 0x0132, "2026:12:22 10:00:00")
      .pointer(0, 0x8769, exif)
      .pointer(0, 0x8825, gps)
      .next(0, ifd1);
  w.shorts(ifd1, 0x0103, {6}).thumbnail(ifd1, thumb);
  w.rationals(exif, 0x829a, {{1, 125}})
      .rationals(exif, 0x829d, {{28, 10}})
      .shorts(exif, 0x8827, {100})
      .bytes(exif, 0x9000, 7, {'0', '2', '2', '0'})
      .ascii(exif, 0x9003, "2026:12:22 10:00:00")
      .rationals(exif, 0x9204, {{0xffffffff, 3}}, 10)
      .shorts(exif, 0x9214, {10, 20})
      .shorts(exif, 0xa001, {1})
      .longs(exif, 0xa002, {4000})
      .longs(exif, 0xa003, {3000})
      .pointer(exif, 0xa005, interop)
      .ascii(exif, 0xa431, "SN42");
  w.bytes(gps, 0x0000, 1, {2, 2, 0, 0})
      .ascii(gps, 0x0001, "N")
      .rationals(gps, 0x0002, {{52, 1}, {30, 1}, {0, 1}})
      .bytes(gps, 0x0005, 1, {0})
      .rationals(gps, 0x0006, {{35, 1}});
  w.ascii(interop, 0x0001, "R98");
  return w.build();
}

}  // namespace quarvel::test
