#pragma once
// The documents' PDFs: one page per JPEG, the JPEG's bytes embedded as they are
// (DCTDecode, DeviceRGB or DeviceGray by the JPEG's components), each page exactly the
// size of its image, the image filling it without margins.
//
// Page sizes, in points (1/72 inch):
//   - paper pages (the A4 canvases 595, 793 and 2480 pixels wide) are placed at their
//     canvas's resolution, 72, 96 and 300 DPI, so every paper page prints as A4;
//   - photo pages, and paper pages of any other width, keep their proportions and are
//     scaled to fit A4 in the document's orientation (landscape when wider than high).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Pipeline;  // qpdf
class QPDF;

namespace quarvel {

enum class PageFit { kPaper, kPhoto };

struct PdfPageSize {
  double width = 0, height = 0;  // points
};

inline constexpr double kA4WidthPt = 210.0 / 25.4 * 72.0;   // 595.28
inline constexpr double kA4HeightPt = 297.0 / 25.4 * 72.0;  // 841.89

// The resolution a paper canvas of this width is placed at: 72, 96 or 300, else 0.
int PaperDpi(int pixel_width);
// The page size of a w x h image (already rounded the way it is written).
PdfPageSize PageSizeFor(int width, int height, PageFit fit, bool landscape);

inline constexpr std::string_view kPdfCreator = "Quarvel";
inline constexpr std::string_view kPdfAuthor = "User";

class PdfDocument {
 public:
  // title: the name as typed (UTF-8); it becomes Title and Subject, Creator is "Quarvel"
  // and Author "User".
  PdfDocument(std::string_view title, bool landscape, PageFit fit);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Adds a page showing this JPEG. When the bytes cannot be embedded nothing is added and
  // the reason comes back.
  std::optional<std::string> AddPage(std::string jpeg);
  int page_count() const;

  // The complete file. Call once, after the last page. Throws std::exception when qpdf
  // cannot write it.
  std::string Finish();
  // The complete file written straight to `path` through a temporary file in its folder
  // that is renamed over it; false (and neither file left) when it cannot be written. Call
  // once, after the last page, instead of Finish.
  bool WriteFile(const std::filesystem::path& path);

 private:
  void Write(::Pipeline* out);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Appends to `pdf` a page showing this JPEG, made exactly as PdfDocument::AddPage makes its
// pages (fit and landscape as PdfDocument takes them); the JPEG's bytes become the image
// stream's data as they are. When the bytes cannot be embedded nothing is added and the
// reason comes back.
std::optional<std::string> AppendJpegPage(QPDF& pdf, std::string jpeg, PageFit fit, bool landscape);

// A PDF text string for the document information: printable ASCII as it is, anything
// else as UTF-16BE with a byte-order mark. Invalid UTF-8 is read with U+FFFD in its place.
std::string PdfTextString(std::string_view utf8);

}  // namespace quarvel
