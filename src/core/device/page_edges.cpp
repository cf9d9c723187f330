#include "device/page_edges.hpp"

#include "store/files.hpp"
#include "store/record_text.hpp"

namespace quarvel::device {

std::string DetectEdgesFileContent(bool on) { return on ? "<row><detect==1></row>" : "<row><detect==0></row>"; }

bool DetectEdgesFromText(std::string_view text) {
  const auto rows = records::FindRowsInLines(text);
  if (rows.empty()) return true;
  return records::this_getValString("detect", rows.front()) != "0";
}

bool ReadDetectPageEdges(const Storage& storage) {
  // A settings file is a few bytes; anything far larger is not ours and is not read.
  const auto text = files::ReadWhole(storage.PrivateFile(kDetectEdgesFile), 1 << 20);
  return !text || DetectEdgesFromText(*text);
}

bool WriteDetectPageEdges(const Storage& storage, bool on) {
  files::MakeDirs(storage.private_dir);
  return files::WriteWhole(storage.PrivateFile(kDetectEdgesFile), DetectEdgesFileContent(on));
}

}  // namespace quarvel::device
