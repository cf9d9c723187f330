#pragma once
// Shared pieces of the tests that run many real quarvel-cli processes against one library.
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "cli_runner.hpp"
#include "codec/jpeg.hpp"
#include "raster/bitmap.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"

namespace quarvel::test {

// How long each test keeps going: QUARVEL_STRESS_SECONDS, else a few seconds.
inline std::chrono::steady_clock::duration StressTime() {
  const char* v = std::getenv("QUARVEL_STRESS_SECONDS");
  const double s = v && std::atof(v) > 0 ? std::atof(v) : 3.0;
  return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

// A small picture of one colour, so that a document's page tells which scan it came from.
inline std::string SolidJpeg(int w, int h, Pixel colour) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.at(x, y) = colour;
  return EncodeJpeg(b, 95);
}

// The first string value of `key` in JSON printed by quarvel-cli, or "".
inline std::string JsonField(const std::string& json, const std::string& key) {
  const auto values = JsonValues(json, key);
  return values.empty() ? std::string() : values.front();
}

// The rows of a table text by a key, and how many rows held each value.
struct TableRows {
  std::map<std::string, std::string> rows;  // value of the key -> the row
  std::map<std::string, int> count;
  int total = 0;
};
inline TableRows RowsBy(std::string_view text, std::string_view key) {
  TableRows t;
  records::ForEachRow(text, [&](std::string_view row) {
    const std::string v(records::getValString(key, row));
    t.rows[v] = std::string(row);
    ++t.count[v];
    ++t.total;
  });
  return t;
}

}  // namespace quarvel::test
