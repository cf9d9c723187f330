// Measures how well the magic filters even out shadows and uneven light.
//
//   clean_eval [generated] [--seeds N] [--first S] [--field NAME] [--size WxH] [--save DIR]
//              [--threads N] [--ocr-jobs N] [--no-ocr] [--no-highlight]
//       makes flat pages with known text and marks, photographs each under every kind of
//       light (or only --field NAME), runs filters 1, 8 and 9 at v = 90 on each photo and
//       compares the results, drawn on white, with the flat page: the paper's grey spread,
//       mean and 1st percentile over paper pixels, the text's contrast, and tesseract's
//       character error rate (CER). One line per photo, then a summary per kind of light and
//       overall, with how many photos miss each of the goals
//         (a) paper spread after 8 at most a quarter of that after 1,
//         (b) text contrast after 8 no lower than after 1,
//         (c) CER after 8 no higher than after 1.
//       --no-highlight leaves out the highlighter band (tesseract tends to skip a line under a
//       strong yellow band, which weighs on the CER of a filter that keeps the band's colour).
//       --save DIR writes each flat page, its text and measuring masks, the photos and the three
//       results of each.
//   clean_eval files [--save DIR] [--threads N] PHOTO...
//       runs filters 1, 8 and 9 on real photos and writes each photo and its three results side
//       by side into DIR (default clean_eval_files), with the time each filter took.
#include <unistd.h>
#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clean_eval_scene.hpp"
#include "photo_file.hpp"
#include "raster/cv_view.hpp"
#include "raster/magic_filter.hpp"
#include "raster/parallel.hpp"
#include "text_error.hpp"

namespace {

namespace fs = std::filesystem;
using quarvel::Bitmap;
using quarvel::ConstBitmapView;
using quarvel::Pixel;
using quarvel::eval::Field;
using quarvel::eval::FlatPage;

constexpr int kStrength = 90;
constexpr std::array kFilters = {1, 8, 9};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------------------------
// Filters

// The page after the filter at v = 90, drawn on the canvas's white, and how long it took.
struct Filtered {
  Bitmap picture;
  double ms = 0;
};

Bitmap OnWhite(ConstBitmapView v) {
  Bitmap out = Bitmap::ForOverwrite(v.width(), v.height());
  for (int y = 0; y < v.height(); ++y) {
    const Pixel* in = v.row(y);
    Pixel* o = out.row(y);
    for (int x = 0; x < v.width(); ++x) {
      const unsigned a = quarvel::AlphaOf(in[x]);
      const auto mix = [a](unsigned c) { return (a * c + (255 - a) * 255 + 127) / 255; };
      o[x] = quarvel::MakePixel(255, mix(quarvel::RedOf(in[x])), mix(quarvel::GreenOf(in[x])),
                                mix(quarvel::BlueOf(in[x])));
    }
  }
  return out;
}

Filtered RunFilter(const Bitmap& photo, int filter) {
  Bitmap page = photo.Clone();
  const auto t0 = std::chrono::steady_clock::now();
  quarvel::HDRWorking(page.view(), photo.view(), filter, kStrength);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return {OnWhite(page.view()), ms};
}

// ---------------------------------------------------------------------------------------------
// Grey-level figures

double Luma(Pixel p) { return 0.299 * quarvel::RedOf(p) + 0.587 * quarvel::GreenOf(p) + 0.114 * quarvel::BlueOf(p); }

struct Figures {
  double spread = kNaN, mean = kNaN, p1 = kNaN;  // paper's luma: deviation, mean, 1st percentile
  double contrast = kNaN;                        // paper mean minus text mean
  double cer = kNaN;                             // NaN until (unless) recognised
};

Figures Measure(ConstBitmapView picture, const FlatPage& flat) {
  double paper_sum = 0, paper_sq = 0, text_sum = 0;
  std::int64_t paper_n = 0, text_n = 0;
  std::array<std::int64_t, 256> histogram{};
  for (int y = 0; y < picture.height(); ++y) {
    const Pixel* row = picture.row(y);
    const uchar* paper = flat.paper.ptr<uchar>(y);
    const uchar* text = flat.text.ptr<uchar>(y);
    for (int x = 0; x < picture.width(); ++x) {
      const double l = Luma(row[x]);
      if (paper[x]) {
        paper_sum += l;
        paper_sq += l * l;
        ++paper_n;
        ++histogram[static_cast<size_t>(std::lround(l))];
      } else if (text[x]) {
        text_sum += l;
        ++text_n;
      }
    }
  }
  Figures f;
  if (paper_n == 0 || text_n == 0) return f;
  f.mean = paper_sum / paper_n;
  f.spread = std::sqrt(std::max(0.0, paper_sq / paper_n - f.mean * f.mean));
  f.contrast = f.mean - text_sum / text_n;
  std::int64_t seen = 0;
  for (size_t i = 0; i < histogram.size(); ++i) {
    seen += histogram[i];
    if (seen * 100 >= paper_n) {
      f.p1 = static_cast<double>(i);
      break;
    }
  }
  return f;
}

// ---------------------------------------------------------------------------------------------
// Character error rate with tesseract

using quarvel::eval::Normalised;

// Levenshtein distance over bytes, two rows.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

double CharacterErrorRate(const std::string& recognised, const std::string& truth) {
  const std::string t = Normalised(truth);
  return t.empty() ? kNaN : static_cast<double>(EditDistance(Normalised(recognised), t)) / t.size();
}

bool TesseractInstalled() { return std::system("command -v tesseract >/dev/null 2>&1") == 0; }

// The text tesseract reads on an image file; nullopt when it failed.
std::optional<std::string> Recognise(const fs::path& image, int dpi) {
  // One thread per tesseract: the pool runs several at once.
  const std::string cmd = "OMP_THREAD_LIMIT=1 tesseract '" + image.string() + "' stdout --psm 3 -l eng --dpi " +
                          std::to_string(dpi) + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return text;
}

// Runs tesseract on pictures in the background, a few at a time: Submit writes the picture as
// PNG into a temporary folder and queues it; the CER lands in *cer when it is done.
class OcrPool {
 public:
  OcrPool(int jobs, int dpi) : dpi_(dpi), dir_(fs::temp_directory_path() / ("clean_eval-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~OcrPool() {
    Finish();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Submit(ConstBitmapView picture, const std::string* truth, double* cer) {
    const fs::path file = dir_ / ("p" + std::to_string(next_id_++) + ".png");
    cv::Mat bgr;
    cv::cvtColor(quarvel::AsConstMat(picture), bgr, cv::COLOR_BGRA2BGR);
    cv::imwrite(file.string(), bgr, {cv::IMWRITE_PNG_COMPRESSION, 1});
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back({file, truth, cer});
    }
    wake_.notify_one();
  }

  // Waits for every queued picture.
  void Finish() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  int failures() const { return failures_; }

 private:
  struct Job {
    fs::path file;
    const std::string* truth;
    double* cer;
  };

  void Work() {
    for (;;) {
      std::optional<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      const auto text = Recognise(job->file, dpi_);
      *job->cer = text ? CharacterErrorRate(*text, *job->truth) : kNaN;
      if (!text) {
        ++failures_;
        std::fprintf(stderr, "tesseract failed on %s\n", job->file.c_str());
      }
      std::error_code ec;
      fs::remove(job->file, ec);
    }
  }

  int dpi_;
  fs::path dir_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool closed_ = false;
  int next_id_ = 0;
  std::atomic<int> failures_ = 0;
};

// ---------------------------------------------------------------------------------------------
// One photo's results

// Filters 1, 8, 9 in kFilters' order, plus the unfiltered photo for reference.
struct Row {
  unsigned seed = 0;
  Field field{};
  Figures photo;
  std::array<Figures, kFilters.size()> filter;
};

const Figures& F1(const Row& r) { return r.filter[0]; }
const Figures& F8(const Row& r) { return r.filter[1]; }

bool MissesSpread(const Row& r) { return !(4 * F8(r).spread <= F1(r).spread); }
bool MissesContrast(const Row& r) { return !(F8(r).contrast >= F1(r).contrast); }
bool MissesCer(const Row& r) { return !(F8(r).cer <= F1(r).cer); }

std::string Num(double v, const char* format) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// "a/b/c" of one figure for filters 1, 8, 9.
std::string Triple(const Row& r, double Figures::*figure, const char* format) {
  std::string s;
  for (size_t i = 0; i < kFilters.size(); ++i) s += (i ? "/" : "") + Num(r.filter[i].*figure, format);
  return s;
}

void PrintRow(const Row& r) {
  std::printf("seed %2u %-11s spread %s (x%s)  mean %s  p1 %s  contrast %s  CER %s (photo %s)\n", r.seed,
              std::string(quarvel::eval::FieldName(r.field)).c_str(), Triple(r, &Figures::spread, "%.2f").c_str(),
              Num(F1(r).spread / F8(r).spread, "%.1f").c_str(), Triple(r, &Figures::mean, "%.1f").c_str(),
              Triple(r, &Figures::p1, "%.0f").c_str(), Triple(r, &Figures::contrast, "%.1f").c_str(),
              Triple(r, &Figures::cer, "%.3f").c_str(), Num(r.photo.cer, "%.3f").c_str());
}

// Means of the figures over a set of photos (CER over those recognised).
struct Tally {
  struct Sums {
    double spread = 0, mean = 0, p1 = 0, contrast = 0, cer = 0;
    int n = 0, cer_n = 0;
    void Add(const Figures& f) {
      spread += f.spread;
      mean += f.mean;
      p1 += f.p1;
      contrast += f.contrast;
      ++n;
      if (!std::isnan(f.cer)) cer += f.cer, ++cer_n;
    }
  };
  Sums photo;
  std::array<Sums, kFilters.size()> filter;
  int n = 0, miss_a = 0, miss_b = 0, miss_c = 0;

  void Add(const Row& r) {
    photo.Add(r.photo);
    for (size_t i = 0; i < kFilters.size(); ++i) filter[i].Add(r.filter[i]);
    ++n;
    miss_a += MissesSpread(r);
    miss_b += MissesContrast(r);
    miss_c += MissesCer(r);
  }

  void Print(const std::string& title, bool ocr) const {
    if (n == 0) return;
    std::printf("%s (%d photos)\n               photo  filter 1  filter 8  filter 9\n", title.c_str(), n);
    const auto line = [&](const char* what, double Sums::*member, bool by_cer, const char* format) {
      const auto mean = [&](const Sums& s) {
        return by_cer ? (s.cer_n ? s.*member / s.cer_n : kNaN) : s.*member / s.n;
      };
      std::printf("  %-10s %7s  %8s  %8s  %8s\n", what, Num(mean(photo), format).c_str(),
                  Num(mean(filter[0]), format).c_str(), Num(mean(filter[1]), format).c_str(),
                  Num(mean(filter[2]), format).c_str());
    };
    line("spread", &Sums::spread, false, "%.2f");
    line("mean", &Sums::mean, false, "%.1f");
    line("p1", &Sums::p1, false, "%.1f");
    line("contrast", &Sums::contrast, false, "%.1f");
    if (ocr) line("CER", &Sums::cer, true, "%.4f");
    std::printf("  spread(1)/spread(8) %.2f; goals missed: (a) spread %d/%d, (b) contrast %d/%d",
                filter[0].spread / filter[1].spread, miss_a, n, miss_b, n);
    if (ocr) std::printf(", (c) CER %d/%d", miss_c, n);
    std::printf("\n");
  }
};

// ---------------------------------------------------------------------------------------------
// Modes

void SaveImage(const fs::path& file, ConstBitmapView picture, int jpeg_quality = 0) {
  cv::Mat bgr;
  cv::cvtColor(quarvel::AsConstMat(picture), bgr, cv::COLOR_BGRA2BGR);
  std::vector<int> params;
  if (jpeg_quality) params = {cv::IMWRITE_JPEG_QUALITY, jpeg_quality};
  if (!cv::imwrite(file.string(), bgr, params)) std::fprintf(stderr, "cannot write %s\n", file.c_str());
}

void SaveText(const fs::path& file, const std::string& text) {
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
  if (f) std::fclose(f);
}

struct Options {
  int seeds = 6, first = 0, width = 2480, height = 3508, threads = 0, ocr_jobs = 0;
  std::optional<Field> field;
  std::string save;
  bool ocr = true, highlight = true;
  std::vector<std::string> files;
};

// Parses the options of both modes; prints why and returns nullopt on a bad one.
std::optional<Options> ParseOptions(int argc, char** argv, bool files_mode) {
  Options o;
  const auto number = [&](int& i, int& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const long v = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || v < 0 || v > 1'000'000) return false;
    out = static_cast<int>(v);
    return true;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    bool ok = true;
    if (a == "--save" && i + 1 < argc) {
      o.save = argv[++i];
    } else if (a == "--threads") {
      ok = number(i, o.threads);
    } else if (files_mode) {
      if (a.starts_with("--")) ok = false;
      o.files.push_back(a);
    } else if (a == "--seeds") {
      ok = number(i, o.seeds);
    } else if (a == "--first") {
      ok = number(i, o.first);
    } else if (a == "--ocr-jobs") {
      ok = number(i, o.ocr_jobs);
    } else if (a == "--no-ocr") {
      o.ocr = false;
    } else if (a == "--no-highlight") {
      o.highlight = false;
    } else if (a == "--size" && i + 1 < argc) {
      ok = std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) == 2 && o.width >= 200 && o.height >= 200 &&
           o.width <= 20000 && o.height <= 20000;
    } else if (a == "--field" && i + 1 < argc) {
      const std::string name = argv[++i];
      for (const Field f : quarvel::eval::kFields) {
        if (quarvel::eval::FieldName(f) == name) o.field = f;
      }
      ok = o.field.has_value();
    } else {
      ok = false;
    }
    if (!ok) {
      const std::string value = i < argc && argv[i] != a ? std::string(" ") + argv[i] : "";
      std::fprintf(stderr, "clean_eval: bad option or value: %s%s\n", a.c_str(), value.c_str());
      return std::nullopt;
    }
  }
  if (o.seeds < 1) o.seeds = 1;
  return o;
}

int Generated(const Options& o) {
  if (o.ocr && !TesseractInstalled()) {
    std::fprintf(stderr,
                 "clean_eval: the tesseract command is not installed, so the character error rates cannot be "
                 "measured.\nInstall it (apt-get install tesseract-ocr tesseract-ocr-eng) or run with --no-ocr.\n");
    return 2;
  }
  if (!o.save.empty()) fs::create_directories(o.save);
  const int dpi = static_cast<int>(std::lround(300.0 * o.width / 2480));
  const int jobs =
      o.ocr_jobs > 0 ? o.ocr_jobs : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 8);
  std::optional<OcrPool> ocr;
  if (o.ocr) ocr.emplace(jobs, dpi);

  std::vector<Field> fields;
  for (const Field f : quarvel::eval::kFields) {
    if (!o.field || *o.field == f) fields.push_back(f);
  }
  // Stable addresses: the OCR pool writes into them while the work goes on.
  std::deque<FlatPage> pages;
  std::deque<Figures> flats;
  std::deque<Row> rows;
  for (int s = o.first; s < o.first + o.seeds; ++s) {
    const unsigned seed = static_cast<unsigned>(s);
    std::fprintf(stderr, "page %u\n", seed);
    FlatPage& flat = pages.emplace_back(quarvel::eval::MakeFlatPage(seed, o.width, o.height, o.highlight));
    Figures& flat_figures = flats.emplace_back(Measure(flat.page.view(), flat));
    if (ocr) ocr->Submit(flat.page.view(), &flat.truth, &flat_figures.cer);
    const std::string stem = "page" + std::to_string(seed);
    if (!o.save.empty()) {
      SaveImage(fs::path(o.save) / (stem + "_flat.png"), flat.page.view());
      SaveText(fs::path(o.save) / (stem + "_truth.txt"), flat.truth);
      // The measuring masks: paper pixels grey, text pixels white.
      cv::imwrite((fs::path(o.save) / (stem + "_masks.png")).string(), (flat.paper & 128) | flat.text);
    }

    for (const Field f : fields) {
      const std::string field_stem = stem + "_" + std::string(quarvel::eval::FieldName(f));
      const Bitmap photo =
          quarvel::eval::MakePhoto(flat.page.view(), quarvel::eval::MakeField(f, seed, o.width, o.height), f, seed);
      Row& row = rows.emplace_back();
      row.seed = seed;
      row.field = f;
      row.photo = Measure(photo.view(), flat);
      if (ocr) ocr->Submit(photo.view(), &flat.truth, &row.photo.cer);
      if (!o.save.empty()) SaveImage(fs::path(o.save) / (field_stem + "_photo.jpg"), photo.view(), 95);
      for (size_t i = 0; i < kFilters.size(); ++i) {
        const Filtered out = RunFilter(photo, kFilters[i]);
        row.filter[i] = Measure(out.picture.view(), flat);
        if (ocr) ocr->Submit(out.picture.view(), &flat.truth, &row.filter[i].cer);
        if (!o.save.empty()) {
          SaveImage(fs::path(o.save) / (field_stem + "_f" + std::to_string(kFilters[i]) + ".png"), out.picture.view());
        }
      }
    }
    // Flat pages' masks are big; only the truth is needed once the photos are measured.
    flat.page = Bitmap();
    flat.paper.release();
    flat.text.release();
  }
  if (ocr) {
    std::fprintf(stderr, "waiting for tesseract\n");
    ocr->Finish();
  }

  std::printf(
      "%d pages of %dx%d (%d DPI)%s, filters 1/8/9 at v = %d; spread, mean, p1: paper luma; contrast: paper "
      "mean - text mean\n",
      o.seeds, o.width, o.height, dpi, o.highlight ? "" : " without highlighter", kStrength);
  for (size_t p = 0; p < pages.size(); ++p) {
    const Figures& fl = flats[p];
    std::printf("seed %2d flat        spread %s  mean %s  p1 %s  contrast %s  CER %s\n", o.first + static_cast<int>(p),
                Num(fl.spread, "%.2f").c_str(), Num(fl.mean, "%.1f").c_str(), Num(fl.p1, "%.0f").c_str(),
                Num(fl.contrast, "%.1f").c_str(), Num(fl.cer, "%.3f").c_str());
    for (const Row& r : rows) {
      if (r.seed == static_cast<unsigned>(o.first + static_cast<int>(p))) PrintRow(r);
    }
  }
  std::printf("\n");
  Tally all;
  Tally::Sums flat_sums;
  for (const Figures& f : flats) flat_sums.Add(f);
  for (const Field f : fields) {
    Tally t;
    for (const Row& r : rows) {
      if (r.field == f) t.Add(r), all.Add(r);
    }
    t.Print(std::string(quarvel::eval::FieldName(f)), o.ocr);
  }
  all.Print("all kinds of light", o.ocr);
  std::printf("flat pages: spread %.2f, contrast %.1f", flat_sums.spread / flat_sums.n,
              flat_sums.contrast / flat_sums.n);
  if (o.ocr) std::printf(", CER %s", Num(flat_sums.cer_n ? flat_sums.cer / flat_sums.cer_n : kNaN, "%.4f").c_str());
  std::printf("\n");
  if (ocr && ocr->failures() > 0)
    std::printf("tesseract failed on %d pictures (left out of the CER)\n", ocr->failures());
  return 0;
}

int Files(const Options& o) {
  if (o.files.empty()) {
    std::fprintf(stderr, "clean_eval files: no photos given\n");
    return 2;
  }
  const fs::path dir = o.save.empty() ? fs::path("clean_eval_files") : fs::path(o.save);
  fs::create_directories(dir);
  int failed = 0;
  for (const std::string& file : o.files) {
    const Bitmap photo = quarvel::bench::LoadPhoto(file);
    if (photo.empty()) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      ++failed;
      continue;
    }
    std::vector<cv::Mat> panels{quarvel::AsConstMat(photo.view())};
    std::vector<Filtered> results;
    std::printf("%s %dx%d", file.c_str(), photo.width(), photo.height());
    for (const int filter : kFilters) {
      results.push_back(RunFilter(photo, filter));
      panels.push_back(quarvel::AsConstMat(results.back().picture.view()));
      std::printf("  filter %d %.0f ms", filter, results.back().ms);
    }
    cv::Mat side, bgr;
    cv::hconcat(panels, side);
    cv::cvtColor(side, bgr, cv::COLOR_BGRA2BGR);
    const fs::path out = dir / (fs::path(file).stem().string() + "_clean.jpg");
    if (!cv::imwrite(out.string(), bgr, {cv::IMWRITE_JPEG_QUALITY, 92})) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      ++failed;
    }
    std::printf("  -> %s\n", out.c_str());
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool files = mode == "files";
  const int skip = files || mode == "generated" ? 2 : 1;
  const auto options = ParseOptions(argc - skip, argv + skip, files);
  if (!options) {
    std::fprintf(stderr,
                 "usage: clean_eval [generated] [--seeds N] [--first S] [--field NAME] [--size WxH] [--save DIR]\n"
                 "                  [--threads N] [--ocr-jobs N] [--no-ocr] [--no-highlight]\n"
                 "       clean_eval files [--save DIR] [--threads N] PHOTO...\n"
                 "fields: gradient vignette hard-shadow soft-shadow crumple combined\n");
    return 2;
  }
  if (options->threads > 0) quarvel::SetRasterThreads(options->threads);
  if (files) return Files(*options);
  // The pages' fonts need a GUI application; no window is shown.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return Generated(*options);
}
