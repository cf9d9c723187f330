#pragma once
// The pages of a saved document: listing them, and changing their order, their turn, which
// of them stay and which new ones follow, in one rewrite of the document's PDF.
//
// A change runs under the library lock, in this order:
//   1. the new PDF is written whole to a temporary file beside the old one and renamed over
//      it (the old PDF stays until the new one is complete); the pages kept are copied as
//      they are (contents, resources, the recognised-text layer, their images' very bytes),
//      only the page tree and the pages' /Rotate change; new pages are made as a save makes
//      them;
//   2. the JPEG copy (ScannerJPG/<id>.jpg) becomes the new first page's image, turned by
//      that page's /Rotate (jpeg_turn.hpp: losslessly where the image's blocks allow);
//   3. the row's num_pages and File_Size follow (File_Size: the copy's length times the page
//      count, as a save computes it); the other fields stay;
//   4. both table backups are refreshed.
// The PDF is the document: the copy and the row are derived from it, and written after it.
// A process killed between the steps leaves the new PDF whole beside the old copy or row;
// RepairDocumentPages derives them again (`quarvel-cli pages ID` runs it before listing),
// and the next change derives them anyway.
//
// When the PDF cannot be written nothing changed; when a later step fails, the answer says
// so and the PDF holds the change.
// Refused, with a message and nothing changed: an unknown id, a PDF that is not one of ours
// (each page showing one JPEG), an empty result, a page index that is not there or is used
// twice, a turn that is not a quarter turn, a new page that is no JPEG.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/storage.hpp"

namespace quarvel {

// The outcome of a page operation; message says why when ok is false.
struct PagesResult {
  bool ok = false;
  std::string message;
};

// One page of a document as it is stored.
struct DocumentPage {
  std::string jpeg;                        // the embedded image's bytes, exactly as stored
  int width = 0, height = 0;               // the image's size in pixels
  double page_width = 0, page_height = 0;  // the page's size in points
  int rotate = 0;                          // the page's /Rotate: 0, 90, 180 or 270 clockwise
};

// The document's pages in order; nullopt (with why) for an unknown id or a PDF that is not
// one of ours. Reads only.
std::optional<std::vector<DocumentPage>> ListDocumentPages(const Storage& storage, std::string_view id,
                                                           std::string* why = nullptr);

// Page i (0-based) of the new sequence: an existing page (old_index, 0-based, each at most
// once) or, when old_index is empty, a new page showing `jpeg`. quarter_turns clockwise
// (negative: anticlockwise) are added to the page's /Rotate.
struct PageSource {
  std::optional<int> old_index;
  std::string jpeg;
  int quarter_turns = 0;

  static PageSource Existing(int index, int turns = 0) { return {index, {}, turns}; }
  static PageSource Added(std::string jpeg_bytes, int turns = 0) {
    return {std::nullopt, std::move(jpeg_bytes), turns};
  }
};

// The document's pages become `pages`, in one rewrite. An old page left out is deleted.
PagesResult EditDocumentPages(const Storage& storage, std::string_view id, std::vector<PageSource> pages);

// Convenience forms of EditDocumentPages; page numbers here are 0-based too.
// order: the old indices in their new order, a permutation of all pages.
PagesResult ReorderDocumentPages(const Storage& storage, std::string_view id, const std::vector<int>& order);
// Turns: (page index, degrees clockwise, a multiple of 90, negative for anticlockwise).
PagesResult RotateDocumentPages(const Storage& storage, std::string_view id,
                                const std::vector<std::pair<int, int>>& turns);
// Deletes these pages (never all of them).
PagesResult DeleteDocumentPages(const Storage& storage, std::string_view id, const std::vector<int>& indices);
// Appends pages showing these JPEGs after the last one.
PagesResult AppendDocumentPages(const Storage& storage, std::string_view id, std::vector<std::string> jpegs);

// Page `index`'s JPEG, byte-identical to the one embedded; nullopt with why.
std::optional<std::string> ExtractPageJpeg(const Storage& storage, std::string_view id, int index,
                                           std::string* why = nullptr);

// Derives the JPEG copy and the row's num_pages and File_Size from the PDF again where they
// differ, then refreshes the backups if anything changed (the end of a change that was
// killed midway). ok when they agree now; *changed tells whether anything was written.
PagesResult RepairDocumentPages(const Storage& storage, std::string_view id, bool* changed = nullptr);

}  // namespace quarvel
