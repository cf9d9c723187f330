// The full-text index over a library of 10,000 documents with a page of recognised text
// each (about 300 words from a vocabulary of 20,000 made-up words, a few very common and
// most rare, always the same): queries of several kinds, each with the Sync before it that
// finds nothing changed, the Sync alone, the comparison of every document after the table
// changed, and building the index from nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ocr/text_store.hpp"
#include "search/search_index.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

constexpr int kDocuments = 10000;
constexpr int kVocabulary = 20000;
constexpr int kWordsPerPage = 300;

// A pronounceable made-up word per number, different numbers giving different words.
std::string Word(int n) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to",  "vi",  "be",  "do", "fu",
                                    "ga", "he", "ji", "ko", "la", "me", "no",  "pi",  "qu",  "re", "si",
                                    "tu", "va", "we", "xa", "yo", "ze", "bra", "cle", "dro", "fri"};
  std::string w;
  do {
    w += syllables[n % 32];
    n /= 32;
  } while (n > 0);
  return w;
}

struct Corpus {
  fs::path root;
  Storage storage;
  std::string phrase;  // two words that follow each other in one document
  Corpus() {
    root = fs::temp_directory_path() / ("quarvel-search-bench-" + std::to_string(std::random_device{}()));
    storage = {root / "private", root / "documents"};
    fs::create_directories(storage.private_dir);
    std::mt19937 rng(20261224);
    std::string table;
    for (int i = 0; i < kDocuments; ++i) {
      DocumentRecord r;
      r.File_ID = std::to_string(1700000000000LL + i * 1013LL);
      r.File_Name = (i % 7 == 0   ? "Invoice "
                     : i % 7 == 1 ? "Letter "
                                  : "Scan ") +
                    Word(i % 500) + " " + std::to_string(i);
      r.File_Folder = std::to_string((i % 6 + 1) * 1000000);
      r.File_PDF = r.File_JPG = r.File_ID;
      r.File_Type = "Single";
      r.File_Size = "250000";
      r.num_pages = "1";
      table += r.ToRow();
      table += records::kSeparator;
      std::string text;
      for (int w = 0; w < kWordsPerPage; ++w) {
        // Skewed: the first words of the vocabulary are on nearly every page.
        const double u = static_cast<double>(rng()) / 4294967296.0;
        const int n = static_cast<int>(kVocabulary * u * u * u);
        if (w) text += w % 12 == 0 ? ".\n" : w % 5 == 0 ? ", " : " ";
        text += Word(n);
      }
      if (i % 3333 == 17) text += " zanzibarite";
      if (i == 4242) phrase = "\"" + text.substr(0, text.find(' ', text.find(' ') + 1)) + "\"";
      ocr::WriteDocumentText(storage, r.File_ID, text);
    }
    files::WriteWhole(storage.PrivateFile(kDocumentTable), table);
  }
  ~Corpus() { fs::remove_all(root); }
};

Corpus& Lib() {
  static Corpus corpus;
  return corpus;
}

search::SearchIndex& Index() {
  static search::SearchIndex index(Lib().storage);
  return index;
}

void Query(benchmark::State& state, std::string query, const char* folder = nullptr, std::size_t limit = 50) {
  auto& index = Index();
  index.Search(query);  // past the first comparison after the files were written
  std::optional<std::string_view> f;
  if (folder) f = folder;
  std::size_t hits = 0;
  for (auto _ : state) {
    auto h = index.Search(query, f, limit);
    hits = h.size();
    benchmark::DoNotOptimize(h);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_Query_RareWord(benchmark::State& s) { Query(s, "zanzibarite"); }
void BM_Query_CommonWord(benchmark::State& s) { Query(s, Word(0)); }
// The same with one hit: the ranking without the snippets.
void BM_Query_CommonWordOneHit(benchmark::State& s) { Query(s, Word(0), nullptr, 1); }
void BM_Query_TwoCommonWords(benchmark::State& s) { Query(s, Word(1) + " " + Word(2)); }
void BM_Query_Prefix(benchmark::State& s) { Query(s, Word(40).substr(0, 3) + "*"); }
void BM_Query_Phrase(benchmark::State& s) { Query(s, Lib().phrase); }
void BM_Query_NameWord(benchmark::State& s) { Query(s, "invoice"); }
void BM_Query_CommonWordInFolder(benchmark::State& s) { Query(s, Word(0), "3000000"); }
void BM_Query_NoMatch(benchmark::State& s) { Query(s, "xylophone"); }

void BM_Sync_NothingChanged(benchmark::State& state) {
  auto& index = Index();
  index.Sync();
  for (auto _ : state) index.Sync();
}

// The table's time moves on, nothing else: every document is compared with the index.
void BM_Sync_TableTouched(benchmark::State& state) {
  auto& index = Index();
  const auto table = Lib().storage.PrivateFile(kDocumentTable);
  for (auto _ : state) {
    state.PauseTiming();
    ::utimensat(AT_FDCWD, table.c_str(), nullptr, 0);
    state.ResumeTiming();
    index.Sync();
  }
}

// Opening the index of an unchanged library: the checks of the database before it is trusted.
void BM_Open(benchmark::State& state) {
  Index().Sync();
  for (auto _ : state) {
    search::SearchIndex index(Lib().storage);
    benchmark::DoNotOptimize(index.ok());
  }
}

void BM_Rebuild(benchmark::State& state) {
  auto& index = Index();
  std::size_t n = 0;
  for (auto _ : state) n = index.Rebuild();
  state.counters["documents"] = static_cast<double>(n);
}

}  // namespace

BENCHMARK(BM_Query_RareWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_CommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_CommonWordOneHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_TwoCommonWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_Prefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_Phrase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_NameWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_CommonWordInFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query_NoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync_NothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sync_TableTouched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kSecond)->Iterations(2);

BENCHMARK_MAIN();
