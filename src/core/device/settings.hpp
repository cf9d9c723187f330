#pragma once
// The settings screen's font-size rules and its share text.
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::device {

inline constexpr std::string_view kShareSubject = "Quarvel";
inline constexpr std::string_view kShareTitle = "Share:";
inline constexpr std::string_view kShareLead = "Powerful Scanner and Document Management App to try! ";

// The recommendation text: the lead, the web address, one blank.
std::string ShareText(std::string_view web_address);

// myChangedHandler: the size to preview for the selected entry's valID (nullopt: no entry
// selected, or a size of 9 or less, so nothing changes).
std::optional<int> PreviewSize(std::optional<int> selected_val_id);
// cmd_save: the size to store and apply; never for the first entry (index 0), for no
// selection (index < 0) or for a size of 9 or less.
std::optional<int> SaveSize(int selected_index, int val_id);
// FontUndo: the size to go back to, only when the screen started above 10.
std::optional<int> UndoSize(int global_font_size_at_start);

}  // namespace quarvel::device
