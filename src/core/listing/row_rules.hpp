#pragma once
// The rules the library screens' rows and titles follow, apart from any toolkit: the
// share bar of a folder, the kind and resolution texts of a document, the page count,
// the fonts of a row by the global size, the decoding progress text, and the folder
// sizes of the folders screen.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_store.hpp"

namespace quarvel::library {

inline constexpr std::string_view kEmptySuffix = " - empty";
inline constexpr std::string_view kFileNotFound101 = " Error: File not found 101";
inline constexpr std::string_view kNoPreview = "No Preview";
inline constexpr std::string_view kNoPdfApplication = "No PDF application installed in your device";

// Share bar of a folder row: used / total × 100 cut toward zero; 0 when there is no total
// (or the figures are not finite).
int FolderShare(double used, double total);

// "A4 Single Page", "A4 Multi Pages", "Photo"; "" for any other kind.
std::string_view TypeText(std::string_view file_type);
// "300 DPI", "96 DPI", "72 DPI"; "" for any other class.
std::string_view QualityText(std::string_view file_quality);
// "Pages :" + the page count as stored.
std::string PagesText(std::string_view num_pages);

// Row fonts by the global font size: above 9 the title is 6 larger and the small labels 4
// smaller; otherwise both keep the global size.
int RowTitleFontSize(int global);
int RowSmallFontSize(int global);

// The decoder's progress: done / total × 100 to the nearest integer, halves upward; 0 for
// no total. The title then reads " Uncompressing  " + percent + "%".
int PercentDone(std::uint64_t done, std::uint64_t total);
std::string UncompressingText(int percent);

// A row's height: a fraction of the stage height once the stage is taller than 100 pixels,
// else the renderer's own height (0 here).
inline double RowHeight(double app_height, int parts) { return app_height > 100 ? app_height / parts : 0; }

// The folders screen's figures: every folder with TotalUsedSpace (all documents) and
// UsedSpace (its own), AppHeight the stage height. The document table is read once; the
// sums are those of GetDocsSize over all documents and per folder.
std::vector<FolderItem> FoldersWithSizes(RecordStore& store, double app_height);

}  // namespace quarvel::library
