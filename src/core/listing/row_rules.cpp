/*
 * Turns stored figures and codes into the numbers and texts of the library rows. Most functions
 * are pure; FoldersWithSizes() reads the store, sums the document sizes in one pass, then fills in
 * every folder, so the total is complete before any folder receives it.
 */
#include "listing/row_rules.hpp"

#include <cmath>
#include <unordered_map>

#include "store/record_text.hpp"

namespace quarvel::library {

int FolderShare(double used, double total) {
  // Written as !(total > 0) so that NaN is caught along with zero and negatives.
  if (!(total > 0) || !std::isfinite(total) || !std::isfinite(used)) return 0;
  return static_cast<int>(std::trunc(used / total * 100));
}

std::string_view TypeText(std::string_view t) {
  if (t == "Single") return "A4 Single Page";
  if (t == "Multi") return "A4 Multi Pages";
  if (t == "SinglePhoto") return "Photo";
  return {};
}

std::string_view QualityText(std::string_view q) {
  if (q == "300") return "300 DPI";
  if (q == "96") return "96 DPI";
  if (q == "72") return "72 DPI";
  return {};
}

std::string PagesText(std::string_view num_pages) { return "Pages :" + std::string(num_pages); }

int RowTitleFontSize(int global) { return global > 9 ? global + 6 : global; }
int RowSmallFontSize(int global) { return global > 9 ? global - 4 : global; }

int PercentDone(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  if (done > total) done = total;
  // Integer form of floor(done * 100 / total + 0.5); files beyond 2^56 bytes lose low bits.
  while (total > (std::uint64_t{1} << 56)) {
    // Halving both keeps their ratio, and the 2^56 limit keeps done * 200 + total within 64 bits.
    total >>= 1;
    done >>= 1;
  }
  // Adding half the divisor rounds halves up: 1 of 8 gives 208 / 16 = 13.
  return static_cast<int>((done * 200 + total) / (total * 2));
}

std::string UncompressingText(int percent) { return " Uncompressing  " + std::to_string(percent) + "%"; }

std::vector<FolderItem> FoldersWithSizes(RecordStore& store, double app_height) {
  std::vector<FolderItem> folders = store.Get_Folder_category();
  const std::string text = store.ReadDataFile(kDocumentTable);
  double total = 0;
  std::unordered_map<std::string_view, double> per_folder;
  if (records::HasTableLength(text)) {
    static constexpr std::string_view keys[] = {"File_Folder", "File_Size"};
    records::ForEachRow(text, [&](std::string_view row) {
      std::string_view v[2];
      records::getValStrings(keys, row, v);
      const double size = records::ParseNumber(v[1]);
      // As in GetDocsSize: a damaged size must not turn the sums into NaN.
      if (!std::isfinite(size)) return;
      total += size;
      per_folder[v[0]] += size;
    });
  }
  for (auto& f : folders) {
    f.AppHeight = app_height;
    f.TotalUsedSpace = total;
    // A folder with no counted documents has no entry and gets 0.
    auto it = per_folder.find(f.iddir);
    f.UsedSpace = it == per_folder.end() ? 0 : it->second;
  }
  return folders;
}

}  // namespace quarvel::library
