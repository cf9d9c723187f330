// Exporting a 20-page document of tier-3 pages (2480 x 3508, 300 DPI) as a smaller PDF (its
// JPEGs re-encoded at quality 60), beside the plain work it stands on: decoding and encoding
// the same 20 JPEGs with libjpeg-turbo at that quality (RGB, the library's defaults). Both on
// one thread, then the export on every core; also the expected size and an export of the
// pages as they are, with a password.
//
//   export_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/jpeg.hpp"
#include "document/export.hpp"
#include "document/pdf_writer.hpp"
#include "raster/bitmap.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

constexpr int kPages = 20;
constexpr int kQuality = 60;
const char* const kId = "1700000000001";

// A scanned page of text: white paper with a little noise, lines of dark word blocks.
Bitmap TextPage(unsigned seed) {
  Bitmap b(2480, 3508);
  // The seed alone fixes the generator, so a page has the same pixels on every run with the same
  // library, and pages with different seeds differ.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6), word(60, 260), gap(25, 45);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      // Noise of -6 to 6 puts v between 232 and 244, and the blue value v - 4 between 228 and 240,
      // so no channel leaves 0..255.
      const int v = 238 + noise(rng);
      b.at(x, y) = MakePixel(255, v, v, v - 4);
    }
  // Lines start at 300, 370 and so on up to 3100, which makes 41; the next, 3170, fails because
  // 3170 + 40 is not below 3200.
  for (int line = 300; line + 40 < 3200; line += 70)
    for (int x = 250; x < 2200;) {
      // A word starts left of 2200 and is cut at 2230, so even the last one on a line is at least
      // 30 pixels wide.
      const int w = word(rng);
      for (int y = line; y < line + 36; ++y)
        for (int xx = x; xx < std::min(x + w, 2230); ++xx)
          if ((xx + y + static_cast<int>(rng() & 7)) % 5 != 0) b.at(xx, y) = MakePixel(255, 30, 30, 40);
      x += w + gap(rng);
    }
  return b;
}

// The input shared by the benchmarks: the JPEGs for the codec runs, and a store holding the same
// pages as one PDF for the exports. Everything on disk lies under root, so removing root clears it
// all.
struct Document {
  fs::path root;
  Storage storage;
  std::vector<std::string> jpegs;
  fs::path out;
};

// Built once, on the first call. The benchmarks call it before their timed loops, so drawing and
// encoding the pages is not measured.
const Document& TheDocument() {
  static const Document doc = [] {
    Document d;
    // mkdtemp writes the chosen name over the X's, so it needs this writable string.
    std::string tmpl = (fs::temp_directory_path() / "quarvel-export-bench-XXXXXX").string();
    d.root = ::mkdtemp(tmpl.data());
    d.storage = Storage(d.root / "private", d.root / "documents");
    fs::create_directories(d.storage.private_dir);
    fs::create_directories(d.storage.documents_dir);
    d.out = d.root / "out";
    fs::create_directories(d.out);
    for (int i = 0; i < kPages; ++i) d.jpegs.push_back(EncodeJpeg(TextPage(1 + i), 92));
    RecordStore store(d.storage);
    DocumentRecord r;
    // One id serves as record key, PDF name and JPG name, matching the paths made from kId below.
    r.File_ID = r.File_PDF = r.File_JPG = kId;
    r.File_Name = "Bench";
    r.File_Folder = "1";
    r.File_Type = "Multi";
    // An estimate: the first page's size times 20, not the sum of the real sizes.
    r.File_Size = std::to_string(d.jpegs.front().size() * kPages);
    r.scan_width = "2480";
    r.scan_height = "3508";
    r.File_Quality = "300";
    r.num_pages = std::to_string(kPages);
    if (!store.AppendDocument(r)) std::abort();
    files::MakeDirs(store.PdfPath(kId).parent_path());
    files::MakeDirs(store.JpgPath(kId).parent_path());
    // Only the first page is stored as a JPG; all the pages go into the PDF.
    files::WriteWhole(store.JpgPath(kId), d.jpegs.front());
    PdfDocument pdf("Bench", false, PageFit::kPaper);
    for (const auto& j : d.jpegs)
      if (pdf.AddPage(j)) std::abort();
    if (!pdf.WriteFile(store.PdfPath(kId))) std::abort();
    return d;
  }();
  return doc;
}

// libjpeg-turbo on its own: decode to RGB, encode at the quality with the defaults (4:2:0).
std::string TurboRoundTrip(const std::string& jpeg, int quality, std::vector<unsigned char>& rgb) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  // The standard handler exits the program on a fatal error, so no error return is checked below.
  // It must be in place before the create call, which can already report errors.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&d, TRUE);
  // Set after the header is read, because reading it fills in the default output format.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const std::size_t stride = static_cast<std::size_t>(d.output_width) * 3;
  // The caller passes the same vector for each page, so pages of equal size reuse its memory. One
  // page takes 2480 * 3 * 3508 = 26,099,520 bytes.
  rgb.resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb.data() + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  const JDIMENSION w = d.output_width, h = d.output_height;
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);

  jpeg_compress_struct c{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null pointer and zero size make libjpeg allocate and grow the buffer itself; the caller then
  // owns it and must free it.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&c, &out, &out_size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that comes first. They also set a quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = rgb.data() + stride * c.next_scanline;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress.
  std::string bytes(reinterpret_cast<char*>(out), out_size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

void BM_TurboDecodeEncode20Pages(benchmark::State& state) {
  const Document& d = TheDocument();
  std::vector<unsigned char> rgb;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter shows the output of one pass over 20 pages, not a running
    // total.
    bytes = 0;
    for (const auto& j : d.jpegs) bytes += static_cast<std::int64_t>(TurboRoundTrip(j, kQuality, rgb).size());
  }
  state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
}

// The same with the project's codecs (BGRA pixels), the bitmap's memory used again.
void BM_CodecDecodeEncode20Pages(benchmark::State& state) {
  const Document& d = TheDocument();
  Bitmap b;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& j : d.jpegs) {
      if (!detail::DecodeJpegInto(std::as_bytes(std::span(j.data(), j.size())), std::int64_t{1} << 40, b).empty())
        std::abort();
      bytes += static_cast<std::int64_t>(EncodeJpeg(b.view(), kQuality).size());
    }
  }
  state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
}

// The common loop of the export benchmarks; the options alone set them apart. A failed export ends
// the run with its message.
void Export(benchmark::State& state, const ExportOptions& o) {
  const Document& d = TheDocument();
  const fs::path target = d.out / "bench.pdf";
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const ExportResult r = ExportDocument(d.storage, kId, o, target);
    if (!r.ok) {
      state.SkipWithError(r.message.c_str());
      return;
    }
    // Reading the size and deleting the file are not timed, and each export starts with no file at
    // the target.
    state.PauseTiming();
    bytes = static_cast<std::int64_t>(fs::file_size(target));
    fs::remove(target);
    state.ResumeTiming();
  }
  state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
}

void BM_ExportSmallerPdf(benchmark::State& state) {
  ExportOptions o;
  o.jpeg_quality = kQuality;
  o.threads = static_cast<int>(state.range(0));
  Export(state, o);
  state.counters["threads"] = o.threads;
}

void BM_ExportOriginalPdfWithPassword(benchmark::State& state) {
  ExportOptions o;
  o.password = "bench password";
  o.page_size = ExportPageSize::kA4;
  Export(state, o);
}

void BM_ExportOriginalPdf(benchmark::State& state) { Export(state, ExportOptions{}); }

void BM_EstimateSmallerPdf(benchmark::State& state) {
  const Document& d = TheDocument();
  ExportOptions o;
  o.jpeg_quality = kQuality;
  std::int64_t bytes = 0;
  // Uses the same quality as the smaller export, so this figure can be held against that
  // benchmark's MB_out.
  for (auto _ : state) bytes = EstimateExportSize(d.storage, kId, o).bytes;
  state.counters["MB_estimated"] = static_cast<double>(bytes) / 1e6;
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. This must
// stay above the registrations, which read it during static initialization in order of definition.
const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

BENCHMARK(BM_TurboDecodeEncode20Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CodecDecodeEncode20Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
// Wall time is what counts here, since CPU time is by default taken from the main thread and would
// miss work done on others.
BENCHMARK(BM_ExportSmallerPdf)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExportOriginalPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EstimateSmallerPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportOriginalPdfWithPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the temporary directory can be removed after the
// last run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // With an error code the call reports a failed removal there instead of throwing, and the exit
  // status stays 0.
  fs::remove_all(TheDocument().root, ec);
  return 0;
}
