#pragma once
// quarvel-cli's JSON output: values are built as Json (an object keeps its keys in the order
// they were set) and printed by PrintJson.
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel::cli {

using Json = nlohmann::ordered_json;

// `value` on one line, without spaces, as quarvel-cli has always written it: text is UTF-8,
// each byte that is not becoming U+FFFD (as the library's tables are read); control characters
// are \u00XX except \n, \r and \t; numbers that are not integers have up to 17 significant
// digits ("0.10000000000000001", a whole 3145728.0 as "3145728") with a "." whatever the
// locale; infinities and NaN are null.
std::string JsonText(const Json& value);
// JsonText(value) and a newline.
void PrintJson(std::ostream& os, const Json& value);

}  // namespace quarvel::cli
