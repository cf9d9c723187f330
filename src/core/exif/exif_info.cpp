#include "exif/exif_info.hpp"

#include <limits>

namespace quarvel {
namespace {

// Compares the next bytes with a marker one by one and stops at the first that differs, so
// only the bytes up to there have to exist.
bool compareStreamBytes(ExifStream& stream, std::span<const std::byte> marker) {
  for (std::byte b : marker)
    if (std::byte{stream.readU8()} != b) return false;
  return true;
}

// An offset that no buffer reaches, for pointers whose value is no usable number.
constexpr std::uint64_t kUnreachable = std::numeric_limits<std::uint64_t>::max() / 2;

std::uint64_t OffsetOf(const ExifValue& v) { return ToOffset(v).value_or(kUnreachable); }

}  // namespace

TIFFHeader::TIFFHeader(ExifStream& stream) : position_(static_cast<std::uint32_t>(stream.position())) {
  // Read big-endian; "II" reads the same either way.
  stream.setEndian(Endian::Big);
  endian_ = stream.readU16() == INTEL_ENDIAN ? Endian::Little : Endian::Big;
  stream.setEndian(endian_);
  mark_ = stream.readU16();
  firstIFDOffset_ = stream.readU32();
}

ExifInfo::ExifInfo(ExifStream& stream) { read(stream); }

ExifInfo::ExifInfo(std::span<const std::byte> bytes) {
  ExifStream stream(bytes);
  read(stream);
}

void ExifInfo::read(ExifStream& stream) {
  if (!validate(stream)) return;
  if (stream.position() > std::numeric_limits<std::uint32_t>::max())
    throw ExifEndOfDataError(stream.position(), 8, stream.size());
  // An error anywhere below leaves the constructor, so no half-read ExifInfo exists.
  tiffHeader_.emplace(stream);
  readIFDs(stream);
  readThumbnail(stream);
}

bool ExifInfo::validate(ExifStream& stream) {
  stream.setEndian(Endian::Big);
  if (!compareStreamBytes(stream, SOI_MAKER)) return false;
  const std::uint64_t afterSoi = stream.position();
  if (compareStreamBytes(stream, JFIF_MAKER)) {
    // The APP0 length field and the 14 bytes of a minimal JFIF segment; the length field
    // itself is not consulted.
    stream.setPosition(stream.position() + 16);
  } else {
    stream.setPosition(afterSoi);
  }
  if (!compareStreamBytes(stream, APP1_MAKER)) return false;
  stream.readU16();  // segment length, unused
  return compareStreamBytes(stream, EXIF_HEADER);
}

void ExifInfo::readIFDs(ExifStream& stream) {
  const std::uint32_t position = tiffHeader_->position();
  IFDSet& set = ifds_.emplace();
  stream.setPosition(std::uint64_t{position} + 8);
  set.primary.emplace(stream, Tags_PRIMARY, position);

  if (const std::uint32_t next = stream.readU32(); next != 0) {
    stream.setPosition(std::uint64_t{position} + next);
    set.thumbnail.emplace(stream, Tags_THUMBNAIL, position);
  }
  // Each directory below is read once from a pointer of the 0th or the Exif IFD; no other
  // pointer is followed, so pointers that loop back cannot make the walk go round.
  if (const ExifValue& p = (*set.primary)["ExifIFDPointer"]; IsSet(p)) {
    stream.setPosition(position + OffsetOf(p));
    set.exif.emplace(stream, Tags_EXIF, position);
    set.primary->remove("ExifIFDPointer");
  }
  if (const ExifValue& p = (*set.primary)["GPSInfoIFDPointer"]; IsSet(p)) {
    stream.setPosition(position + OffsetOf(p));
    set.gps.emplace(stream, Tags_GPS, position);
    set.primary->remove("GPSInfoIFDPointer");
  }
  if (set.exif) {
    if (const ExifValue& p = (*set.exif)["InteroperabilityIFDPointer"]; IsSet(p)) {
      stream.setPosition(position + OffsetOf(p));
      set.interoperability.emplace(stream, Tags_INTEROPERABILITY, position);
      set.exif->remove("InteroperabilityIFDPointer");
    }
  }
}

void ExifInfo::readThumbnail(ExifStream& stream) {
  std::optional<IFD>& ifd = ifds_->thumbnail;
  if (!ifd || !ifd->has("JPEGInterchangeFormat") || !ifd->has("JPEGInterchangeFormatLength")) return;
  const std::uint64_t start = OffsetOf((*ifd)["JPEGInterchangeFormat"]);
  const std::uint64_t length = OffsetOf((*ifd)["JPEGInterchangeFormatLength"]);
  stream.setPosition(tiffHeader_->position() + start);
  auto bytes = stream.readBytes(length);
  thumbnailData_.emplace(bytes.begin(), bytes.end());
  ifd->remove("JPEGInterchangeFormat");
  ifd->remove("JPEGInterchangeFormatLength");
}

}  // namespace quarvel
