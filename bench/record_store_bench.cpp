// The table operations over a document table of 10,000 rows (about 2.5 MB), each beside
// the floor it is measured against: reading the file whole plus one memchr scan of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "store/files.hpp"
#include "store/record_store.hpp"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

constexpr int kRows = 10000;

// Both tables are put together in memory and written in one go, which avoids 10,000 appends
// through the store. The benchmarks share this one library.
struct Library {
  fs::path root;
  Storage storage;
  Library() {
    root = fs::temp_directory_path() / ("quarvel-bench-" + std::to_string(std::random_device{}()));
    storage = {root / "private", root / "documents"};
    fs::create_directories(storage.private_dir);
    fs::create_directories(storage.documents_dir);
    std::string docs, folders;
    for (int i = 0; i < kRows; ++i) {
      DocumentRecord r;
      // Ids are 997 apart and therefore unique; the last row gets 1400009969003.
      // BM_GetFieldVal_LastRow repeats this formula, so change both together.
      r.File_ID = std::to_string(1400000000000LL + i * 997LL);
      r.File_Name = "Scanned document number " + std::to_string(i) + " of the test library";
      // Six folders in turn, 1000000 to 6000000. Folder 3000000 gets the rows with i % 6 == 2,
      // that is 2, 8, ... 9998: 1,667 rows.
      r.File_Folder = std::to_string((i % 6 + 1) * 1000000);
      r.File_PDF = r.File_JPG = r.File_ID;
      r.File_Type = i % 3 == 0 ? "Multi" : "Single";
      r.File_Size = std::to_string(200000 + (i * 7919) % 800000);
      r.scan_width = "2480";
      r.scan_height = "3508";
      r.File_Quality = "300";
      r.num_pages = i % 3 == 0 ? "3" : "1";
      docs += r.ToRow();
      // The separator follows every row, the last one included.
      docs += records::kSeparator;
      folders += FolderRecord{"Folder " + std::to_string(i), std::to_string(1500000000000LL + i)}.ToRow();
      folders += records::kSeparator;
    }
    files::WriteWhole(storage.PrivateFile(kDocumentTable), docs);
    files::WriteWhole(storage.PrivateFile(kFolderTable), folders);
  }
  ~Library() { fs::remove_all(root); }
};

// Built at the first call. The benchmarks call it ahead of their loops, which keeps the building
// out of the timing.
Library& Lib() {
  static Library lib;
  return lib;
}

// The floor: read the file and look at every byte once.
void ReadAndScan(benchmark::State& state, std::string_view file) {
  const auto path = Lib().storage.PrivateFile(file);
  for (auto _ : state) {
    auto text = files::ReadWhole(path);
    std::size_t n = 0;
    const char* p = text->data();
    const char* end = p + text->size();
    // Each search starts just past the last hit. For "a<b<" the hits are at 1 and 3; then p equals
    // end, memchr gets a length of 0 and returns null, and n is 2.
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p))))) {
      ++n;
      ++p;
    }
    // Using the count keeps the compiler from dropping the scan.
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(*files::Size(path)));
}

void BM_Floor_DocumentTable(benchmark::State& s) { ReadAndScan(s, kDocumentTable); }
void BM_Floor_FolderTable(benchmark::State& s) { ReadAndScan(s, kFolderTable); }

void BM_GetDocsSize_All(benchmark::State& state) {
  RecordStore store(Lib().storage);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetDocsSize());
}

void BM_GetDocsSize_Folder(benchmark::State& state) {
  RecordStore store(Lib().storage);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetDocsSize("3000000"));
}

void BM_GetNumRowByField(benchmark::State& state) {
  RecordStore store(Lib().storage);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetNumRowByField(kDocumentTable, "File_Folder", "3000000"));
}

void BM_GetFieldVal_LastRow(benchmark::State& state) {
  RecordStore store(Lib().storage);
  // The id of the table's last row, so a search from the front has to pass all the others first.
  const std::string last = std::to_string(1400000000000LL + (kRows - 1) * 997LL);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetFieldVal(kDocumentTable, "File_ID", last, "File_Name"));
}

// Library puts no row in folder 7000000, so moving back picks up just the rows that were moved
// there. Both ids have seven digits, which keeps the row length the same in either direction.
void BM_FileDataChangeByField_MoveFolder(benchmark::State& state) {
  RecordStore store(Lib().storage);
  bool forth = true;
  for (auto _ : state) {
    // Back and forth, so every round moves one folder's 1,667 rows.
    benchmark::DoNotOptimize(forth ? store.FileDataChangeByField("File_Folder", "3000000", "File_Folder", "7000000")
                                   : store.FileDataChangeByField("File_Folder", "7000000", "File_Folder", "3000000"));
    forth = !forth;
  }
}

void BM_Get_Folder_category(benchmark::State& state) {
  RecordStore store(Lib().storage);
  for (auto _ : state) benchmark::DoNotOptimize(store.Get_Folder_category());
}

// Benchmarks run in the order they are registered. Those that look for folder 3000000 come before
// the move, which changes the rows of that folder in the shared table.
BENCHMARK(BM_Floor_DocumentTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDocsSize_All)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDocsSize_Folder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetNumRowByField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetFieldVal_LastRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileDataChangeByField_MoveFolder)->Unit(benchmark::kMicrosecond);
// The folder table's floor stands next to the folder benchmark it is compared with.
BENCHMARK(BM_Floor_FolderTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Get_Folder_category)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// What replacing the table whole costs by itself (temporary file, rename).
void BM_WriteWhole_DocumentTable(benchmark::State& state) {
  // A separate file in the same directory: the shared document table stays as it is, while the
  // write goes to the same file system.
  const auto path = Lib().storage.PrivateFile("copy.dat");
  // Read once before the loop and held by value, so only the write is timed.
  const auto text = *files::ReadWhole(Lib().storage.PrivateFile(kDocumentTable));
  for (auto _ : state) benchmark::DoNotOptimize(files::WriteWhole(path, text));
}
BENCHMARK(BM_WriteWhole_DocumentTable)->Unit(benchmark::kMicrosecond);
}  // namespace
BENCHMARK_MAIN();
