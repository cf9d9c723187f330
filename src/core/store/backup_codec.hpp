#pragma once
// The table backups: one zlib stream over a 2-byte big-endian length followed by the
// table's UTF-8 text.
//
// The length field holds at most 65535. A longer table is stored whole with the field at
// 65535, and a reader takes every byte after the field when it reads 65535 and more follow;
// tables up to 65535 bytes come out exactly in the plain two-byte form.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarvel::backup {

inline constexpr std::size_t kMaxInflated = 64u << 20;  // 64 MiB

std::string Encode(std::string_view text);
// The text, with U+FFFD in place of every byte that is not part of a UTF-8 sequence; or
// nullopt when the bytes do not inflate, inflate (or, with the replacements, grow) beyond
// kMaxInflated, or the length runs past the end.
std::optional<std::string> Decode(std::span<const std::byte> compressed);
inline std::optional<std::string> Decode(std::string_view compressed) {
  return Decode(std::as_bytes(std::span(compressed.data(), compressed.size())));
}

}  // namespace quarvel::backup
