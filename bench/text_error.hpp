#pragma once
// Comparing recognised text with the truth in the measuring programs.
#include <cctype>
#include <string>

namespace quarvel::eval {

// The text with every run of white space made one space, none at the ends.
inline std::string Normalised(const std::string& s) {
  std::string out;
  bool space = false;
  for (const char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out += c;
    }
  }
  return out;
}

}  // namespace quarvel::eval
