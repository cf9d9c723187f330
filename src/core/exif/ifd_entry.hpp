#pragma once
// One 12-byte directory entry: tag id, type id, value count, and the value, which sits in
// the entry's 4-byte value field when it fits there and at an offset otherwise.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "exif/exif_stream.hpp"
#include "exif/exif_value.hpp"
#include "exif/tags.hpp"

namespace quarvel {

// A value type of the TIFF structure: its name, the bytes per value, and how one value is
// read (ASCII values are read as one text instead).
struct TagType {
  std::uint16_t id;
  std::string_view name;
  std::uint8_t size;
  ExifNumber (*read)(ExifStream&);
};

class IFDEntry {
 public:
  // BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SLONG, SRATIONAL. Type ids 6, 8, 11, 12
  // and all others have no descriptor: such an entry keeps no value.
  static const std::array<TagType, 8> TAG_TYPES;
  static const TagType* typeFor(std::uint16_t typeID);

  // Reads the entry at the stream's position; `offset` is the TIFF header's position, from
  // which value offsets count. Leaves the stream at the entry's start + 12.
  IFDEntry(ExifStream& stream, const TagSet& tagSet, std::uint32_t offset);

  std::uint16_t tagID() const { return tagID_; }
  std::span<const TagRow> tag() const { return tag_; }  // empty for a tag the table lacks
  // The table's field name, or "UnknownTag_0x" + the id in lower-case hex.
  std::string_view tagName() const {
    return tag_.empty() ? std::string_view(unknownName_, unknownLength_) : tag_.front().field_name;
  }
  std::uint16_t typeID() const { return typeID_; }
  const TagType* type() const { return type_; }
  std::uint32_t numData() const { return numData_; }
  const ExifValue& data() const { return data_; }

 private:
  void readContent(ExifStream& stream, std::uint64_t bytes);

  ExifValue data_;
  std::span<const TagRow> tag_;
  const TagType* type_ = nullptr;
  std::uint32_t numData_ = 0;
  std::uint16_t tagID_ = 0;
  std::uint16_t typeID_ = 0;
  std::uint8_t unknownLength_ = 0;
  char unknownName_[17] = {};  // "UnknownTag_0x" + at most four hex digits
};

}  // namespace quarvel
