// Fuzzes the record text readers with arbitrary table text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/record_store.hpp"
#include "store/record_text.hpp"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks a key length, the next bytes are the key, the rest the text.
  if (size == 0) return 0;
  std::size_t key_len = std::min<std::size_t>(data[0] % 16, size - 1);
  std::string key(reinterpret_cast<const char*>(data + 1), key_len);
  std::string text =
      records::SanitizeUtf8(std::string(reinterpret_cast<const char*>(data + 1 + key_len), size - 1 - key_len));
  if (!records::IsValidUtf8(text)) std::abort();

  auto rows = records::FindRows(text);
  std::size_t last_end = 0;
  for (auto row : rows) {
    // Rows are in order, never overlap, and lie inside the text.
    if (row.data() < text.data() + last_end || row.data() + row.size() > text.data() + text.size()) std::abort();
    if (!row.starts_with("<row>") || !row.ends_with("</row>")) std::abort();
    last_end = static_cast<std::size_t>(row.data() - text.data()) + row.size();
    auto v = records::getValString(key, row);
    if (!v.empty() && (v.find('>') != std::string_view::npos)) std::abort();
    DocumentRecord r = DocumentRecord::FromRow(row);
    // A rebuilt row reads back the same fields as long as no value holds a "<" (there is
    // no escaping; names with one are refused before they reach a table).
    const std::string rebuilt = r.ToRow();
    bool plain = true;
    for (const DocumentField& f : kDocumentFields) plain = plain && (r.*f.member).find('<') == std::string::npos;
    if (plain) {
      auto again = records::FindRows(rebuilt);
      if (again.size() != 1 || DocumentRecord::FromRow(again[0]).ToRow() != rebuilt) std::abort();
    }
    // The one-pass reader agrees with one search per key.
    std::string_view many[kDocumentRowKeys.size()];
    records::getValStrings(kDocumentRowKeys, row, many);
    for (std::size_t i = 0; i < kDocumentRowKeys.size(); ++i)
      if (many[i] != records::getValString(kDocumentRowKeys[i], row)) std::abort();
  }
  for (auto row : records::FindRowsInLines(text)) {
    if (row.find('\n') != std::string_view::npos || row.find('\r') != std::string_view::npos) std::abort();
    auto v = records::this_getValString(key, row);
    if (v.find('\n') != std::string_view::npos) std::abort();
    (void)records::this_getValNumber(key, row);
  }
  (void)records::ParseNumber(text);
  (void)records::Utf16Length(text);
  return 0;
}
