#pragma once
// The five tag tables of the EXIF reader, compiled in.
//
// Each table is the tag support level table of Exif 2.2 for one directory: per tag its
// number as text ("0x" and four lower-case hex digits), the readable tag name, the field
// name under which a directory exposes the value, and the requirement letters (M mandatory,
// R recommended, O optional, N not recorded, J included in the JPEG marker) for uncompressed
// chunky, planar and YCC data and for compressed data. The reader carries the letters and
// never evaluates them; it uses only the numbers, the field names and the table's level.
#include <cstdint>
#include <span>
#include <string_view>

namespace quarvel {

struct TagRow {
  std::string_view id;                   // "0x0112"
  std::uint16_t tagID;                   // id read as hexadecimal, computed when compiled
  std::string_view field_name;           // "Orientation"
  std::string_view tag_name;             // "Orientation of image"
  std::string_view chunky, planar, ycc;  // uncompressed requirement letters
  std::string_view compressed;
};

class TagSet {
 public:
  constexpr TagSet(std::string_view key, std::string_view level, std::span<const TagRow> rows)
      : key_(key), level_(level), rows_(rows) {}

  std::string_view key() const { return key_; }      // "primary", "thumbnail", ...
  std::string_view level() const { return level_; }  // "0th IFD TIFF Tags", ...
  std::span<const TagRow> rows() const { return rows_; }

  // Every row whose number equals id, in table order (the tables hold each number once,
  // so this is one row or none). One pass over the table; no index is built.
  std::span<const TagRow> rowsFor(std::uint16_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].tagID != id) continue;
      std::size_t n = 1;
      while (i + n < rows_.size() && rows_[i + n].tagID == id) ++n;
      return rows_.subspan(i, n);
    }
    return {};
  }

 private:
  std::string_view key_;
  std::string_view level_;
  std::span<const TagRow> rows_;
};

extern const TagSet Tags_PRIMARY;           // 0th IFD, "0th IFD TIFF Tags"
extern const TagSet Tags_THUMBNAIL;         // 1st IFD, "1th IFD TIFF Tags"
extern const TagSet Tags_EXIF;              // Exif private IFD
extern const TagSet Tags_GPS;               // GPS IFD
extern const TagSet Tags_INTEROPERABILITY;  // Interoperability IFD

class Tags {
 public:
  // The table for "primary", "thumbnail", "exif", "gps" or "interoperability"; nullptr
  // for any other key.
  static const TagSet* getSet(std::string_view key);
};

}  // namespace quarvel
