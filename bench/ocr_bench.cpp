// Text recognition of tier-3 pages (2480 x 3508 at 300 DPI), each a full page of paragraphs
// (about 400 words of 11-point Liberation Serif) saved as a JPEG at the working quality:
//
//   BM_RecognizeOnePage      one Recognizer on one thread, the JPEG's bytes to words
//   BM_TesseractCommand      the `tesseract` command on the same JPEG with the same settings
//                            (language, resolution, page segmentation with orientation
//                            detection, LSTM engine, OMP_THREAD_LIMIT=1), the whole process
//   BM_TenPagesOneThread     ten pages of different text, one after another on one thread
//   BM_TenPagesOnEightCores  the same ten pages on 8 processors, by 8 workers (a Recognizer
//                            each), and by 10
//
// The recognizers are made before the timing (a pool keeps them), the command loads its data
// each time as it must. Before the benchmarks run, the program compares the text it finds
// with the command's on every page and prints where they differ.
//
// Options besides Google Benchmark's: --save-pages=DIR writes the pages' JPEGs and their
// words there (to run the command by hand); --no-compare skips the comparison.
//
// Side by side on one core, and the ten pages on eight cores against one:
//   taskset -c 13 ocr_bench --no-compare --benchmark_filter='OnePage|Command'
//   taskset -c 5 ocr_bench --no-compare --benchmark_filter=TenPagesOneThread
//   taskset -c 0-7 ocr_bench --no-compare --benchmark_filter=TenPagesOnEightCores
// (the workers keep to the first eight processors they are given in any case). Ten pages on
// eight workers take two rounds of pages, so eight workers can be at most five times as fast
// as one; ten workers share the eight processors among all the pages at once.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/jpeg.hpp"
#include "document/working_files.hpp"
#include "ocr/recognizer.hpp"
#include "rendered_text.hpp"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

constexpr int kPages = 10;
constexpr int kCores = 8;
constexpr int kDpi = 300;

// Sentences of common words, four to six to a paragraph, about 400 words to a page.
std::vector<std::string> Paragraphs(unsigned seed) {
  static const char* const kWords[] = {
      "the",      "of",       "and",      "a",         "to",        "in",        "is",       "you",      "that",
      "it",       "he",       "was",      "for",       "on",        "are",       "as",       "with",     "his",
      "they",     "at",       "be",       "this",      "have",      "from",      "or",       "one",      "had",
      "by",       "word",     "but",      "not",       "what",      "all",       "were",     "we",       "when",
      "your",     "can",      "said",     "there",     "use",       "an",        "each",     "which",    "she",
      "do",       "how",      "their",    "if",        "will",      "up",        "other",    "about",    "out",
      "many",     "then",     "them",     "these",     "so",        "some",      "her",      "would",    "make",
      "like",     "him",      "into",     "time",      "has",       "look",      "two",      "more",     "write",
      "go",       "see",      "number",   "no",        "way",       "could",     "people",   "my",       "than",
      "first",    "water",    "been",     "call",      "who",       "oil",       "its",      "now",      "find",
      "long",     "down",     "day",      "did",       "get",       "come",      "made",     "may",      "part",
      "document", "scanner",  "paper",    "letter",    "office",    "account",   "invoice",  "payment",  "receipt",
      "contract", "meeting",  "summer",   "garden",    "library",   "printed",   "machine",  "station",  "morning",
      "evening",  "question", "answer",   "history",   "village",   "mountain",  "river",    "children", "kitchen",
      "window",   "weather",  "friendly", "careful",   "quickly",   "between",   "through",  "although", "because",
      "during",   "without",  "several",  "important", "different", "following", "together", "company",  "service",
  };
  constexpr int kCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::string> paragraphs;
  int words = 0;
  while (words < 400) {
    std::string paragraph;
    const int sentences = 4 + pick(3);
    for (int s = 0; s < sentences && words < 400; ++s) {
      const int length = 7 + pick(10);
      for (int w = 0; w < length; ++w, ++words) {
        std::string word = kWords[pick(kCount)];
        if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (w == length - 1)
          word += '.';
        else if (w > 2 && w < length - 3 && pick(9) == 0)
          word += ',';
        paragraph += (paragraph.empty() ? "" : " ") + word;
      }
    }
    paragraphs.push_back(paragraph);
  }
  return paragraphs;
}

struct Page {
  std::string jpeg;
  std::string text;  // as drawn
};

struct Pages {
  fs::path dir;
  std::vector<Page> pages;
  std::vector<fs::path> files;
  Pages() {
    dir = fs::temp_directory_path() / ("quarvel-bench-ocr-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    for (int i = 0; i < kPages; ++i) {
      test::TextPageSpec spec{.width = 2480, .height = 3508, .dpi = kDpi, .point_size = 11};
      spec.lines = test::WrapParagraphs(spec, Paragraphs(static_cast<unsigned>(i + 1)));
      test::RenderedText drawn = test::RenderText(spec);
      pages.push_back({EncodeJpeg(drawn.page, kWorkingJpegQuality), drawn.text});
      files.push_back(dir / ("page" + std::to_string(i + 1) + ".jpg"));
      std::ofstream(files.back(), std::ios::binary) << pages.back().jpeg;
    }
  }
  ~Pages() { fs::remove_all(dir); }
};

Pages& ThePages() {
  static Pages pages;
  return pages;
}

std::span<const std::byte> Bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

int Shell(const std::string& cmd) {
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The command with the settings the Recognizer uses; its text goes to out_base + ".txt".
std::string TesseractCommand(const fs::path& image, const fs::path& out_base) {
  return "OMP_THREAD_LIMIT=1 tesseract " + Quote(image) + " " + Quote(out_base) + " --tessdata-dir " +
         Quote(ocr::DefaultTessdataDir()) + " -l eng --oem 1 --psm 1 --dpi " + std::to_string(kDpi) +
         " >/dev/null 2>&1";
}

void BM_RecognizeOnePage(benchmark::State& state) {
  const Page& page = ThePages().pages[0];
  ocr::Recognizer recognizer;
  if (!recognizer.error().empty()) return state.SkipWithError(recognizer.error().c_str());
  std::size_t words = 0;
  for (auto _ : state) {
    const std::optional<ocr::PageText> text = recognizer.RecognizeJpeg(Bytes(page.jpeg), kDpi);
    if (!text) return state.SkipWithError("recognition failed");
    words = text->words.size();
  }
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_RecognizeOnePage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

void BM_TesseractCommand(benchmark::State& state) {
  if (Shell("command -v tesseract >/dev/null 2>&1") != 0) return state.SkipWithError("no tesseract command");
  const Pages& pages = ThePages();
  const std::string cmd = TesseractCommand(pages.files[0], pages.dir / "command");
  for (auto _ : state) {
    if (Shell(cmd) != 0) return state.SkipWithError("the tesseract command failed");
  }
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

void BM_TenPagesOneThread(benchmark::State& state) {
  const Pages& pages = ThePages();
  ocr::Recognizer recognizer;
  if (!recognizer.error().empty()) return state.SkipWithError(recognizer.error().c_str());
  double page_ms = 0;
  for (auto _ : state) {
    for (const Page& page : pages.pages) {
      const auto start = Clock::now();
      if (!recognizer.RecognizeJpeg(Bytes(page.jpeg), kDpi)) return state.SkipWithError("recognition failed");
      page_ms += Ms(start, Clock::now());
    }
  }
  state.counters["pages"] = kPages;
  state.counters["page_ms"] = page_ms / static_cast<double>(state.iterations() * kPages);
}
BENCHMARK(BM_TenPagesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10);

// The first eight processors this process may run on.
cpu_set_t EightCores() {
  cpu_set_t allowed, eight;
  CPU_ZERO(&eight);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return eight;
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < kCores; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &eight);
      ++n;
    }
  }
  return eight;
}

// The ten pages on a pool of state.range(0) workers, a Recognizer each, all kept to the same
// eight processors.
void BM_TenPagesOnEightCores(benchmark::State& state) {
  const Pages& pages = ThePages();
  const auto threads = static_cast<std::size_t>(state.range(0));
  const cpu_set_t cores = EightCores();
  if (CPU_COUNT(&cores) < kCores) return state.SkipWithError("fewer than eight processors");
  // The pool's recognizers, each made on its own thread as a worker makes its own.
  std::vector<std::unique_ptr<ocr::Recognizer>> pool(threads);
  {
    std::vector<std::thread> makers;
    for (auto& r : pool) makers.emplace_back([&r] { r = std::make_unique<ocr::Recognizer>(); });
    for (auto& t : makers) t.join();
  }
  if (!pool[0]->error().empty()) return state.SkipWithError(pool[0]->error().c_str());
  std::atomic<bool> failed{false};
  std::vector<double> page_ms(threads, 0.0);  // each worker's
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < threads; ++w) {
      workers.emplace_back([&, w] {
        if (pthread_setaffinity_np(pthread_self(), sizeof cores, &cores) != 0) failed = true;
        for (int i = next++; i < kPages; i = next++) {
          const auto start = Clock::now();
          if (!pool[w]->RecognizeJpeg(Bytes(pages.pages[static_cast<std::size_t>(i)].jpeg), kDpi)) failed = true;
          page_ms[w] += Ms(start, Clock::now());
        }
      });
    }
    for (auto& t : workers) t.join();
  }
  if (failed) state.SkipWithError("recognition failed");
  double total_ms = 0;
  for (double ms : page_ms) total_ms += ms;
  state.counters["page_ms"] = total_ms / static_cast<double>(state.iterations() * kPages);
  state.counters["pages"] = kPages;
}
BENCHMARK(BM_TenPagesOnEightCores)
    ->ArgName("threads")
    ->Arg(kCores)
    ->Arg(kPages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(10);

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The command's text as ours is laid out: its form feed at the end dropped.
std::string WithoutFormFeed(std::string s) {
  while (!s.empty() && (s.back() == '\f' || s.back() == '\n')) s.pop_back();
  return s + "\n";
}

// Where two texts first differ, as "line N: ours | theirs".
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ga = static_cast<bool>(std::getline(sa, la)), gb = static_cast<bool>(std::getline(sb, lb));
    if (!ga && !gb) return {};
    if (!ga) la = "<end>";
    if (!gb) lb = "<end>";
    if (la != lb) return "line " + std::to_string(n) + ": " + la + " | " + lb;
  }
}

// The character error rate of `found` against `truth`, white space counted as one space.
double Cer(const std::string& found, const std::string& truth) {
  const auto squeeze = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      const bool space = c == ' ' || c == '\n' || c == '\f';
      if (space && (out.empty() || out.back() == ' ')) continue;
      out += space ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  const std::string f = squeeze(found), t = squeeze(truth);
  std::vector<int> row(f.size() + 1), prev(f.size() + 1);
  for (std::size_t j = 0; j <= f.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= t.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= f.size(); ++j) {
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (t[i - 1] == f[j - 1] ? 0 : 1)});
    }
    std::swap(row, prev);
  }
  return t.empty() ? 0 : static_cast<double>(prev[f.size()]) / static_cast<double>(t.size());
}

void CompareWithCommand() {
  const Pages& pages = ThePages();
  ocr::Recognizer recognizer;
  if (!recognizer.error().empty()) {
    std::cerr << "compare: " << recognizer.error() << "\n";
    return;
  }
  int same = 0;
  for (int i = 0; i < kPages; ++i) {
    const auto& page = pages.pages[static_cast<std::size_t>(i)];
    const std::optional<ocr::PageText> ours = recognizer.RecognizeJpeg(Bytes(page.jpeg), kDpi);
    const fs::path base = pages.dir / ("compare" + std::to_string(i + 1));
    if (!ours || Shell(TesseractCommand(pages.files[static_cast<std::size_t>(i)], base)) != 0) {
      std::cerr << "compare: page " << i + 1 << " could not be recognised\n";
      continue;
    }
    const std::string theirs = WithoutFormFeed(ReadAll(base.string() + ".txt"));
    const std::string diff = FirstDifference(ours->text, theirs);
    if (diff.empty()) ++same;
    std::printf("page %d: %zu words, CER %.4f (command %.4f), %s%s\n", i + 1, ours->words.size(),
                Cer(ours->text, page.text), Cer(theirs, page.text),
                diff.empty() ? "same text as the command" : "differs: ", diff.c_str());
  }
  std::printf("%d of %d pages: the same text as the command\n", same, kPages);
}

}  // namespace

int main(int argc, char** argv) {
  bool compare = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-compare") == 0) {
      compare = false;
    } else if (std::strncmp(argv[i], "--save-pages=", 13) == 0) {
      const fs::path dir = argv[i] + 13;
      fs::create_directories(dir);
      for (int p = 0; p < kPages; ++p) {
        const auto& page = ThePages().pages[static_cast<std::size_t>(p)];
        std::ofstream(dir / ("page" + std::to_string(p + 1) + ".jpg"), std::ios::binary) << page.jpeg;
        std::ofstream(dir / ("page" + std::to_string(p + 1) + ".gt.txt"), std::ios::binary) << page.text;
      }
      return 0;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (compare) CompareWithCommand();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
