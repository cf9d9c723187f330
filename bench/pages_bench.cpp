// Page operations on a saved 50-page document of tier-3 pages (2480 x 3508 JPEGs at 80, as
// the multi-page scan saves them): the whole change each time, PDF rewrite, JPEG copy, row
// and backups, under the library lock.
//
//   BM_Reorder          the pages backwards (the first page changes: its JPEG becomes the copy)
//   BM_TurnOnePage      page 2 a quarter turn right (the copy stays)
//   BM_TurnFirstPage    page 1 a quarter turn right: the copy is turned too; 3508 is not a
//                       whole number of 16-pixel blocks, so it is decoded, turned and encoded
//   BM_TurnFirstPage180 the same by a half turn (also decoded: neither side is whole blocks)
//
// Before timing, each benchmark checks that every page still holds its very JPEG bytes: the
// images are copied, never decoded or encoded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/jpeg.hpp"
#include "document/document_pages.hpp"
#include "document/document_saver.hpp"
#include "document/working_files.hpp"
#include "store/files.hpp"
#include "text_page.hpp"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

constexpr int kPages = 50;

using quarvel::bench::TextPage;

struct Library {
  fs::path root = fs::temp_directory_path() / ("quarvel-bench-pages-" + std::to_string(std::random_device{}()));
  Storage storage{root / "private", root / "documents"};
  std::vector<std::string> jpegs;
  std::string id;

  Library() {
    for (int i = 0; i < kPages; ++i) {
      jpegs.push_back(EncodeWorkingJpeg(TextPage(2480, 3508, static_cast<unsigned>(i))));
      files::MakeDirs(storage.WorkingDir());
      files::WriteWhole(storage.WorkingFile(PageFileName(i + 1)), jpegs.back());
    }
    DocumentSaver saver(storage, {2480, 3508, "Multi", kPages}, SystemClockMs);
    saver.initApp();
    auto out = saver.cmd_next("Fifty pages", &saver.FolderArray().front());
    if (out.saved) id = out.record->File_ID;
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Every page still shows one of the saved JPEGs, byte for byte.
  bool ImagesUntouched() const {
    const auto pages = ListDocumentPages(storage, id);
    if (!pages || pages->size() != jpegs.size()) return false;
    for (const DocumentPage& p : *pages)
      if (std::find(jpegs.begin(), jpegs.end(), p.jpeg) == jpegs.end()) return false;
    return true;
  }
};

Library& Shared() {
  static Library lib;
  return lib;
}

void Run(benchmark::State& state, const std::function<PagesResult(const Library&)>& change) {
  Library& lib = Shared();
  if (lib.id.empty()) return state.SkipWithError("the document could not be saved");
  if (!change(lib).ok || !lib.ImagesUntouched()) return state.SkipWithError("the change failed or touched an image");
  for (auto _ : state) {
    const PagesResult r = change(lib);
    if (!r.ok) return state.SkipWithError(r.message.c_str());
  }
  state.counters["pdf_MB"] =
      static_cast<double>(files::Size(RecordStore(lib.storage).PdfPath(lib.id)).value_or(0)) / 1e6;
}

void BM_Reorder(benchmark::State& state) {
  std::vector<int> backwards;
  for (int i = kPages - 1; i >= 0; --i) backwards.push_back(i);
  Run(state, [&](const Library& lib) { return ReorderDocumentPages(lib.storage, lib.id, backwards); });
}
BENCHMARK(BM_Reorder)->Unit(benchmark::kMillisecond);

void BM_TurnOnePage(benchmark::State& state) {
  Run(state, [](const Library& lib) { return RotateDocumentPages(lib.storage, lib.id, {{1, 90}}); });
}
BENCHMARK(BM_TurnOnePage)->Unit(benchmark::kMillisecond);

void BM_TurnFirstPage(benchmark::State& state) {
  Run(state, [](const Library& lib) { return RotateDocumentPages(lib.storage, lib.id, {{0, 90}}); });
}
BENCHMARK(BM_TurnFirstPage)->Unit(benchmark::kMillisecond);

void BM_TurnFirstPage180(benchmark::State& state) {
  Run(state, [](const Library& lib) { return RotateDocumentPages(lib.storage, lib.id, {{0, 180}}); });
}
BENCHMARK(BM_TurnFirstPage180)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
