#include "store/record_text.hpp"

#include <locale.h>
#include <string.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quarvel::records {
namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t pos) {
  // First character by memchr, then compare: needles here are short and start with "<",
  // and the distance to the next "<" is a field's length, so this beats memmem's set-up.
  if (needle.empty()) return pos <= text.size() ? pos : std::string_view::npos;
  const char* p = text.data() + std::min(pos, text.size());
  const char* const end = text.data() + text.size();
  const char first = needle[0];
  const std::size_t rest = needle.size() - 1;
  while (static_cast<std::size_t>(end - p) >= needle.size()) {
    p = static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(end - p) - rest));
    if (!p) break;
    // Needles are short: compare in line, the second character ruling out most candidates.
    std::size_t k = 1;
    while (k <= rest && p[k] == needle[k]) ++k;
    if (k > rest) return static_cast<std::size_t>(p - text.data());
    ++p;
  }
  return std::string_view::npos;
}

std::size_t FindRowEnd(std::string_view text, std::size_t pos) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin + std::min(pos + 1, text.size());  // the "/" is the second character
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p)));
    if (!p) break;
    const std::size_t at = static_cast<std::size_t>(p - begin) - 1;
    if (at >= pos && p[-1] == '<' && end - p >= 5 && p[1] == 'r' && p[2] == 'o' && p[3] == 'w' && p[4] == '>')
      return at;
    ++p;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> FindRows(std::string_view text) {
  std::vector<std::string_view> rows;
  ForEachRow(text, [&](std::string_view row) { rows.push_back(row); });
  return rows;
}

std::vector<std::string_view> FindRowsInLines(std::string_view text) {
  std::vector<std::string_view> rows;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    ForEachRow(text.substr(start, end - start), [&](std::string_view row) { rows.push_back(row); });
    if (end >= text.size()) break;
    start = end + 1;
  }
  return rows;
}

namespace {

// Finds "<" key "==" from pos; answers the position of the value's first character.
std::size_t FindFieldStart(std::string_view text, std::string_view key, std::size_t pos) {
  // Build the needle "<key==" once; keys are short, so it nearly always fits on the stack.
  char stack[64];
  std::string heap;
  char* needle = stack;
  const std::size_t n = key.size() + 3;
  if (n > sizeof stack) {
    heap.resize(n);
    needle = heap.data();
  }
  needle[0] = '<';
  std::memcpy(needle + 1, key.data(), key.size());
  needle[n - 2] = '=';
  needle[n - 1] = '=';
  std::size_t at = FindText(text, std::string_view(needle, n), pos);
  return at == std::string_view::npos ? at : at + n;
}

}  // namespace

std::string_view getValString(std::string_view key, std::string_view row) {
  // (A row that holds "<key==" holds the key's text, so no separate test for it is needed.)
  std::size_t v = FindFieldStart(row, key, 0);
  if (v == std::string_view::npos) return {};
  std::size_t gt = row.find('>', v);
  if (gt == std::string_view::npos) return {};
  return row.substr(v, gt - v);
}

void getValStrings(std::span<const std::string_view> keys, std::string_view row, std::span<std::string_view> values) {
  // Every "<" is a candidate for every key not found yet, exactly as one search per key
  // would see it; the scan resumes after the "<", not after the value.
  std::size_t missing = keys.size();
  for (auto& v : values) v = {};
  std::uint32_t found = 0;  // bit i: keys[i] found
  const char* const begin = row.data();
  const char* const end = begin + row.size();
  const char* p = begin;
  while (missing > 0 && p < end) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!p) break;
    const std::string_view after(p + 1, static_cast<std::size_t>(end - p - 1));
    for (std::size_t i = 0; i < keys.size() && i < 32; ++i) {
      const std::string_view k = keys[i];
      if ((found >> i) & 1u) continue;
      if (after.size() < k.size() + 2 || (!k.empty() && after[0] != k[0]) || !after.starts_with(k) ||
          after[k.size()] != '=' || after[k.size() + 1] != '=')
        continue;
      found |= 1u << i;
      --missing;
      const std::size_t v = static_cast<std::size_t>(p + 1 - begin) + k.size() + 2;
      const std::size_t gt = row.find('>', v);
      if (gt != std::string_view::npos) values[i] = row.substr(v, gt - v);
    }
    ++p;
  }
}

std::string_view this_getValString(std::string_view key, std::string_view text) {
  std::size_t pos = 0;
  while (true) {
    std::size_t v = FindFieldStart(text, key, pos);
    if (v == std::string_view::npos) return {};
    std::size_t e = v;
    while (e < text.size() && text[e] != '>' && !IsLineBreak(text[e])) ++e;
    if (e < text.size() && text[e] == '>') return text.substr(v, e - v);
    if (e >= text.size()) return {};
    pos = v;  // the value runs over a line break: look for a later field
  }
}

double this_getValNumber(std::string_view key, std::string_view text) {
  return ParseNumber(this_getValString(key, text));
}

double ParseNumber(std::string_view t) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
  if (t.empty()) return 0;

  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    double v = 0;
    for (char c : t.substr(2)) {
      int d = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return kNaN;
      v = v * 16 + d;
    }
    return v;
  }

  // Plain decimal integers (sizes, ids) are nearly all there is: exact without strtod.
  if (t.size() <= 15 && std::all_of(t.begin(), t.end(), IsDigit)) {
    std::int64_t v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return static_cast<double>(v);
  }

  bool negative = false;
  std::string_view body = t;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "Infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

  // [digits][.digits][e[+-]digits], with at least one digit before the exponent.
  std::size_t i = 0, mantissa_digits = 0;
  while (i < body.size() && IsDigit(body[i])) ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && IsDigit(body[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return kNaN;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && IsDigit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return kNaN;
  }
  if (i != body.size()) return kNaN;

  // The grammar is checked above; strtod in the C locale does the rounding and gives
  // infinity or zero for values out of range.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(body);
  double v = strtod_l(copy.c_str(), nullptr, c_locale);
  return negative ? -v : v;
}

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) { return i < s.size() ? SequenceLength(s, i) : 0; }

std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = SequenceLength(s, i);
    if (len == 0) {
      ++n;  // an invalid byte reads as one replacement character
      ++i;
      continue;
    }
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

bool HasTableLength(std::string_view text) {
  // A code point takes at most 4 bytes, so 40 bytes hold at least 10 text units.
  if (text.size() >= 4 * kMinTableLength) return true;
  return Utf16Length(text) >= kMinTableLength;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Tables are nearly all ASCII: skip eight bytes at a time while no high bit is set.
    while (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string SanitizeUtf8(std::string bytes) {
  if (IsValidUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + 16);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = SequenceLength(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, len);
      i += len;
    }
  }
  return out;
}

void AppendField(std::string& out, std::string_view key, std::string_view value) {
  out += '<';
  out += key;
  out += "==";
  out += value;
  out += '>';
}

}  // namespace quarvel::records
