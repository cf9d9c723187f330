// Fuzzes the decoding of table backups, which come from a folder other apps can write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "store/backup_codec.hpp"
#include "store/record_text.hpp"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  if (auto text = backup::Decode(bytes)) {
    if (!records::IsValidUtf8(*text) || text->size() > backup::kMaxInflated) std::abort();
    // What was restored backs up and reads back unchanged.
    auto again = backup::Decode(backup::Encode(*text));
    if (!again || *again != *text) std::abort();
  }
  // Any UTF-8 text survives a round trip; other bytes come back with U+FFFD in place of
  // those that are not UTF-8.
  std::string plain(reinterpret_cast<const char*>(data), size);
  auto back = backup::Decode(backup::Encode(plain));
  if (!back || *back != records::SanitizeUtf8(plain)) std::abort();
  if (records::IsValidUtf8(plain) && *back != plain) std::abort();
  return 0;
}
