#pragma once
// The EXIF reader: the TIFF byte order, the five image file directories and the thumbnail
// of the APP1 "Exif" segment at the start of a JPEG.
//
// The segment must follow the SOI marker directly, or a minimal 16-byte JFIF APP0 segment;
// any other layout reads as "no Exif" (no header, no directories, no thumbnail). A read
// past the end of the bytes given raises ExifEndOfDataError and the reader hands back
// nothing; callers usually give the first 64 KiB of a picture.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exif/exif_stream.hpp"
#include "exif/ifd.hpp"

namespace quarvel {

class TIFFHeader {
 public:
  static constexpr std::uint16_t INTEL_ENDIAN = 0x4949;  // "II"
  static constexpr std::uint16_t MARK = 42;
  static constexpr std::uint32_t OFFSET = 8;

  // Reads the 8-byte header at the stream's position and switches the stream to its byte
  // order: little-endian for "II", big-endian for anything else.
  explicit TIFFHeader(ExifStream& stream);

  Endian endian() const { return endian_; }
  std::uint32_t position() const { return position_; }  // of the header's first byte
  // As stored; not checked, the 0th IFD is always read right behind the header.
  std::uint16_t mark() const { return mark_; }
  std::uint32_t firstIFDOffset() const { return firstIFDOffset_; }

 private:
  Endian endian_;
  std::uint32_t position_;
  std::uint16_t mark_ = 0;
  std::uint32_t firstIFDOffset_ = 0;
};

class ExifInfo {
 public:
  static constexpr std::array<std::byte, 2> SOI_MAKER{std::byte{0xff}, std::byte{0xd8}};
  static constexpr std::array<std::byte, 2> JFIF_MAKER{std::byte{0xff}, std::byte{0xe0}};
  static constexpr std::array<std::byte, 2> APP1_MAKER{std::byte{0xff}, std::byte{0xe1}};
  static constexpr std::array<std::byte, 6> EXIF_HEADER{std::byte{0x45}, std::byte{0x78}, std::byte{0x69},
                                                        std::byte{0x66}, std::byte{0x00}, std::byte{0x00}};

  // Reads from the stream's position, the first byte of the JPEG. The stream's position
  // moves and its byte order becomes the TIFF byte order.
  explicit ExifInfo(ExifStream& stream);
  // Reads the given bytes from their start.
  explicit ExifInfo(std::span<const std::byte> bytes);

  const std::optional<TIFFHeader>& tiffHeader() const { return tiffHeader_; }
  const std::optional<IFDSet>& ifds() const { return ifds_; }
  const std::optional<std::vector<std::byte>>& thumbnailData() const { return thumbnailData_; }

 private:
  void read(ExifStream& stream);
  static bool validate(ExifStream& stream);
  void readIFDs(ExifStream& stream);
  void readThumbnail(ExifStream& stream);

  std::optional<TIFFHeader> tiffHeader_;
  std::optional<IFDSet> ifds_;
  std::optional<std::vector<std::byte>> thumbnailData_;
};

}  // namespace quarvel
