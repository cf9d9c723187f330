#pragma once
// The setting "Detect page edges": whether the paper scan screens look for the page in a
// picture and let the user set its corners before it is placed. Stored in "DetectEdges.dat"
// as one row, "<row><detect==1></row>" (on) or "<row><detect==0></row>" (off).
#include <string>
#include <string_view>

#include "store/storage.hpp"

namespace quarvel::device {

inline constexpr std::string_view kDetectEdgesFile = "DetectEdges.dat";

// The whole content of "DetectEdges.dat" for the setting, no line break.
std::string DetectEdgesFileContent(bool on);

// The setting in a "DetectEdges.dat" text: off only when the first row that lies on one line
// has a "detect" field of exactly "0"; anything else (no row, no field, another value) is on.
bool DetectEdgesFromText(std::string_view text);

// On when the file is missing or unreadable.
bool ReadDetectPageEdges(const Storage& storage);
// Creates or replaces the file (through a temporary file, so a failed write leaves the old
// one); false when it could not be written.
bool WriteDetectPageEdges(const Storage& storage, bool on);

}  // namespace quarvel::device
