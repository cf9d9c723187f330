#pragma once
// quarvel-cli's JSON output: values are built as Json (an object keeps its keys in the order
// they were set) and printed by PrintJson.
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel::cli {

using Json = nlohmann::ordered_json;

// `value` on one line, without spaces: text is UTF-8, each byte that is not becoming U+FFFD (as
// the library's tables are read); control characters are escaped (\b, \f, \n, \r, \t, else
// \u00XX); whole numbers have no fraction, others the shortest digits that read back as the
// same double ("0.1"), with a "." whatever the locale; infinities and NaN are null.
std::string JsonText(const Json& value);
// JsonText(value) and a newline.
void PrintJson(std::ostream& os, const Json& value);

}  // namespace quarvel::cli
