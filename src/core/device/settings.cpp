/*
 * Turns choices on the settings screen into font sizes, with nullopt telling the caller to change
 * nothing, and puts together the text for sharing.
 */
#include "device/settings.hpp"

namespace quarvel::device {

std::string ShareText(std::string_view web_address) { return std::string(kShareLead) + std::string(web_address) + " "; }

std::optional<int> PreviewSize(std::optional<int> v) {
  if (v && *v > 9) return v;
  return std::nullopt;
}

std::optional<int> SaveSize(int index, int v) {
  if (index > 0 && v > 9) return v;
  return std::nullopt;
}

std::optional<int> UndoSize(int start) {
  if (start > 10) return start;
  return std::nullopt;
}

}  // namespace quarvel::device
