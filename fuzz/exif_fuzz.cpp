// Fuzzes the EXIF reader with arbitrary picture bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "exif/exif_info.hpp"
#include "exif/orientation_probe.hpp"
#include "fuzz_check.hpp"
#include "store/record_text.hpp"

using namespace quarvel;

namespace {

void Walk(const IFD& ifd) {
  Check(ifd.entries().size() == ifd.numEnt());
  for (const IFDEntry& e : ifd.entries()) {
    Check(!e.tagName().empty());
    Check(e.tag().empty() == e.tagName().starts_with("UnknownTag_0x"));
    if (!e.type()) Check(std::holds_alternative<std::monostate>(e.data()));
    if (auto* t = std::get_if<std::string>(&e.data())) {
      Check(records::IsValidUtf8(*t) && t->find('\0') == std::string::npos);
    }
    if (auto* l = std::get_if<ExifList>(&e.data())) Check(l->size() == e.numData() && e.numData() != 1);
    Check(ifd.getEntryByTagID(e.tagID()) != nullptr);
    (void)FormatValue(e.data());
  }
  for (const IFDEntry* f : ifd.fields()) {
    Check(IsSet(f->data()));
    Check(ifd.has(f->tagName()));
    Check(&ifd[f->tagName()] == &f->data());
  }
}

// What the orientation probe answers when the reader is given these bytes directly.
int OrientationOf(std::span<const std::byte> bytes) {
  try {
    ExifInfo info(bytes);
    if (!info.ifds()) return 0;
    const ExifValue& v = (*info.ifds()->primary)["Orientation"];
    return IsSet(v) ? ToInt(v) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An odd first byte wraps the rest into SOI + APP1 "Exif" (with its length), so that most
  // inputs reach the TIFF structure; an even one gives the rest as the picture. The other
  // bits of the first byte choose what stands in front of the Exif segment for the probe.
  if (size == 0) return 0;
  const bool wrapped = data[0] & 1;
  std::vector<std::uint8_t> bytes;
  if (wrapped) {
    const std::size_t len = std::min<std::size_t>(2 + 6 + (size - 1), 0xffff);
    bytes = {0xff, 0xd8, 0xff, 0xe1, std::uint8_t(len >> 8), std::uint8_t(len), 'E', 'x', 'i', 'f', 0, 0};
  }
  bytes.insert(bytes.end(), data + 1, data + size);
  auto span = std::as_bytes(std::span(bytes));

  try {
    ExifInfo info(span);
    Check(info.tiffHeader().has_value() == info.ifds().has_value());
    if (info.ifds()) {
      const IFDSet& s = *info.ifds();
      Check(s.primary.has_value());
      Check(!s.primary->has("ExifIFDPointer") && !s.primary->has("GPSInfoIFDPointer"));
      if (s.exif) Check(!s.exif->has("InteroperabilityIFDPointer"));
      if (s.interoperability) Check(s.exif.has_value());
      for (const auto* d : {&s.primary, &s.thumbnail, &s.exif, &s.gps, &s.interoperability})
        if (*d) Walk(**d);
    }
    if (info.thumbnailData()) {
      Check(info.ifds()->thumbnail.has_value());
      const auto& t = *info.thumbnailData();
      // The offset is the last set JPEGInterchangeFormat entry of the 1st IFD.
      std::optional<std::uint64_t> start;
      for (const IFDEntry& e : info.ifds()->thumbnail->entries())
        if (e.tagID() == 0x0201 && IsSet(e.data())) start = ToOffset(e.data());
      Check(start && info.tiffHeader()->position() + *start + t.size() <= span.size());
      Check(t.empty() || std::memcmp(t.data(), span.data() + info.tiffHeader()->position() + *start, t.size()) == 0);
    }
  } catch (const ExifError&) {}
  int o = ParseOrientation(span.first(std::min(span.size(), kExifProbeSize)));
  auto probed = ProbeOrientation(span);
  Check(span.size() > kExifProbeSize ? probed == o : !probed);
  if (wrapped && span.size() <= kExifProbeSize) {
    // The whole Exif segment lies in the probed bytes, right behind the SOI: the probe reads
    // what the reader reads.
    Check(o == OrientationOf(span));
    // Behind a JFIF APP0, an ICC-like APP2 and fill bytes the probe finds the same segment.
    std::vector<std::uint8_t> moved{0xff, 0xd8};
    if (data[0] & 2) moved.insert(moved.end(), {0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    const std::size_t app2 = 2 + std::size_t((data[0] >> 2) & 15) * 509;
    moved.insert(moved.end(), {0xff, 0xe2, std::uint8_t(app2 >> 8), std::uint8_t(app2)});
    moved.resize(moved.size() + app2 - 2, 0xe2);
    moved.resize(moved.size() + (data[0] >> 6), 0xff);  // fill bytes
    moved.insert(moved.end(), bytes.begin() + 2, bytes.end());
    if (moved.size() <= kExifProbeSize) Check(ParseOrientation(std::as_bytes(std::span(moved))) == o);
  }
  return 0;
}
