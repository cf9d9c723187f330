#pragma once
// A bounded reader over the bytes of a picture, the only way the EXIF reader touches them.
//
// Positions are 64-bit so that "TIFF position + 32-bit offset" can never wrap around; every
// read checks that the bytes it needs lie inside the buffer and raises ExifEndOfDataError
// otherwise. Setting a position past the end is allowed (as with any seekable stream); the
// next read there fails.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

namespace quarvel {

// Every error the EXIF reader raises.
class ExifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read ran past the end of the bytes given (a directory, an entry, a value at an offset,
// the thumbnail).
class ExifEndOfDataError : public ExifError {
 public:
  ExifEndOfDataError(std::uint64_t position, std::uint64_t wanted, std::size_t size);
};

// The entries of one read together decode more value bytes than any real picture carries:
// only entries whose values overlap on purpose get there, and copying them all out would
// take gigabytes.
class ExifLimitError : public ExifError {
 public:
  using ExifError::ExifError;
};

enum class Endian : std::uint8_t { Little, Big };

class ExifStream {
 public:
  // Value bytes one read may decode in total (see ExifLimitError). The APP1 segment that
  // holds the Exif data is at most 65,533 bytes, so a real picture stays far below this.
  static constexpr std::uint64_t kValueBudget = 16u << 20;

  explicit ExifStream(std::span<const std::byte> bytes) : data_(bytes) {}

  std::size_t size() const { return data_.size(); }
  std::uint64_t position() const { return pos_; }
  void setPosition(std::uint64_t p) { pos_ = p; }
  std::uint64_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }

  Endian endian() const { return endian_; }
  void setEndian(Endian e) { endian_ = e; }

  // Throws ExifEndOfDataError unless n more bytes can be read at the current position,
  // which must lie inside the buffer or at its end, also when n is 0.
  void require(std::uint64_t n) const {
    if (pos_ > data_.size() || n > data_.size() - pos_) throw ExifEndOfDataError(pos_, n, data_.size());
  }

  std::uint8_t readU8() {
    require(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint16_t readU16() {
    require(2);
    std::uint16_t v = peekU16(pos_);
    pos_ += 2;
    return v;
  }
  std::uint32_t readU32() {
    require(4);
    std::uint32_t v = peekU32(pos_);
    pos_ += 4;
    return v;
  }
  // A view of the next n bytes (inside the caller's buffer); the position moves past them.
  std::span<const std::byte> readBytes(std::uint64_t n) {
    require(n);
    auto s = data_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
    pos_ += n;
    return s;
  }

  // Counts decoded value bytes against kValueBudget.
  void chargeValueBytes(std::uint64_t n) {
    if (n > kValueBudget - spent_) throw ExifLimitError("the Exif entries decode more than 16 MiB of values");
    spent_ += n;
  }

  // Unchecked reads at an absolute position in the current byte order; callers have
  // checked the range with require().
  std::uint16_t peekU16(std::uint64_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + at;
    return endian_ == Endian::Little ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                                     : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  }
  std::uint32_t peekU32(std::uint64_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + at;
    return endian_ == Endian::Little ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                        std::uint32_t{p[3]} << 24)
                                     : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                        std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
  }
  const std::byte* at(std::uint64_t p) const { return data_.data() + p; }

 private:
  std::span<const std::byte> data_;
  std::uint64_t pos_ = 0;
  std::uint64_t spent_ = 0;
  Endian endian_ = Endian::Big;  // markers and segment lengths of a JPEG are big-endian
};

}  // namespace quarvel
