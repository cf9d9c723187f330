// Fuzzes the EXIF reader with arbitrary picture bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "exif/exif_info.hpp"
#include "exif/orientation_probe.hpp"

using namespace quarvel;

namespace {

#define Check(ok)                                                         \
  do {                                                                    \
    if (!(ok)) {                                                          \
      std::fprintf(stderr, "exif_fuzz: check failed on line %d: %s\n", __LINE__, #ok); \
      std::abort();                                                       \
    }                                                                     \
  } while (0)

bool ValidUtf8(const std::string& s) {
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    unsigned char c = p[i];
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((p[i + k] & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

void Walk(const IFD& ifd) {
  Check(ifd.entries().size() == ifd.numEnt());
  for (const IFDEntry& e : ifd.entries()) {
    Check(!e.tagName().empty());
    Check(e.tag().empty() == e.tagName().starts_with("UnknownTag_0x"));
    if (!e.type()) Check(std::holds_alternative<std::monostate>(e.data()));
    if (auto* t = std::get_if<std::string>(&e.data())) Check(ValidUtf8(t->c_str()) && t->find('\0') == std::string::npos);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An odd first byte wraps the rest into SOI + APP1 "Exif", so that most inputs reach the
  // TIFF structure; an even one gives the rest as the picture.
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes;
  if (data[0] & 1) {
    bytes = {0xff, 0xd8, 0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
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
  } catch (const ExifError&) {
  }
  int o = ParseOrientation(span.first(std::min(span.size(), kExifProbeSize)));
  auto probed = ProbeOrientation(span);
  Check(span.size() > kExifProbeSize ? probed == o : !probed);
  return 0;
}
