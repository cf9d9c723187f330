#include "json_out.hpp"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "store/record_text.hpp"

namespace quarvel::cli {
namespace {

// The value as it is printed: every text, keys too, with each byte that is not UTF-8 replaced
// by U+FFFD (dump's own replacing would take a cut multi-byte sequence as one character), and
// each whole floating-point number as an integer, so a sum of sizes reads 3145728, not 3145728.0.
Json Prepared(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return records::SanitizeUtf8(v.get_ref<const std::string&>());
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      constexpr double kLimit = 9007199254740992.0;  // 2^53: every whole number below is exact
      if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < kLimit) return static_cast<std::int64_t>(d);
      return v;
    }
    case Json::value_t::array: {
      Json a = Json::array();
      for (const Json& e : v) a.push_back(Prepared(e));
      return a;
    }
    case Json::value_t::object: {
      Json o = Json::object();
      for (const auto& [key, e] : v.items()) o[records::SanitizeUtf8(key)] = Prepared(e);
      return o;
    }
    default: return v;
  }
}

}  // namespace

std::string JsonText(const Json& value) { return Prepared(value).dump(-1, ' ', false, Json::error_handler_t::replace); }

void PrintJson(std::ostream& os, const Json& value) { os << JsonText(value) << '\n'; }

}  // namespace quarvel::cli
