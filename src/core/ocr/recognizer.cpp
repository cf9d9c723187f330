#include "ocr/recognizer.hpp"

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "codec/image_probe.hpp"
#include "codec/jpeg.hpp"

namespace tesseract {
// The engine's message printer (exported by the library, not in its public headers).
TESS_API void tprintf(const char* format, ...);
}  // namespace tesseract

namespace quarvel::ocr {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDebianTessdata = "/usr/share/tesseract-ocr/5/tessdata";
constexpr std::string_view kDataSuffix = ".traineddata";
constexpr std::string_view kOrientationData = "osd";
// A JPEG is decoded whole: the largest page the recognizer takes (tier-3 pages are 8.7 MP).
constexpr std::int64_t kMaxJpegPixels = 50'000'000;
// The resolutions taken. The engine itself believes 70 to 2400 DPI and estimates a page's
// resolution from its text below that.
constexpr int kMinDpi = 1, kMaxDpi = 2400;

// The engine parallelises a few loops with OpenMP, several threads per call: on a pool of
// recognizers that oversubscribes the cores and makes every page slower. While an
// EngineOnThisThread lives, the parallel regions its thread starts run on that thread alone;
// the thread's OpenMP settings are put back afterwards. They are reached in the OpenMP
// runtime the engine was linked with (whichever it is, if any), so that they are the ones
// its loops read.
class EngineOnThisThread {
 public:
  EngineOnThisThread() {
    const Runtime& omp = Runtime::Get();
    if (!omp.ok()) return;
    threads_ = omp.get_max_threads();
    levels_ = omp.get_max_active_levels();
    omp.set_num_threads(1);
    // No active region at all: also where a loop asks for a number of threads of its own.
    omp.set_max_active_levels(0);
  }
  ~EngineOnThisThread() {
    const Runtime& omp = Runtime::Get();
    if (!omp.ok()) return;
    omp.set_num_threads(threads_);
    omp.set_max_active_levels(levels_);
  }
  EngineOnThisThread(const EngineOnThisThread&) = delete;
  EngineOnThisThread& operator=(const EngineOnThisThread&) = delete;

 private:
  struct Runtime {
    int (*get_max_threads)() = nullptr;
    int (*get_max_active_levels)() = nullptr;
    void (*set_num_threads)(int) = nullptr;
    void (*set_max_active_levels)(int) = nullptr;
    bool ok() const { return get_max_threads && get_max_active_levels && set_num_threads && set_max_active_levels; }

    static const Runtime& Get() {
      static const Runtime runtime = [] {
        Runtime r;
        for (const char* name : {"libgomp.so.1", "libomp.so.5", "libomp.so"}) {
          // Only a runtime already loaded (for the engine); the handle stays open with it.
          void* lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
          if (lib == nullptr) continue;
          r.get_max_threads = reinterpret_cast<int (*)()>(dlsym(lib, "omp_get_max_threads"));
          r.get_max_active_levels = reinterpret_cast<int (*)()>(dlsym(lib, "omp_get_max_active_levels"));
          r.set_num_threads = reinterpret_cast<void (*)(int)>(dlsym(lib, "omp_set_num_threads"));
          r.set_max_active_levels = reinterpret_cast<void (*)(int)>(dlsym(lib, "omp_set_max_active_levels"));
          break;
        }
        return r;
      }();
      return runtime;
    }
  };
  int threads_ = 1, levels_ = 1;
};

// The engine's own messages (warnings about a page's resolution, about weak orientation
// detection, ...) go to its debug file, which is global to the process: it is sent nowhere
// once, before any engine starts. The printer opens that file at its first message, unguarded:
// an empty message opens it here, under the once flag, rather than in two engines at once.
void SilenceEngineMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    tesseract::TessBaseAPI api;
    api.SetVariable("debug_file", "/dev/null");
    tesseract::tprintf("%s", "");
  });
}

bool IsDataName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::vector<std::string> SplitLanguages(std::string_view language) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= language.size()) {
    const std::size_t plus = std::min(language.find('+', start), language.size());
    out.emplace_back(language.substr(start, plus - start));
    start = plus + 1;
  }
  return out;
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

struct PixDeleter {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The page as a 32-bit RGB Pix (Leptonica's word order is R, G, B, spare from the top byte
// down), transparent parts over white paper. In colour rather than grey: the engine then
// thresholds the colour channels itself, as it does with a colour JPEG it reads, and gives
// the same words as its own command. A grey page was 15 % faster on black print but read
// coloured photographs differently.
PixPtr ToPix(ConstBitmapView page, int dpi) {
  PixPtr pix(pixCreate(page.width(), page.height(), 32));
  if (!pix) return pix;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < page.height(); ++y) {
    const Pixel* in = page.row(y);
    l_uint32* out = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int x = 0; x < page.width(); ++x) {
      const Pixel p = in[x];
      const unsigned a = AlphaOf(p);
      if (a == 255) {
        out[x] = (p << 8) | 0xFFu;
      } else {
        const auto over_white = [a](unsigned c) { return (c * a + 255 * (255 - a) + 127) / 255; };
        out[x] = (over_white(RedOf(p)) << 24) | (over_white(GreenOf(p)) << 16) | (over_white(BlueOf(p)) << 8) | 0xFFu;
      }
    }
  }
  pixSetResolution(pix.get(), dpi, dpi);
  return pix;
}

// The direction the text of a block reads, as PageText::angle has it.
int AngleOf(tesseract::Orientation orientation) {
  switch (orientation) {
    case tesseract::ORIENTATION_PAGE_LEFT: return 90;  // the page's top points left: the lines read upwards
    case tesseract::ORIENTATION_PAGE_DOWN: return 180;
    case tesseract::ORIENTATION_PAGE_RIGHT: return 270;
    default: return 0;
  }
}

std::string TrimmedText(const char* text) {
  std::string s = text != nullptr ? text : "";
  const auto space = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  std::size_t b = 0, e = s.size();
  while (b < e && space(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && space(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The direction a line reads in, from its baseline, which runs from where the line begins
// to where it ends: the block's orientation says less where the engine took a single turned
// line for vertical writing (upright, read top to bottom). `otherwise` for a baseline of
// no length.
int ReadingAngle(const std::array<int, 4>& baseline, int otherwise) {
  const int dx = baseline[2] - baseline[0], dy = baseline[3] - baseline[1];
  if (dx == 0 && dy == 0) return otherwise;
  if (std::abs(dx) >= std::abs(dy)) return dx > 0 ? 0 : 180;
  return dy < 0 ? 90 : 270;
}

TextBox Union(const TextBox& a, const TextBox& b) {
  if (a.empty()) return b;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Reads the engine's result in reading order: blocks, their paragraphs, their lines, their
// words. Empty words are dropped, and so are lines and paragraphs left without words. The
// text has an empty line after each paragraph but the last, as the engine's own text has.
void ReadResult(tesseract::ResultIterator& it, PageText& out) {
  using tesseract::RIL_PARA;
  using tesseract::RIL_TEXTLINE;
  using tesseract::RIL_WORD;
  // The words of each angle, to give the page the angle most of its words read in.
  std::array<int, 4> words_at{};
  int line_angle = 0;
  bool new_paragraph = false;
  std::array<int, 4> baseline_ends{};  // x1, y1, x2, y2 of the current line
  bool have_baseline = false;
  std::vector<std::pair<std::size_t, int>> without_baseline;  // lines and their angles
  TextLine* line = nullptr;
  if (it.Empty(RIL_WORD)) return;
  do {
    if (it.IsAtBeginningOf(RIL_PARA)) new_paragraph = true;
    if (it.IsAtBeginningOf(RIL_TEXTLINE)) {
      line = nullptr;
      tesseract::Orientation orientation{};
      tesseract::WritingDirection direction{};
      tesseract::TextlineOrder order{};
      float deskew = 0;
      it.Orientation(&orientation, &direction, &order, &deskew);
      have_baseline =
          it.Baseline(RIL_TEXTLINE, &baseline_ends[0], &baseline_ends[1], &baseline_ends[2], &baseline_ends[3]);
      line_angle = have_baseline ? ReadingAngle(baseline_ends, AngleOf(orientation)) : AngleOf(orientation);
    }
    std::unique_ptr<char[]> text(it.GetUTF8Text(RIL_WORD));
    std::string word = TrimmedText(text.get());
    int l = 0, t = 0, r = 0, b = 0;
    if (word.empty() || !it.BoundingBox(RIL_WORD, &l, &t, &r, &b)) continue;
    if (line == nullptr) {
      if (!out.lines.empty()) {
        out.text += '\n';
        if (new_paragraph) out.text += '\n';
      }
      new_paragraph = false;
      const bool across = line_angle == 90 || line_angle == 270;  // the baseline runs down the image
      const int baseline =
          across ? (baseline_ends[0] + baseline_ends[2] + 1) / 2 : (baseline_ends[1] + baseline_ends[3] + 1) / 2;
      out.lines.push_back({.box = {},
                           .baseline = baseline,
                           .first_word = static_cast<int>(out.words.size()),
                           .word_count = 0,
                           .angle = line_angle});
      line = &out.lines.back();
      if (!have_baseline) without_baseline.emplace_back(out.lines.size() - 1, line_angle);
    } else {
      out.text += ' ';
    }
    // Inside the image (the engine pads a little in places).
    const TextBox box{std::clamp(l, 0, out.width), std::clamp(t, 0, out.height), std::clamp(r, 0, out.width),
                      std::clamp(b, 0, out.height)};
    out.text += word;
    out.words.push_back({std::move(word), box, std::clamp(it.Confidence(RIL_WORD), 0.0f, 100.0f)});
    line->box = Union(line->box, box);
    ++line->word_count;
    ++words_at[static_cast<std::size_t>(line_angle / 90)];
  } while (it.Next(RIL_WORD));
  if (!out.lines.empty()) out.text += '\n';
  // Where the engine gave no baseline, the line's edge its letters stand on.
  for (const auto& [index, angle] : without_baseline) {
    TextLine& l = out.lines[index];
    l.baseline = angle == 90 ? l.box.right : angle == 180 ? l.box.top : angle == 270 ? l.box.left : l.box.bottom;
  }
  out.angle = static_cast<int>(std::max_element(words_at.begin(), words_at.end()) - words_at.begin()) * 90;
}

}  // namespace

fs::path DefaultTessdataDir(const EnvLookup& env) {
  if (env) {
    if (const std::optional<std::string> prefix = env("TESSDATA_PREFIX"); prefix && !prefix->empty()) {
      return fs::path(*prefix);
    }
  }
  return fs::path(std::string(kDebianTessdata));
}

std::vector<std::string> InstalledLanguages(const fs::path& tessdata) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(tessdata, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != kDataSuffix || !IsRegularFile(p)) continue;
    const std::string name = p.stem().string();
    if (name != kOrientationData && IsDataName(name)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Recognizer::Impl {
  RecognizerOptions options;
  std::string error;
  tesseract::TessBaseAPI api;
  bool orientation = false;  // detect_orientation, and the orientation data is there

  std::optional<PageText> Fail(std::string why, std::string* out) {
    if (out != nullptr) *out = std::move(why);
    return std::nullopt;
  }
};

Recognizer::Recognizer(RecognizerOptions options) : impl_(new Impl) {
  Impl& d = *impl_;
  d.options = std::move(options);
  if (d.options.tessdata.empty()) d.options.tessdata = DefaultTessdataDir();
  const fs::path& dir = d.options.tessdata;
  const std::string& language = d.options.language;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    d.error = "No recognition data: the folder " + dir.string() + " does not exist";
    return;
  }
  for (const std::string& lang : SplitLanguages(language)) {
    if (!IsDataName(lang) || lang == kOrientationData) {
      d.error = "'" + language + "' is not a recognition language";
      return;
    }
    if (!IsRegularFile(dir / (lang + std::string(kDataSuffix)))) {
      d.error = "No recognition data for language '" + lang + "' in " + dir.string();
      return;
    }
  }
  SilenceEngineMessages();
  const EngineOnThisThread one_thread;
  // The engine wants the folder with a trailing separator.
  const std::string datapath = (dir / "").string();
  const std::string cannot_load =
      "The recognition data for '" + language + "' in " + dir.string() + " cannot be loaded";
  try {
    if (d.api.Init(datapath.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      d.error = cannot_load;
      return;
    }
  } catch (const std::exception& e) {
    d.error = cannot_load + ": " + e.what();
    return;
  }
  d.orientation =
      d.options.detect_orientation && IsRegularFile(dir / (std::string(kOrientationData) + std::string(kDataSuffix)));
  // Layout analysis finds the page's orientation on the way when asked to (with the
  // orientation data, loaded below), and each block is recognised upright, its boxes given
  // in the image's own pixels.
  d.api.SetPageSegMode(d.orientation ? tesseract::PSM_AUTO_OSD : tesseract::PSM_AUTO);
  if (PixPtr blank(d.orientation ? pixCreate(64, 64, 8) : nullptr); blank) {
    // The engine loads the orientation data at its first layout analysis: a small blank page
    // has it loaded now, with the language, rather than in the first page's time.
    pixSetAll(blank.get());  // white
    try {
      d.api.SetImage(blank.get());
      d.api.SetSourceResolution(300);
      delete d.api.AnalyseLayout();
    } catch (const std::exception&) {
      // Then it is loaded with the first page.
    }
    d.api.Clear();
  }
}

Recognizer::~Recognizer() { delete impl_; }

const std::string& Recognizer::error() const { return impl_->error; }

std::optional<PageText> Recognizer::Recognize(ConstBitmapView page, int dpi, std::string* why) {
  Impl& d = *impl_;
  if (!d.error.empty()) return d.Fail(d.error, why);
  if (page.empty()) return d.Fail("The page is empty", why);
  if (dpi < kMinDpi || dpi > kMaxDpi) return d.Fail("Cannot recognise a page at " + std::to_string(dpi) + " DPI", why);

  const EngineOnThisThread one_thread;
  PageText out;
  out.width = page.width();
  out.height = page.height();
  out.dpi = dpi;
  std::string failure;
  try {
    PixPtr pix = ToPix(page, dpi);
    if (!pix) return d.Fail("Not enough memory to recognise the page", why);
    d.api.SetImage(pix.get());
    d.api.SetSourceResolution(dpi);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* flag, int) { return static_cast<const std::atomic<bool>*>(flag)->load(); };
    monitor.cancel_this = const_cast<std::atomic<bool>*>(d.options.cancel);
    if (d.api.Recognize(d.options.cancel ? &monitor : nullptr) != 0 || (d.options.cancel && d.options.cancel->load())) {
      failure = d.options.cancel && d.options.cancel->load() ? "cancelled" : "The page could not be recognised";
    } else if (std::unique_ptr<tesseract::ResultIterator> it(d.api.GetIterator()); it) {
      ReadResult(*it, out);
    }
  } catch (const std::exception& e) {
    failure = std::string("The page could not be recognised: ") + e.what();
  }
  d.api.Clear();
  if (!failure.empty()) return d.Fail(std::move(failure), why);
  return out;
}

std::optional<PageText> Recognizer::RecognizeJpeg(std::span<const std::byte> jpeg, int dpi, std::string* why) {
  Impl& d = *impl_;
  if (!d.error.empty()) return d.Fail(d.error, why);
  const std::optional<ImageHeader> header = ProbeImage(jpeg);
  if (!header || header->format != ImageFormat::Jpeg) return d.Fail("The page image is not a JPEG", why);
  if (header->pixels() > kMaxJpegPixels) return d.Fail("The page image is too large to recognise", why);
  detail::JpegDecodeResult decoded = detail::DecodeJpeg(jpeg, kMaxJpegPixels);
  if (!decoded.error.empty()) return d.Fail("The page image cannot be decoded: " + decoded.error, why);
  return Recognize(decoded.bitmap, dpi, why);
}

}  // namespace quarvel::ocr
