#include "exif/ifd.hpp"

#include <algorithm>

namespace quarvel {

IFD::IFD(ExifStream& stream, const TagSet& tagSet, std::uint32_t offset) : tagSet_(&tagSet) {
  numEnt_ = stream.readU16();
  // Entries that cannot all be there are not reserved for.
  entries_.reserve(std::min<std::uint64_t>(numEnt_, stream.remaining() / 8 + 1));
  int highest = -1;  // highest tag id among the named fields so far
  for (std::uint32_t i = 0; i < numEnt_; ++i) {
    const IFDEntry& e = entries_.emplace_back(stream, tagSet, offset);
    if (!IsSet(e.data())) continue;
    // Field names are unique within a table and never start with "UnknownTag_", so two
    // entries share a name exactly when they share a tag id. Writers store entries in
    // ascending tag order, so the search is rarely needed.
    if (e.tagID() <= highest) {
      auto same =
          std::find_if(named_.begin(), named_.end(), [&](std::uint32_t j) { return entries_[j].tagID() == e.tagID(); });
      if (same != named_.end()) named_.erase(same);
    }
    highest = std::max<int>(highest, e.tagID());
    named_.push_back(static_cast<std::uint32_t>(entries_.size() - 1));
  }
}

const IFDEntry* IFD::getEntryByTagID(std::uint16_t id) const {
  for (const IFDEntry& e : entries_)
    if (e.tagID() == id) return &e;
  return nullptr;
}

const IFDEntry* IFD::getEntryByTagName(std::string_view name) const {
  for (const IFDEntry& e : entries_)
    if (e.tagName() == name) return &e;
  return nullptr;
}

const IFDEntry* IFD::find(std::string_view field) const {
  for (std::uint32_t j : named_)
    if (entries_[j].tagName() == field) return &entries_[j];
  return nullptr;
}

const ExifValue& IFD::operator[](std::string_view field) const {
  static const ExifValue kNone;
  const IFDEntry* e = find(field);
  return e ? e->data() : kNone;
}

std::vector<const IFDEntry*> IFD::fields() const {
  std::vector<const IFDEntry*> r;
  r.reserve(named_.size());
  for (std::uint32_t j : named_) r.push_back(&entries_[j]);
  return r;
}

void IFD::remove(std::string_view field) {
  std::erase_if(named_, [&](std::uint32_t j) { return entries_[j].tagName() == field; });
}

}  // namespace quarvel
