/*
 * Reads numbers back out of packed lists and converts entry values to what callers need: a
 * set-or-not answer, an int, an offset or a printable text. The conversions raise no error for an
 * unsuitable value but fall back to 0 or nullopt. List elements pass through ExifNumber, so
 * formatting a list and formatting a single number share one routine.
 */
#include "exif/exif_value.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace quarvel {

ExifNumber ExifList::operator[](std::size_t i) const {
  // The index is not checked; i must be below size().
  const std::byte* p = bytes_.data() + i * ElementSize(kind_);
  switch (kind_) {
    case Kind::U8: return std::uint32_t{static_cast<std::uint8_t>(*p)};
    case Kind::U16: {
      std::uint16_t v;
      // The elements lie in a plain byte vector in the machine's own byte order, so memcpy reads
      // them without a misaligned or mistyped access.
      std::memcpy(&v, p, 2);
      return std::uint32_t{v};
    }
    case Kind::U32: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case Kind::I32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case Kind::F64: {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
  }
  return std::uint32_t{0};
}

// Equality of lists compares these numbers: a U8 and a U16 list of the same values are equal,
// while U32 and I32 lists differ even when both hold 1.
std::vector<ExifNumber> ExifList::numbers() const {
  std::vector<ExifNumber> r;
  r.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) r.push_back((*this)[i]);
  return r;
}

bool IsSet(const ExifValue& v) {
  struct {
    bool operator()(std::monostate) const { return false; }
    bool operator()(std::uint32_t x) const { return x != 0; }
    bool operator()(std::int32_t x) const { return x != 0; }
    // NaN compares unequal to 0, so it needs its own test to count as not set.
    bool operator()(double x) const { return x != 0 && !std::isnan(x); }
    bool operator()(const std::string& s) const { return !s.empty(); }
    bool operator()(const ExifList&) const { return true; }
  } visit;
  return std::visit(visit, v);
}

namespace {

int FromReal(double d) {
  if (!std::isfinite(d)) return 0;
  d = std::trunc(d);
  // Wrap modulo 2^32 like an integer conversion of a large number would.
  double m = std::fmod(d, 4294967296.0);
  // fmod keeps the sign of d: -3 becomes 4294967293 here, which casts back to -3. 4294967301 gives
  // 5.
  if (m < 0) m += 4294967296.0;
  return static_cast<int>(static_cast<std::uint32_t>(m));
}

}  // namespace

int ToInt(const ExifValue& v) {
  if (auto* u = std::get_if<std::uint32_t>(&v)) return static_cast<int>(*u);
  if (auto* s = std::get_if<std::int32_t>(&v)) return *s;
  if (auto* d = std::get_if<double>(&v)) return FromReal(*d);
  if (auto* t = std::get_if<std::string>(&v)) {
    std::string_view s = *t;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // from_chars accepts a minus sign but no plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // The whole text must be a number: " +12.7 " gives 12, "12 px" gives 0.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
    return FromReal(d);
  }
  return 0;
}

std::optional<std::uint64_t> ToOffset(const ExifValue& v) {
  if (auto* u = std::get_if<std::uint32_t>(&v)) return *u;
  if (auto* s = std::get_if<std::int32_t>(&v)) {
    if (*s >= 0) return static_cast<std::uint64_t>(*s);
    return std::nullopt;
  }
  if (auto* d = std::get_if<double>(&v)) {
    // The bound lies just below 2^64 (about 1.845e19), so the cast cannot overflow.
    if (std::isfinite(*d) && *d >= 0 && *d < 1.8e19) return static_cast<std::uint64_t>(*d);
  }
  return std::nullopt;
}

std::string FormatNumber(const ExifNumber& n) {
  if (auto* u = std::get_if<std::uint32_t>(&n)) return std::to_string(*u);
  if (auto* s = std::get_if<std::int32_t>(&n)) return std::to_string(*s);
  double d = std::get<double>(n);
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[32];
  // Without a precision, to_chars writes the shortest digits that read back as the same double,
  // which fit in 32 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string FormatValue(const ExifValue& v, std::size_t max_list) {
  if (std::holds_alternative<std::monostate>(v)) return "none";
  if (auto* t = std::get_if<std::string>(&v)) {
    std::string r = "\"";
    for (char c : *t) {
      if (c == '"' || c == '\\') r += '\\';
      // Control characters become hex escapes, a newline \x0a; bytes from 0x80 up pass through, so
      // UTF-8 text stays whole.
      if (static_cast<unsigned char>(c) < 0x20) {
        static const char hex[] = "0123456789abcdef";
        r += "\\x";
        r += hex[(c >> 4) & 0xf];
        r += hex[c & 0xf];
        continue;
      }
      r += c;
    }
    return r + "\"";
  }
  if (auto* l = std::get_if<ExifList>(&v)) {
    std::string r = "[";
    std::size_t shown = l->size() <= max_list ? l->size() : max_list;
    for (std::size_t i = 0; i < shown; ++i) {
      if (i) r += ", ";
      r += FormatNumber((*l)[i]);
    }
    if (shown < l->size()) r += ", ... (" + std::to_string(l->size()) + " values)";
    return r + "]";
  }
  if (auto* u = std::get_if<std::uint32_t>(&v)) return FormatNumber(*u);
  if (auto* s = std::get_if<std::int32_t>(&v)) return FormatNumber(*s);
  return FormatNumber(std::get<double>(v));
}

}  // namespace quarvel
