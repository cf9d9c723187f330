#pragma once
// The tagged-record text format of the tables and settings files.
//
//   row:        "<row>" fields "</row>"
//   field:      "<" key "==" value ">"      (the first ">" after "==" ends the value)
//   separator:  "\r\n" + 50 × "*" + "\r\n"  written after appended rows; readers ignore it
//
// There is no escaping, so names typed by the user may not hold "<", ">" or "=".
// Everything here works on UTF-8 text held in std::string / std::string_view.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::records {

inline constexpr std::string_view kSeparator = "\r\n**************************************************\r\n";

// Texts shorter than this (in text units) hold no rows for the table operations.
inline constexpr std::size_t kMinTableLength = 10;
// True when the text has at least kMinTableLength text units (a short text is not
// counted to its end).
bool HasTableLength(std::string_view text);

// Position of needle in text at or after pos, or npos.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t pos = 0);

// Position of the next "</row>" at or after pos, or npos. Scans for the "/", which is
// rare in table text, instead of the "<" that opens every field.
std::size_t FindRowEnd(std::string_view text, std::size_t pos);

// All rows of a text, in order: each is the exact characters from "<row>" to the first
// "</row>" after it, inclusive. The scan resumes after that "</row>".
std::vector<std::string_view> FindRows(std::string_view text);
// The same search, but a row must lie on one line ("\n" or "\r" ends a line).
std::vector<std::string_view> FindRowsInLines(std::string_view text);

// Calls fn(row) for every row (across lines) without building a list.
template <class Fn>
void ForEachRow(std::string_view text, Fn&& fn) {
  constexpr std::string_view open = "<row>", close = "</row>";
  std::size_t pos = 0;
  while (true) {
    std::size_t b = FindText(text, open, pos);
    if (b == std::string_view::npos) return;
    std::size_t e = FindRowEnd(text, b + open.size());
    if (e == std::string_view::npos) return;
    e += close.size();
    fn(text.substr(b, e - b));
    pos = e;
  }
}

// The value of field `key` in `row`, or "" (the key must occur in the row at all; values
// may span lines).
std::string_view getValString(std::string_view key, std::string_view row);
// getValString for several keys in one pass over the row: values[i] = getValString(keys[i], row).
void getValStrings(std::span<const std::string_view> keys, std::string_view row, std::span<std::string_view> values);

// Like getValString, but only a field whose value lies on one line counts; a field whose
// value holds a line break is passed over and the search goes on after it.
std::string_view this_getValString(std::string_view key, std::string_view text);
// this_getValString read as a number; a missing field gives 0 (see ParseNumber).
double this_getValNumber(std::string_view key, std::string_view text);

// The ordinary text-to-number rule: surrounding white space is ignored, the empty text is 0,
// decimal (with fraction and exponent), hexadecimal "0x..." and "Infinity" are numbers,
// anything else is NaN.
double ParseNumber(std::string_view text);

// Length in UTF-16 code units, the unit in which text lengths are counted for names and
// the 10-character rule.
std::size_t Utf16Length(std::string_view utf8);
// Valid UTF-8 as it is; every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string bytes);
bool IsValidUtf8(std::string_view bytes);
// Length of the valid UTF-8 sequence that starts at bytes[i], or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t i);

// One field as written: "<" key "==" value ">".
void AppendField(std::string& out, std::string_view key, std::string_view value);

}  // namespace quarvel::records
