// The EXIF reader on the first 64 KiB of a camera JPEG held in memory, side by side with
// libexiv2 reading the same bytes from memory (when it was found at configure time).
//
// The picture is built here: a camera-like Exif segment (0th IFD, 1st IFD with a 10 KB
// thumbnail, an Exif IFD with a 4 KB maker note, GPS and Interoperability IFDs) followed
// by the JPEG's tables, SOS and scan data up to 64 KiB. Its Make is no known maker, so
// libexiv2 does not decode the maker note either. QUARVEL_EXIF_BENCH_FILE=path runs the
// same benchmarks on the first 64 KiB of a real picture instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../tests/core/exif/exif_fixture.hpp"
#include "exif/exif_info.hpp"
#include "exif/orientation_probe.hpp"

#ifdef QUARVEL_HAVE_EXIV2
#include <exiv2/exiv2.hpp>
#endif

namespace {

using quarvel::test::Bytes;
using quarvel::test::TiffWriter;

Bytes CameraTiff() {
  TiffWriter w(true);
  int ifd1 = w.dir(), exif = w.dir(), gps = w.dir(), interop = w.dir();
  w.ascii(0, 0x010e, "                               ")
      .ascii(0, 0x010f, "Quarvel Optics")
      .ascii(0, 0x0110, "Quarvel QX-200 HS")
      .shorts(0, 0x0112, {6})
      .rationals(0, 0x011a, {{180, 1}})
      .rationals(0, 0x011b, {{180, 1}})
      .shorts(0, 0x0128, {2})
      .ascii(0, 0x0131, "Firmware 1.0.2")
      .ascii(0, 0x0132, "2026:02:26 04:20:03")
      .shorts(0, 0x0213, {1})
      .pointer(0, 0x8769, exif)
      .pointer(0, 0x8825, gps)
      .next(0, ifd1);
  Bytes thumb(10151, 0x5a);
  thumb[0] = 0xff, thumb[1] = 0xd8, thumb[10149] = 0xff, thumb[10150] = 0xd9;
  w.shorts(ifd1, 0x0103, {6})
      .rationals(ifd1, 0x011a, {{180, 1}})
      .rationals(ifd1, 0x011b, {{180, 1}})
      .shorts(ifd1, 0x0128, {2})
      .thumbnail(ifd1, thumb);
  Bytes makerNote(4096);
  for (std::size_t i = 0; i < makerNote.size(); ++i) makerNote[i] = static_cast<std::uint8_t>(i * 7);
  w.rationals(exif, 0x829a, {{1, 60}})
      .rationals(exif, 0x829d, {{56, 10}})
      .shorts(exif, 0x8827, {800})
      .bytes(exif, 0x9000, 7, {'0', '2', '3', '0'})
      .ascii(exif, 0x9003, "2026:02:09 22:47:44")
      .ascii(exif, 0x9004, "2026:02:09 22:47:44")
      .bytes(exif, 0x9101, 7, {1, 2, 3, 0})
      .rationals(exif, 0x9102, {{3, 1}})
      .rationals(exif, 0x9201, {{189, 32}}, 10)
      .rationals(exif, 0x9202, {{159, 32}})
      .rationals(exif, 0x9204, {{0, 3}}, 10)
      .rationals(exif, 0x9205, {{159, 32}})
      .shorts(exif, 0x9207, {5})
      .shorts(exif, 0x9209, {16})
      .rationals(exif, 0x920a, {{24010, 421}})
      .raw(exif, 0x927c, 7, static_cast<std::uint32_t>(makerNote.size()), makerNote)
      .raw(exif, 0x9286, 7, 264, Bytes(264, 0))
      .bytes(exif, 0xa000, 7, {'0', '1', '0', '0'})
      .shorts(exif, 0xa001, {1})
      .shorts(exif, 0xa002, {2048})
      .shorts(exif, 0xa003, {1536})
      .pointer(exif, 0xa005, interop)
      .rationals(exif, 0xa20e, {{2048000, 243}})
      .rationals(exif, 0xa20f, {{1536000, 182}})
      .shorts(exif, 0xa210, {2})
      .shorts(exif, 0xa217, {2})
      .bytes(exif, 0xa300, 7, {3})
      .shorts(exif, 0xa401, {0})
      .shorts(exif, 0xa402, {1})
      .shorts(exif, 0xa403, {0})
      .rationals(exif, 0xa404, {{2048, 2048}})
      .shorts(exif, 0xa406, {0});
  w.bytes(gps, 0x0000, 1, {2, 3, 0, 0})
      .ascii(gps, 0x0001, "N")
      .rationals(gps, 0x0002, {{52, 1}, {30, 1}, {1234, 100}})
      .ascii(gps, 0x0003, "E")
      .rationals(gps, 0x0004, {{13, 1}, {24, 1}, {5678, 100}})
      .bytes(gps, 0x0005, 1, {0})
      .rationals(gps, 0x0006, {{3500, 100}});
  w.ascii(interop, 0x0001, "R98")
      .bytes(interop, 0x0002, 7, {'0', '1', '0', '0'})
      .shorts(interop, 0x1001, {2048})
      .shorts(interop, 0x1002, {1536});
  return w.build();
}

// SOI, APP1 Exif, then DQT, SOF0, DHT, SOS and scan data up to 64 KiB.
Bytes CameraJpegHead() {
  Bytes tiff = CameraTiff();
  Bytes out = quarvel::test::Jpeg(tiff, false, 0, false);
  Bytes dqt{0xff, 0xdb, 0x00, 0x43, 0x00};
  dqt.resize(dqt.size() + 64, 1);
  Bytes sof{0xff, 0xc0, 0x00, 0x11, 0x08, 0x06, 0x00, 0x08, 0x00, 0x03,
            0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00};
  Bytes dht{0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  Bytes sos{0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00};
  for (const Bytes* b : {&dqt, &sof, &dht, &sos}) out.insert(out.end(), b->begin(), b->end());
  out.resize(quarvel::kExifProbeSize, 0x3c);
  return out;
}

const Bytes& Head() {
  static const Bytes head = [] {
    if (const char* path = std::getenv("QUARVEL_EXIF_BENCH_FILE")) {
      std::ifstream in(path, std::ios::binary);
      Bytes b(quarvel::kExifProbeSize);
      in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
      b.resize(static_cast<std::size_t>(in.gcount()));
      if (b.empty()) {
        std::cerr << "cannot read " << path << "\n";
        std::exit(1);
      }
      return b;
    }
    return CameraJpegHead();
  }();
  return head;
}

std::size_t CountEntries(const quarvel::ExifInfo& info) {
  std::size_t n = 0;
  const auto& s = *info.ifds();
  for (const auto* d : {&s.primary, &s.thumbnail, &s.exif, &s.gps, &s.interoperability})
    if (*d) n += (*d)->entries().size();
  return n;
}

void BM_Quarvel_ExifInfo(benchmark::State& state) {
  auto bytes = quarvel::test::AsSpan(Head());
  for (auto _ : state) {
    quarvel::ExifInfo info(bytes);
    benchmark::DoNotOptimize(info.thumbnailData());
  }
  quarvel::ExifInfo info(bytes);
  state.counters["entries"] = static_cast<double>(CountEntries(info));
  state.counters["thumbnail"] = info.thumbnailData() ? static_cast<double>(info.thumbnailData()->size()) : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Quarvel_ExifInfo);

void BM_Quarvel_ProbeOrientation(benchmark::State& state) {
  auto bytes = quarvel::test::AsSpan(Head());
  int o = 0;
  for (auto _ : state) benchmark::DoNotOptimize(o = quarvel::ParseOrientation(bytes));
  state.counters["orientation"] = o;
}
BENCHMARK(BM_Quarvel_ProbeOrientation);

#ifdef QUARVEL_HAVE_EXIV2
// The whole library path: open the bytes as an image and read its metadata.
void BM_Exiv2_ImageFromMemory(benchmark::State& state) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  const Bytes& head = Head();
  long entries = 0;
  for (auto _ : state) {
    auto image = Exiv2::ImageFactory::open(head.data(), static_cast<long>(head.size()));
    image->readMetadata();
    benchmark::DoNotOptimize(entries = image->exifData().count());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * head.size()));
}
BENCHMARK(BM_Exiv2_ImageFromMemory);

// Only the TIFF structure: the Exif decoder on the bytes behind "Exif\0\0".
void BM_Exiv2_ExifParserDecode(benchmark::State& state) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  const Bytes& head = Head();
  quarvel::ExifInfo info(quarvel::test::AsSpan(head));
  const std::size_t start = info.tiffHeader()->position();
  const std::uint32_t length = static_cast<std::uint32_t>(head.size() - start);
  long entries = 0;
  for (auto _ : state) {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, head.data() + start, length);
    benchmark::DoNotOptimize(entries = data.count());
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_Exiv2_ExifParserDecode);
#endif

}  // namespace

BENCHMARK_MAIN();
