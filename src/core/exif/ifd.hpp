#pragma once
// One image file directory: its entries in stream order and the named fields they give.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "exif/exif_stream.hpp"
#include "exif/ifd_entry.hpp"
#include "exif/tags.hpp"

namespace quarvel {

class IFD {
 public:
  // Reads the directory at the stream's position with the given tag table; `offset` is the
  // TIFF header's position. Leaves the stream on the 32-bit next-directory offset.
  IFD(ExifStream& stream, const TagSet& tagSet, std::uint32_t offset);

  const TagSet& tagSet() const { return *tagSet_; }
  std::string_view level() const { return tagSet_->level(); }
  std::uint16_t numEnt() const { return numEnt_; }
  const std::vector<IFDEntry>& entries() const { return entries_; }

  // The first entry with this tag id / tag name, or nullptr.
  const IFDEntry* getEntryByTagID(std::uint16_t id) const;
  const IFDEntry* getEntryByTagName(std::string_view name) const;

  // Named fields. A field is present only when an entry's value counts as set (IsSet);
  // of two entries with one name the later one's value wins. An absent field reads as
  // none.
  bool has(std::string_view field) const { return find(field) != nullptr; }
  const ExifValue& operator[](std::string_view field) const;
  // The entries that give the named fields, in stream order.
  std::vector<const IFDEntry*> fields() const;

 private:
  friend class ExifInfo;
  const IFDEntry* find(std::string_view field) const;
  void remove(std::string_view field);

  const TagSet* tagSet_;
  std::uint16_t numEnt_ = 0;
  std::vector<IFDEntry> entries_;
  std::vector<std::uint32_t> named_;  // indices into entries_
};

// The five directories of an Exif segment; a slot is empty when the picture has no such
// directory.
struct IFDSet {
  std::optional<IFD> primary;           // 0th IFD
  std::optional<IFD> thumbnail;         // 1st IFD
  std::optional<IFD> exif;              // Exif private IFD
  std::optional<IFD> gps;               // GPS IFD
  std::optional<IFD> interoperability;  // Interoperability IFD
};

}  // namespace quarvel
