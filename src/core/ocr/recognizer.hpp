#pragma once
// Text recognition of one page with the OCR engine (Tesseract 5 through its C++ API).
//
// The page's orientation is found in its layout analysis (orientation and script detection
// with the engine's "osd" data) and each block is recognised upright; the boxes are given in
// the image's own pixels (page_text.hpp). A page with too little text to tell, or without the
// orientation data, is read as given. The words and the text are those of the engine's own
// command with the same settings (language, resolution, page segmentation with orientation).
// A Recognizer loads its language and orientation data once and is then reused page after
// page. One Recognizer serves one thread at a time; run several for several threads. Each
// recognition runs on the calling thread only (the engine's own threads are kept to one).
#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/page_text.hpp"
#include "raster/bitmap.hpp"
#include "store/storage.hpp"

namespace quarvel::ocr {

inline constexpr std::string_view kDefaultLanguage = "eng";

// Where the engine's language data lies: $TESSDATA_PREFIX when set, else the folder the
// Debian packages install (/usr/share/tesseract-ocr/5/tessdata).
std::filesystem::path DefaultTessdataDir(const EnvLookup& env = ProcessEnvironment());

// The recognition languages whose data is installed there ("eng", "deu", ...; never the
// orientation data "osd"), sorted.
std::vector<std::string> InstalledLanguages(const std::filesystem::path& tessdata);

struct RecognizerOptions {
  std::string language{kDefaultLanguage};  // one language, or several joined by "+"
  std::filesystem::path tessdata{};        // empty: DefaultTessdataDir()
  bool detect_orientation = true;          // find the page's quarter turn first
  // When set and it turns true, a recognition under way stops at its next word and answers
  // nullopt ("cancelled"): a queue that is stopped does not wait for a whole page.
  const std::atomic<bool>* cancel = nullptr;
};

class Recognizer {
 public:
  explicit Recognizer(RecognizerOptions options = {});
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // Empty when the engine is ready; else why it is not (no data for the language, ...),
  // and every Recognize answers nullopt with that reason.
  const std::string& error() const;

  // Recognises the page at `dpi` pixels per inch (what the engine is told; the canvases are
  // 72, 96 and 300 DPI). Transparent pixels count as white paper. nullopt, with why, on
  // failure; a page without text gives a PageText with no words.
  std::optional<PageText> Recognize(ConstBitmapView page, int dpi, std::string* why = nullptr);
  // The same for a JPEG's bytes (a PDF page's image).
  std::optional<PageText> RecognizeJpeg(std::span<const std::byte> jpeg, int dpi, std::string* why = nullptr);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quarvel::ocr
