#include "json_out.hpp"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>

#include "store/record_text.hpp"

namespace quarvel::cli {
namespace {

// Every text in the value, keys too, with each byte that is not UTF-8 replaced by U+FFFD.
// (dump's own replacing takes a cut multi-byte sequence as one character instead.)
Json Sanitized(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return records::SanitizeUtf8(v.get_ref<const std::string&>());
    case Json::value_t::array: {
      Json a = Json::array();
      for (const Json& e : v) a.push_back(Sanitized(e));
      return a;
    }
    case Json::value_t::object: {
      Json o = Json::object();
      for (const auto& [key, e] : v.items()) o[records::SanitizeUtf8(key)] = Sanitized(e);
      return o;
    }
    default: return v;
  }
}

// dump() writes the shortest digits that read back ("0.1", a whole 3.0 as "3.0") and escapes
// backspace and form feed as \b and \f. This keeps the 17 significant digits and the \u0008
// and \u000c that scripts reading quarvel-cli's output have always been given.
std::string Restyled(std::string_view dumped) {
  std::string out;
  out.reserve(dumped.size());
  bool in_text = false;
  for (std::size_t i = 0; i < dumped.size(); ++i) {
    const char c = dumped[i];
    if (in_text) {
      if (c == '\\' && i + 1 < dumped.size()) {
        const char escaped = dumped[++i];
        switch (escaped) {
          case 'b': out += "\\u0008"; break;
          case 'f': out += "\\u000c"; break;
          default: out.append({c, escaped});
        }
        continue;
      }
      in_text = c != '"';
      out += c;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t end = std::min(dumped.find_first_not_of("+-.0123456789eE", i), dumped.size());
      const std::string_view number = dumped.substr(i, end - i);
      if (number.find_first_of(".eE") == std::string_view::npos) {
        out += number;  // an integer, written as it is
      } else {
        double v = 0;
        std::from_chars(number.data(), number.data() + number.size(), v);
        char buf[32];  // 17 significant digits, sign, point and exponent
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17).ptr);
      }
      i = end - 1;
      continue;
    }
    in_text = c == '"';
    out += c;
  }
  return out;
}

}  // namespace

std::string JsonText(const Json& value) {
  return Restyled(Sanitized(value).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void PrintJson(std::ostream& os, const Json& value) { os << JsonText(value) << '\n'; }

}  // namespace quarvel::cli
