#include "store/backup_codec.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "store/record_text.hpp"

namespace quarvel::backup {

std::string Encode(std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), 0xFFFF);
  std::string plain;
  plain.reserve(text.size() + 2);
  plain += static_cast<char>((n >> 8) & 0xFF);
  plain += static_cast<char>(n & 0xFF);
  plain += text;

  uLongf bound = compressBound(static_cast<uLong>(plain.size()));
  std::string out(bound, '\0');
  int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(plain.data()),
                     static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return {};
  out.resize(bound);
  return out;
}

std::optional<std::string> Decode(std::span<const std::byte> compressed) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  std::string plain;
  std::size_t in_done = 0;
  int rc = Z_OK;
  char chunk[64 * 1024];
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0 && in_done < compressed.size()) {
      std::size_t take = std::min<std::size_t>(compressed.size() - in_done, UINT_MAX);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(compressed.data() + in_done));
      zs.avail_in = static_cast<uInt>(take);
      in_done += take;
    }
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;  // corrupt data, or truncated (Z_BUF_ERROR)
    const std::size_t got = sizeof chunk - zs.avail_out;
    if (plain.size() + got > kMaxInflated) {
      rc = Z_MEM_ERROR;
      break;
    }
    plain.append(chunk, got);
    if (rc == Z_OK && got == 0 && zs.avail_in == 0 && in_done >= compressed.size()) {
      rc = Z_BUF_ERROR;  // the stream ends early
      break;
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;

  if (plain.size() < 2) return std::nullopt;
  const std::size_t n = (static_cast<unsigned char>(plain[0]) << 8) | static_cast<unsigned char>(plain[1]);
  std::string text;
  if (n == 0xFFFF && plain.size() > 2 + n) {
    text = plain.substr(2);
  } else {
    if (2 + n > plain.size()) return std::nullopt;
    text = plain.substr(2, n);
  }
  // Bytes that are not UTF-8 come back as U+FFFD, as the tables read them everywhere else:
  // one bad byte must not cost the whole catalogue. The replacement may grow the text up to
  // threefold; past the cap it counts as inflating too far.
  text = records::SanitizeUtf8(std::move(text));
  if (text.size() > kMaxInflated) return std::nullopt;
  return text;
}

}  // namespace quarvel::backup
