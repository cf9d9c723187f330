#pragma once
// Exporting a saved document: its PDF written anew with other page sizes, smaller images or
// a password, or every page as an image file, into a place the user chose. The document's
// own files are only read.
//
// PDF: the document's own pages, in order, each with its contents and resources (the
// recognised-text layer too, so the export stays searchable) and its /Rotate.
//   - images: "original" keeps each page's JPEG as it is stored (its very bytes); a JPEG
//     quality re-encodes every page's image at that quality (decoded and encoded with the
//     project's codecs, the pages in parallel; the images do not depend on the thread
//     count);
//   - page size: kScanned keeps each page's own size; kA4 and kLetter put each page's
//     picture, fitted (as large as fits, proportions kept) and centred, on a page of that
//     size, portrait or landscape as the image looks once the page's /Rotate has turned it;
//     the text layer is moved and scaled with it, so its words stay on the image's words;
//   - a password encrypts the file with AES-256 (the newest standard security handler, R6),
//     the same password opening it and granting every permission. The password is used for
//     the encryption alone: it is never stored, logged or put into a message.
//   - written through a temporary file in the target's folder renamed into place.
// Images: one file per page, "<name> 1.jpg", "<name> 2.jpg", ... (".png" for PNG), page
// numbers from 1 without leading zeros; <name> is the document's name with the characters
// a file name cannot hold ('/', control characters) replaced by '_' (leading dots removed;
// "Document" when nothing is left).
//   - JPEG: "original" writes each page's JPEG as it is stored (its very bytes, /Rotate not
//     applied: the page's turn is lost); a quality re-encodes the image turned by the page's
//     /Rotate (upright as the page shows it);
//   - PNG: each page decoded and turned by its /Rotate, written lossless (RGB or grey as
//     the JPEG holds it); a quality makes no sense for it and is refused.
//   - page sizes other than kScanned and passwords apply to a PDF only and are refused here.
//
// Where it goes (target):
//   - an existing folder: the files are made inside it, named after the document
//     ("<name>.pdf", or the image names above). Nothing is ever overwritten: when a name is
//     taken, " (2)", " (3)", ... is added to <name> (for images: the first <name> with which
//     no page's file exists, so all pages of one export share it);
//   - for a PDF, also a file path whose folder exists (any name; ".pdf" is not added): refused
//     when that file exists already.
//   - for images, a path that does not exist but whose parent folder does: that folder is
//     made and the files are put in it.
// A failure leaves nothing behind: the files of an image export written before the failure
// are removed again (so is a folder made for them).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage.hpp"

namespace quarvel {

enum class ExportFormat { kPdf, kJpg, kPng };
enum class ExportPageSize { kScanned, kA4, kLetter };

inline constexpr double kLetterWidthPt = 612.0;   // 8.5 inch
inline constexpr double kLetterHeightPt = 792.0;  // 11 inch

struct ExportOptions {
  ExportFormat format = ExportFormat::kPdf;
  ExportPageSize page_size = ExportPageSize::kScanned;
  // Empty: the pages' JPEGs as they are ("original" size). 1..100: re-encoded at this quality.
  std::optional<int> jpeg_quality;
  // Empty: no encryption. PDF only.
  std::string password;
  // Threads for re-encoding and decoding: 0 every core, 1 the calling thread only.
  int threads = 0;
};

// Names for the options as the CLI and the app's settings spell them ("pdf", "jpg", "png";
// "scanned", "a4", "letter"); nullopt for anything else.
std::optional<ExportFormat> ParseExportFormat(std::string_view text);
std::optional<ExportPageSize> ParseExportPageSize(std::string_view text);
std::string_view ExportFormatName(ExportFormat format);
std::string_view ExportPageSizeName(ExportPageSize size);

// Why these options cannot be used together (a quality outside 1..100, a page size or a
// password for images, a quality for PNG); nullopt when they can.
std::optional<std::string> CheckExportOptions(const ExportOptions& options);

// The expected size of what ExportDocument would write, to be shown before exporting.
//   - original JPEGs (PDF or JPG): exact (for a PDF the file is written to a counter, the
//     images streamed from the document's PDF); with a password, within 1 % (the
//     encryption's overhead is estimated);
//   - a quality: up to three pages (first, middle, last) are re-encoded at that quality and
//     the ratio of their new to their old lengths is applied to every page. Within some
//     10 % for documents whose pages look alike (exact for image files when the document
//     has at most three pages); it takes the time of three re-encodings in
//     parallel (some 0.13 s for 300 DPI A4 pages);
//   - PNG: the same with up to three pages decoded and written as PNG (slower: some tenths
//     of a second a page at 300 DPI).
struct ExportEstimate {
  bool ok = false;
  std::string message;  // why not, when ok is false
  std::int64_t bytes = 0;
  bool exact = false;  // true when bytes is the very size
};
ExportEstimate EstimateExportSize(const Storage& storage, std::string_view id, const ExportOptions& options);

struct ExportResult {
  bool ok = false;
  std::string message;                       // what was written, or why nothing was
  std::vector<std::filesystem::path> files;  // the files written, in page order (one for a PDF)
};

// Exports the document `id` as described above. Refused with a message, nothing written:
// an unknown id, a PDF that is not one of ours (each page showing one JPEG), bad options
// (CheckExportOptions), a target that is not there or cannot be written, an existing file
// named as the target.
ExportResult ExportDocument(const Storage& storage, std::string_view id, const ExportOptions& options,
                            const std::filesystem::path& target);

}  // namespace quarvel
