#pragma once
// The files the text recognition keeps in the private storage, beside the tables and never
// in them. All of them are derived: deleting them loses nothing a user saved, only work
// that is then done again.
//   "Recognition.dat"   the settings: recognise text or not, and in which language
//   "TextState.dat"     which documents' PDFs have their text, and for which PDF
//   "Text/<File_ID>.txt" a document's recognised text, its pages separated by a form feed
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage.hpp"

namespace quarvel::ocr {

inline constexpr std::string_view kRecognitionSettingsFile = "Recognition.dat";
inline constexpr std::string_view kTextStateFile = "TextState.dat";
inline constexpr std::string_view kTextFolder = "Text";

struct RecognitionSettings {
  bool enabled = true;  // "Recognise text"
  std::string language = "eng";
  friend bool operator==(const RecognitionSettings&, const RecognitionSettings&) = default;
};
// The stored settings; the defaults when the file is missing or unreadable.
RecognitionSettings LoadRecognitionSettings(const Storage& storage);
bool SaveRecognitionSettings(const Storage& storage, const RecognitionSettings& settings);

// A document's recognised text ("" when it has none yet); pages are separated by "\f". Only
// an id that names the document's files (IsDocumentId) names a text; documents with any
// other id get none.
std::filesystem::path DocumentTextFile(const Storage& storage, std::string_view File_ID);
std::optional<std::string> ReadDocumentText(const Storage& storage, std::string_view File_ID);
bool WriteDocumentText(const Storage& storage, std::string_view File_ID, std::string_view text);
bool RemoveDocumentText(const Storage& storage, std::string_view File_ID);

// What a PDF file is, as far as telling whether it changed: its size, modification time and
// inode. A rewrite (temporary file and rename) always gives a new inode.
struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

// One document's entry in "TextState.dat": the PDF it was done for, and how it ended.
struct TextStateEntry {
  FileStamp pdf;
  bool failed = false;   // recognition or the rewrite failed; tried again when the PDF changes
  std::string language;  // what it was recognised in
  int pages = 0;
  friend bool operator==(const TextStateEntry&, const TextStateEntry&) = default;
};
using TextState = std::map<std::string, TextStateEntry, std::less<>>;  // by File_ID
TextState LoadTextState(const Storage& storage);
bool SaveTextState(const Storage& storage, const TextState& state);

// The path of a document's PDF in the documents area.
std::filesystem::path DocumentPdf(const Storage& storage, std::string_view File_ID);

}  // namespace quarvel::ocr
