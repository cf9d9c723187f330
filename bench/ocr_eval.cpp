// Measures how well the text of a photographed page is recognised.
//
//   ocr_eval [generated] [--seeds N] [--first S] [--tier 2|3] [--field NAME] [--jobs N]
//            [--cli PATH] [--save DIR] [--no-highlight]
//       makes pages with known text (tier 3: 2480 x 3508 at 300 DPI, tier 2: 793 x 1122 at
//       96 DPI), lays each on a table, a little turned and seen a little from below as a phone
//       sees it, and photographs the scene under every kind of light (or only --field NAME).
//       Each photo is scanned with the real `quarvel-cli scan --detect` into a library of its
//       own (the page found, flattened, filter 1 at v = 90, saved), and then read three ways:
//         (a) ours: the saved JPEG copy through ocr::Recognizer at the page's quality DPI,
//         (b) the tesseract command on the same saved JPEG with the settings (a) uses,
//         (c) the tesseract command on the raw photo, as a user would run it (its defaults,
//             with --dpi set to the page's true resolution in the photo).
//       Prints the character and word error rates (CER, WER: edit distance over the characters
//       or words of the text with its white space made single spaces, divided by the length of
//       the true text) per photo, then a table per tier and kind of light, per tier and overall.
//       --save DIR keeps each photo, its saved page, the true text and the three readings.
//   ocr_eval pages --out DIR [--count N] [--first S] [--no-highlight]
//       writes N tier-3 pages of text (default 10) as JPEG files page01.jpg ... into DIR, for
//       the searchable-PDF benchmark.
//   ocr_eval document --private-dir DIR --documents-dir DIR [--threads N] [--language L]
//                     [--progress] ID
//       recognises one saved document now, as the background queue does (its PDF gets its text
//       layer, its text is stored), on N threads (default 8); for the searchable-PDF benchmark.
//       --progress prints when each page was done and when the document was, from the start.
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "clean_eval_scene.hpp"
#include "codec/jpeg.hpp"
#include "ocr/recognizer.hpp"
#include "ocr/text_queue.hpp"
#include "raster/cv_view.hpp"
#include "store/files.hpp"
#include "text_error.hpp"

#ifndef QUARVEL_CLI_PATH
#define QUARVEL_CLI_PATH "quarvel-cli"
#endif

namespace {

namespace fs = std::filesystem;
using quarvel::Bitmap;
using quarvel::eval::Field;

// ---------------------------------------------------------------------------------------------
// Error rates

using quarvel::eval::Normalised;

// UTF-8 into code points (a bad byte counts as one character of its own).
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    bool ok = i + n <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    out.push_back(ok ? c : b);
    i += ok ? n : 1;
  }
  return out;
}

std::vector<std::string> Words(const std::string& normalised) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < normalised.size()) {
    size_t end = normalised.find(' ', start);
    if (end == std::string::npos) end = normalised.size();
    out.push_back(normalised.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Levenshtein distance, two rows.
template <typename T>
size_t EditDistance(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// Edits and true lengths, summed over photos so that the rates are per character and word.
struct Errors {
  size_t char_edits = 0, chars = 0, word_edits = 0, words = 0;
  int failed = 0;  // readings that gave nothing (left out)

  void Add(const Errors& e) {
    char_edits += e.char_edits, chars += e.chars, word_edits += e.word_edits, words += e.words;
    failed += e.failed;
  }
  double cer() const { return chars ? static_cast<double>(char_edits) / chars : NAN; }
  double wer() const { return words ? static_cast<double>(word_edits) / words : NAN; }
};

Errors Compare(const std::optional<std::string>& read, const std::string& truth) {
  Errors e;
  if (!read) {
    e.failed = 1;
    return e;
  }
  const std::string t = Normalised(truth), r = Normalised(*read);
  const auto tc = CodePoints(t), rc = CodePoints(r);
  const auto tw = Words(t), rw = Words(r);
  e.char_edits = EditDistance(rc, tc);
  e.chars = tc.size();
  e.word_edits = EditDistance(rw, tw);
  e.words = tw.size();
  return e;
}

// ---------------------------------------------------------------------------------------------
// Commands

// Runs a shell command; its standard output, or nullopt when it failed.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

std::string Quoted(const fs::path& p) {
  std::string out = "'";
  for (const char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A string value of a JSON object's member, as the CLI writes it (no escapes in our paths).
std::string JsonString(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":\"";
  const size_t at = json.find(k);
  if (at == std::string::npos) return "";
  const size_t start = at + k.size(), end = json.find('"', start);
  return end == std::string::npos ? "" : json.substr(start, end - start);
}

bool Installed(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// What the tesseract command reads on an image, one thread.
std::optional<std::string> Tesseract(const fs::path& image, const std::string& options) {
  return Output("OMP_THREAD_LIMIT=1 tesseract " + Quoted(image) + " stdout -l eng " + options + " 2>/dev/null");
}

// ---------------------------------------------------------------------------------------------
// The scene: the page on a table, seen by a phone

double U(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// How big the page is in the photo, against its flat size.
constexpr double kPageScale = 0.95;

// A table top: a colour of the seed's choosing, slow stains and a fine grain.
cv::Mat Table(std::mt19937& rng, int width, int height) {
  // B, G, R: light wood, grey, dark blue cloth, dark slate.
  static constexpr double kColours[][3] = {{45, 75, 115}, {85, 88, 92}, {70, 48, 40}, {30, 40, 48}};
  const double* base = kColours[std::uniform_int_distribution<size_t>(0, std::size(kColours) - 1)(rng)];
  cv::Mat slow(std::max(2, height / 96), std::max(2, width / 96), CV_32F);
  cv::theRNG().state = rng();
  cv::randn(slow, 0, 1);
  cv::resize(slow, slow, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  cv::Mat grain(height, width, CV_32F);
  cv::randn(grain, 0, 1);
  cv::Mat table(height, width, CV_8UC4);
  for (int y = 0; y < height; ++y) {
    const float* s = slow.ptr<float>(y);
    const float* g = grain.ptr<float>(y);
    cv::Vec4b* out = table.ptr<cv::Vec4b>(y);
    for (int x = 0; x < width; ++x) {
      const double f = 1 + 0.18 * s[x];
      for (int k = 0; k < 3; ++k) out[x][k] = cv::saturate_cast<uchar>(base[k] * f + 5 * g[x]);
      out[x][3] = 255;
    }
  }
  return table;
}

// The page's corners in the photo: shrunk to kPageScale, the top edge narrower (the phone held
// a little below the page), turned a few degrees and moved a little off the middle.
std::array<cv::Point2f, 4> PageCorners(std::mt19937& rng, int page_w, int page_h, int photo_w, int photo_h) {
  const double pw = kPageScale * page_w, ph = kPageScale * page_h;
  const double tilt = U(rng, 0, 0.035) * pw;
  const double turn = U(rng, -4, 4) * std::numbers::pi / 180;
  const double cx = photo_w / 2.0 + U(rng, -0.04, 0.04) * photo_w;
  const double cy = photo_h / 2.0 + U(rng, -0.04, 0.04) * photo_h;
  const std::array<cv::Point2d, 4> square = {cv::Point2d(-pw / 2 + tilt, -ph / 2), cv::Point2d(pw / 2 - tilt, -ph / 2),
                                             cv::Point2d(pw / 2, ph / 2), cv::Point2d(-pw / 2, ph / 2)};
  std::array<cv::Point2f, 4> out;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Point2d p = square[i];
    out[i] = cv::Point2f(static_cast<float>(cx + p.x * std::cos(turn) - p.y * std::sin(turn)),
                         static_cast<float>(cy + p.x * std::sin(turn) + p.y * std::cos(turn)));
  }
  return out;
}

// The flat page laid on the table (not yet lit): a 3:4 picture 1.2 times the page's width.
Bitmap Scene(const Bitmap& page, unsigned seed) {
  std::mt19937 rng(seed * 40503u + static_cast<unsigned>(page.width()));
  const int w = static_cast<int>(std::lround(1.2 * page.width())), h = static_cast<int>(std::lround(w * 4.0 / 3));
  cv::Mat table = Table(rng, w, h);
  const auto corners = PageCorners(rng, page.width(), page.height(), w, h);
  const std::array<cv::Point2f, 4> flat = {
      cv::Point2f(0, 0), cv::Point2f(static_cast<float>(page.width()), 0),
      cv::Point2f(static_cast<float>(page.width()), static_cast<float>(page.height())),
      cv::Point2f(0, static_cast<float>(page.height()))};
  const cv::Mat m = cv::getPerspectiveTransform(flat.data(), corners.data());
  cv::Mat warped, cover;
  cv::warpPerspective(quarvel::AsConstMat(page.view()), warped, m, table.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  cv::warpPerspective(cv::Mat(page.height(), page.width(), CV_8U, cv::Scalar(255)), cover, m, table.size(),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  Bitmap scene = Bitmap::ForOverwrite(w, h);
  cv::Mat out = quarvel::AsMat(scene.view());
  for (int y = 0; y < h; ++y) {
    const cv::Vec4b* p = warped.ptr<cv::Vec4b>(y);
    const cv::Vec4b* t = table.ptr<cv::Vec4b>(y);
    const uchar* a = cover.ptr<uchar>(y);
    cv::Vec4b* o = out.ptr<cv::Vec4b>(y);
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) o[x][k] = static_cast<uchar>((p[x][k] * a[x] + t[x][k] * (255 - a[x]) + 127) / 255);
      o[x][3] = 255;
    }
  }
  return scene;
}

// ---------------------------------------------------------------------------------------------
// One photo through the three readings

struct Tier {
  int number, width, height, dpi;
};
constexpr std::array kTiers = {Tier{3, 2480, 3508, 300}, Tier{2, 793, 1122, 96}};

struct Job {
  unsigned seed = 0;
  Tier tier{};
  Field field{};
  fs::path photo;  // in the job's own folder
  std::string truth;
  int photo_dpi = 0;  // the page's resolution in the photo
};

struct Result {
  Job job;
  std::array<Errors, 3> errors;  // (a), (b), (c)
  bool found = true;             // the page was detected
  std::string failure;           // why the scan failed, when it did
};

struct Settings {
  std::string cli = QUARVEL_CLI_PATH;
  fs::path save;
  std::string tesseract_same;  // (b)'s options besides -l eng and --dpi
};

void Keep(const Settings& s, const std::string& name, const std::string& text) {
  if (!s.save.empty()) quarvel::files::WriteWhole(s.save / name, text);
}

std::string Stem(const Job& job) {
  return "t" + std::to_string(job.tier.number) + "_seed" + std::to_string(job.seed) + "_" +
         std::string(quarvel::eval::FieldName(job.field));
}

Result Read(const Settings& s, quarvel::ocr::Recognizer& ours, const Job& job) {
  Result r{job, {}, true, ""};
  const fs::path dir = job.photo.parent_path();
  // (c) first: the photo as the user took it.
  const auto raw = Tesseract(job.photo, "--dpi " + std::to_string(job.photo_dpi));
  r.errors[2] = Compare(raw, job.truth);

  const std::string scan = Quoted(s.cli) + " --private-dir " + Quoted(dir / "private") + " --documents-dir " +
                           Quoted(dir / "documents") + " --json scan " + Quoted(job.photo) +
                           " --name Page --detect 2>" + Quoted(dir / "scan.err");
  const auto json = Output(scan);
  const auto err = quarvel::files::ReadWhole(dir / "scan.err");
  r.found = !err || err->find("no page found") == std::string::npos;
  const std::string jpg = json ? JsonString(*json, "jpg") : "";
  const int dpi = json ? std::atoi(JsonString(*json, "quality").c_str()) : 0;
  const auto bytes = jpg.empty() ? std::nullopt : quarvel::files::ReadWhole(jpg);
  if (!bytes || dpi <= 0) {
    r.failure = "scan failed: " + (err ? *err : std::string()) + (json ? *json : std::string());
    r.errors[0] = r.errors[1] = Compare(std::nullopt, job.truth);
    return r;
  }
  std::string why;
  const auto page = ours.RecognizeJpeg(std::as_bytes(std::span(bytes->data(), bytes->size())), dpi, &why);
  if (!page) std::fprintf(stderr, "%s: the recognizer failed: %s\n", Stem(job).c_str(), why.c_str());
  r.errors[0] = Compare(page ? std::optional(page->text) : std::nullopt, job.truth);
  const auto same = Tesseract(jpg, "--dpi " + std::to_string(dpi) + " " + s.tesseract_same);
  r.errors[1] = Compare(same, job.truth);

  if (!s.save.empty()) {
    const std::string stem = Stem(job);
    std::error_code ec;
    fs::copy_file(job.photo, s.save / (stem + "_photo.jpg"), fs::copy_options::overwrite_existing, ec);
    fs::copy_file(jpg, s.save / (stem + "_saved.jpg"), fs::copy_options::overwrite_existing, ec);
    Keep(s, stem + "_truth.txt", job.truth);
    Keep(s, stem + "_a_ours.txt", page ? page->text : "");
    Keep(s, stem + "_b_tesseract_saved.txt", same.value_or(""));
    Keep(s, stem + "_c_tesseract_photo.txt", raw.value_or(""));
  }
  return r;
}

// Workers, each with its own recognizer, reading the jobs the main thread makes.
class Pool {
 public:
  Pool(const Settings& settings, int workers, size_t max_waiting) : settings_(settings), max_waiting_(max_waiting) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Pool() { Finish(); }

  void Submit(Job job) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < max_waiting_; });
    queue_.push_back(std::move(job));
    wake_.notify_one();
  }

  std::vector<Result> Finish() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    return std::move(results_);
  }

  std::string error() {
    const std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  void Work() {
    quarvel::ocr::Recognizer ours;
    if (!ours.error().empty()) {
      const std::lock_guard lock(mutex_);
      error_ = ours.error();
    }
    for (;;) {
      std::optional<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      Result r = Read(settings_, ours, *job);
      std::error_code ec;
      fs::remove_all(job->photo.parent_path(), ec);
      const double cer[3] = {r.errors[0].cer(), r.errors[1].cer(), r.errors[2].cer()};
      std::fprintf(stderr, "%-26s CER %.4f %.4f %.4f%s%s\n", Stem(r.job).c_str(), cer[0], cer[1], cer[2],
                   r.found ? "" : "  (no page found)", r.failure.empty() ? "" : ("  " + r.failure).c_str());
      const std::lock_guard lock(mutex_);
      results_.push_back(std::move(r));
    }
  }

  const Settings& settings_;
  size_t max_waiting_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, room_;
  std::deque<Job> queue_;
  std::vector<Result> results_;
  std::string error_;
  bool closed_ = false;
};

// ---------------------------------------------------------------------------------------------
// Report

std::string Rate(double v) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

void PrintTable(const std::vector<Result>& results, const std::vector<Field>& fields, const std::vector<Tier>& tiers) {
  std::printf("\n%-8s %-12s %6s | %-8s %-8s %-8s | %-8s %-8s %-8s | %s\n", "tier", "light", "photos", "CER (a)",
              "CER (b)", "CER (c)", "WER (a)", "WER (b)", "WER (c)", "a>b a>c");
  const auto line = [&](const std::string& tier, const std::string& light, auto keep) {
    std::array<Errors, 3> sum;
    int n = 0, worse = 0, worse_than_photo = 0, lost = 0;
    for (const Result& r : results) {
      if (!keep(r)) continue;
      for (size_t i = 0; i < 3; ++i) sum[i].Add(r.errors[i]);
      ++n;
      worse += r.errors[0].cer() > r.errors[1].cer();
      worse_than_photo += r.errors[0].cer() > r.errors[2].cer();
      lost += !r.found;
    }
    if (n == 0) return;
    std::printf("%-8s %-12s %6d | %-8s %-8s %-8s | %-8s %-8s %-8s | %3d %3d", tier.c_str(), light.c_str(), n,
                Rate(sum[0].cer()).c_str(), Rate(sum[1].cer()).c_str(), Rate(sum[2].cer()).c_str(),
                Rate(sum[0].wer()).c_str(), Rate(sum[1].wer()).c_str(), Rate(sum[2].wer()).c_str(), worse,
                worse_than_photo);
    if (lost) std::printf("  (page not found in %d)", lost);
    const int failed = sum[0].failed + sum[1].failed + sum[2].failed;
    if (failed) std::printf("  (%d readings failed, left out)", failed);
    std::printf("\n");
  };
  for (const Tier& t : tiers) {
    const std::string name = std::to_string(t.number) + " (" + std::to_string(t.dpi) + ")";
    for (const Field f : fields)
      line(name, std::string(quarvel::eval::FieldName(f)),
           [&](const Result& r) { return r.job.tier.number == t.number && r.job.field == f; });
    line(name, "all", [&](const Result& r) { return r.job.tier.number == t.number; });
  }
  if (tiers.size() > 1) line("all", "all", [](const Result&) { return true; });
}

// ---------------------------------------------------------------------------------------------
// Modes

struct Options {
  int seeds = 4, first = 0, jobs = 0, count = 10;
  std::optional<Field> field;
  std::vector<Tier> tiers{kTiers.begin(), kTiers.end()};
  Settings settings;
  fs::path out;
  bool highlight = true;
};

std::optional<Options> Parse(int argc, char** argv, bool pages) {
  Options o;
  const auto number = [&](int& i, int& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const long v = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || v < 0 || v > 100'000) return false;
    out = static_cast<int>(v);
    return true;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    bool ok = true;
    if (a == "--first") {
      ok = number(i, o.first);
    } else if (a == "--no-highlight") {
      o.highlight = false;
    } else if (pages && a == "--out" && i + 1 < argc) {
      o.out = argv[++i];
    } else if (pages && a == "--count") {
      ok = number(i, o.count) && o.count > 0;
    } else if (!pages && a == "--seeds") {
      ok = number(i, o.seeds) && o.seeds > 0;
    } else if (!pages && a == "--jobs") {
      ok = number(i, o.jobs);
    } else if (!pages && a == "--cli" && i + 1 < argc) {
      o.settings.cli = argv[++i];
    } else if (!pages && a == "--save" && i + 1 < argc) {
      o.settings.save = argv[++i];
    } else if (!pages && a == "--tier" && i + 1 < argc) {
      const std::string t = argv[++i];
      o.tiers.erase(std::remove_if(o.tiers.begin(), o.tiers.end(),
                                   [&](const Tier& tier) { return std::to_string(tier.number) != t; }),
                    o.tiers.end());
      ok = !o.tiers.empty();
    } else if (!pages && a == "--field" && i + 1 < argc) {
      const std::string name = argv[++i];
      for (const Field f : quarvel::eval::kFields)
        if (quarvel::eval::FieldName(f) == name) o.field = f;
      ok = o.field.has_value();
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "ocr_eval: bad option or value: %s\n", a.c_str());
      return std::nullopt;
    }
  }
  if (pages && o.out.empty()) {
    std::fprintf(stderr, "ocr_eval pages: --out DIR is needed\n");
    return std::nullopt;
  }
  return o;
}

int Generated(Options& o) {
  if (!Installed("tesseract")) {
    std::fprintf(stderr, "ocr_eval: the tesseract command is not installed (apt-get install tesseract-ocr)\n");
    return 2;
  }
  if (!Installed(Quoted(o.settings.cli).c_str())) {
    std::fprintf(stderr, "ocr_eval: cannot run %s (give --cli PATH)\n", o.settings.cli.c_str());
    return 2;
  }
  // The recognizer runs the LSTM engine only, and segments the page automatically, finding its
  // orientation on the way: the command line's --oem 1 --psm 1.
  o.settings.tesseract_same = "--oem 1 --psm 1";
  if (!o.settings.save.empty()) fs::create_directories(o.settings.save);
  const fs::path work = fs::temp_directory_path() / ("ocr_eval-" + std::to_string(getpid()));
  fs::create_directories(work);
  const int jobs = o.jobs > 0 ? o.jobs : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 8);
  std::vector<Field> fields;
  for (const Field f : quarvel::eval::kFields)
    if (!o.field || *o.field == f) fields.push_back(f);

  std::vector<Result> results;
  std::string error;
  {
    Pool pool(o.settings, jobs, static_cast<size_t>(jobs));
    int n = 0;
    for (const Tier& tier : o.tiers) {
      for (int s = o.first; s < o.first + o.seeds; ++s) {
        const auto seed = static_cast<unsigned>(s);
        const quarvel::eval::FlatPage flat = quarvel::eval::MakeFlatPage(seed, tier.width, tier.height, o.highlight);
        const Bitmap scene = Scene(flat.page, seed);
        for (const Field f : fields) {
          Job job{seed, tier, f, {}, flat.truth, static_cast<int>(std::lround(kPageScale * flat.dpi))};
          const fs::path dir = work / std::to_string(n++);
          fs::create_directories(dir);
          job.photo = dir / "photo.jpg";
          const Bitmap photo = quarvel::eval::MakePhoto(
              scene.view(), quarvel::eval::MakeField(f, seed, scene.width(), scene.height()), f, seed);
          if (!quarvel::files::WriteWhole(job.photo, quarvel::EncodeJpeg(photo.view(), 95))) {
            std::fprintf(stderr, "ocr_eval: cannot write %s\n", job.photo.c_str());
            return 1;
          }
          pool.Submit(std::move(job));
        }
      }
    }
    results = pool.Finish();
    error = pool.error();
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!error.empty()) {
    std::fprintf(stderr, "ocr_eval: the recognizer is not ready: %s\n", error.c_str());
    return 1;
  }
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) {
    return std::tuple(-a.job.tier.number, a.job.seed, a.job.field) <
           std::tuple(-b.job.tier.number, b.job.seed, b.job.field);
  });
  std::printf("%zu photos: %d seeds from %d, %s, page at %.2f of its size in a 3:4 photo 1.2 page widths wide\n",
              results.size(), o.seeds, o.first, o.highlight ? "a highlighter band" : "no highlighter", kPageScale);
  std::printf("(a) ours on the saved page at its quality DPI; (b) tesseract -l eng --dpi D %s on the saved page;\n",
              o.settings.tesseract_same.c_str());
  std::printf("(c) tesseract -l eng --dpi P on the photo (P: the page's resolution in the photo)\n");
  for (const Result& r : results) {
    std::printf("%-26s CER %s %s %s  WER %s %s %s%s\n", Stem(r.job).c_str(), Rate(r.errors[0].cer()).c_str(),
                Rate(r.errors[1].cer()).c_str(), Rate(r.errors[2].cer()).c_str(), Rate(r.errors[0].wer()).c_str(),
                Rate(r.errors[1].wer()).c_str(), Rate(r.errors[2].wer()).c_str(), r.found ? "" : "  no page found");
  }
  PrintTable(results, fields, o.tiers);
  std::printf("a>b, a>c: photos where (a)'s CER is above (b)'s, above (c)'s\n");
  return 0;
}

int Pages(const Options& o) {
  fs::create_directories(o.out);
  const Tier& tier = kTiers[0];
  for (int i = 0; i < o.count; ++i) {
    const auto seed = static_cast<unsigned>(o.first + i);
    const quarvel::eval::FlatPage flat = quarvel::eval::MakeFlatPage(seed, tier.width, tier.height, o.highlight);
    char name[32];
    std::snprintf(name, sizeof name, "page%02d.jpg", i + 1);
    if (!quarvel::files::WriteWhole(o.out / name, quarvel::EncodeJpeg(flat.page.view(), 92)) ||
        !quarvel::files::WriteWhole(o.out / (fs::path(name).stem().string() + ".txt"), flat.truth)) {
      std::fprintf(stderr, "ocr_eval: cannot write into %s\n", o.out.c_str());
      return 1;
    }
  }
  return 0;
}

// One document through RecogniseDocument; 0 when it got its text layer.
int Document(int argc, char** argv) {
  quarvel::Storage storage;
  std::string id, language{quarvel::ocr::kDefaultLanguage};
  int threads = 8;
  bool progress = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--private-dir" && value) {
      storage.private_dir = argv[++i];
    } else if (a == "--documents-dir" && value) {
      storage.documents_dir = argv[++i];
    } else if (a == "--language" && value) {
      language = argv[++i];
    } else if (a == "--threads" && value) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--progress") {
      progress = true;
    } else if (!a.starts_with("--") && id.empty()) {
      id = a;
    } else {
      id.clear();
      break;
    }
  }
  if (id.empty() || storage.private_dir.empty() || storage.documents_dir.empty() || threads < 1) {
    std::fprintf(stderr,
                 "usage: ocr_eval document --private-dir DIR --documents-dir DIR [--threads N] [--language L]\n"
                 "                         [--progress] ID\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  quarvel::ocr::PageProgress on_page;
  if (progress)
    on_page = [&](int done, int total) {
      std::fprintf(stderr, "%6.3f s  page %d of %d done\n", seconds(), done, total);
    };
  const auto r = quarvel::ocr::RecogniseDocument(storage, id, language, threads, on_page);
  if (progress) std::fprintf(stderr, "%6.3f s  document done\n", seconds());
  if (!r.ok) {
    std::fprintf(stderr, "ocr_eval document %s: %s\n", id.c_str(), r.skipped ? "skipped" : r.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "document") return Document(argc - 2, argv + 2);
  const bool pages = mode == "pages";
  const int skip = pages || mode == "generated" ? 2 : 1;
  auto options = Parse(argc - skip, argv + skip, pages);
  if (!options) {
    std::fprintf(stderr,
                 "usage: ocr_eval [generated] [--seeds N] [--first S] [--tier 2|3] [--field NAME] [--jobs N]\n"
                 "                [--cli PATH] [--save DIR] [--no-highlight]\n"
                 "       ocr_eval pages --out DIR [--count N] [--first S] [--no-highlight]\n"
                 "fields: gradient vignette hard-shadow soft-shadow crumple combined\n");
    return 2;
  }
  // The pages' fonts need a GUI application; no window is shown.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return pages ? Pages(*options) : Generated(*options);
}
