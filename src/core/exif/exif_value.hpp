#pragma once
// The value of a directory entry: none, an unsigned or signed integer, a 64-bit real, a
// text, or a list of numbers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarvel {

using ExifNumber = std::variant<std::uint32_t, std::int32_t, double>;

// A list of numbers of one kind. Elements are stored packed (a list of 30,000 BYTEs takes
// 30,000 bytes), and read back one by one as ExifNumber.
class ExifList {
 public:
  enum class Kind : std::uint8_t { U8, U16, U32, I32, F64 };

  ExifList() = default;
  ExifList(Kind kind, std::size_t count) : kind_(kind), count_(count), bytes_(count * ElementSize(kind)) {}

  Kind kind() const { return kind_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  ExifNumber operator[](std::size_t i) const;
  std::vector<ExifNumber> numbers() const;

  // Raw element storage, for the reader that fills it.
  std::byte* data() { return bytes_.data(); }

  static std::size_t ElementSize(Kind k) {
    switch (k) {
      case Kind::U8: return 1;
      case Kind::U16: return 2;
      case Kind::U32:
      case Kind::I32: return 4;
      case Kind::F64: return 8;
    }
    return 1;
  }

  friend bool operator==(const ExifList& a, const ExifList& b) { return a.numbers() == b.numbers(); }

 private:
  Kind kind_ = Kind::U32;
  std::size_t count_ = 0;
  std::vector<std::byte> bytes_;
};

using ExifValue = std::variant<std::monostate, std::uint32_t, std::int32_t, double, std::string, ExifList>;

// Whether a value becomes a named field of its directory: a non-zero number, a non-empty
// text, or any list (an empty one too). None, 0, NaN and the empty text are not set.
bool IsSet(const ExifValue& v);

// The value as an integer the way the scan screens take a field: a number is cut toward
// zero (an unsigned one wraps into the signed range), a text is read as a decimal number,
// anything else (a list, an infinity, none) gives 0.
int ToInt(const ExifValue& v);

// The value as an offset or length inside the TIFF data: a non-negative integer, or a
// non-negative finite real cut toward zero. Anything else gives nullopt.
std::optional<std::uint64_t> ToOffset(const ExifValue& v);

// A short readable form: 6, -3, 0.5, "Canon", [1, 2, 3]. Lists longer than max_list
// elements end with "... (N values)".
std::string FormatValue(const ExifValue& v, std::size_t max_list = 16);
std::string FormatNumber(const ExifNumber& n);

}  // namespace quarvel
