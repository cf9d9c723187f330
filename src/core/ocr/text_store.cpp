/*
 * Keeps three things in the library's private storage: the recognition settings, one text file per
 * document, and a state table of rows saying which PDF was last processed and how it ended.
 * StampOf identifies a PDF by size, time and inode; the queue compares that stamp with the one
 * LoadTextState returns to decide whether a document is pending. Callers that change the state
 * load it, edit the map and save it whole, so they need a lock around those steps, as RecordState
 * has.
 */
#include "ocr/text_store.hpp"

#include <sys/stat.h>

#include <charconv>

#include "store/files.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"

namespace quarvel::ocr {

namespace {

constexpr std::uintmax_t kMaxStateBytes = 64u << 20;
constexpr std::uintmax_t kMaxTextBytes = 64u << 20;

template <class T>
std::optional<T> ParseInt(std::string_view s) {
  // The number must fill the whole string: "12" gives 12, while "12x", " 12" and a value too large
  // for T give nullopt.
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// A language name as the engine takes it: "eng", "chi_sim", "eng+deu". Nothing that could
// leave the data folder.
bool IsLanguageName(std::string_view s) {
  if (s.empty() || s.size() > 64 || s.front() == '+' || s.back() == '+') return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+'))
      return false;
  return true;
}

}  // namespace

// Each setting falls back on its own: a bad language name keeps the default language but still
// honours the switch, and only an exact "0" turns recognition off.
RecognitionSettings LoadRecognitionSettings(const Storage& storage) {
  RecognitionSettings s;
  auto text = files::ReadWhole(storage.PrivateFile(kRecognitionSettingsFile), 1u << 16);
  if (!text) return s;
  const std::string_view on = records::getValString("Recognise", *text);
  if (on == "0") s.enabled = false;
  const std::string_view lang = records::getValString("Language", *text);
  if (IsLanguageName(lang)) s.language = std::string(lang);
  return s;
}

bool SaveRecognitionSettings(const Storage& storage, const RecognitionSettings& settings) {
  // Checked before anything is written, so a refused name leaves the stored settings as they were.
  if (!IsLanguageName(settings.language)) return false;
  std::string row = "<row>";
  records::AppendField(row, "Recognise", settings.enabled ? "1" : "0");
  records::AppendField(row, "Language", settings.language);
  row += "</row>\n";
  return files::WriteWhole(storage.PrivateFile(kRecognitionSettingsFile), row);
}

// The id becomes a file name unchecked here, so the functions below test IsDocumentId first.
std::filesystem::path DocumentTextFile(const Storage& storage, std::string_view File_ID) {
  return storage.PrivateFile(kTextFolder) / (std::string(File_ID) + ".txt");
}

std::optional<std::string> ReadDocumentText(const Storage& storage, std::string_view File_ID) {
  if (!IsDocumentId(File_ID)) return std::nullopt;
  return files::ReadWhole(DocumentTextFile(storage, File_ID), kMaxTextBytes);
}

bool WriteDocumentText(const Storage& storage, std::string_view File_ID, std::string_view text) {
  if (!IsDocumentId(File_ID)) return false;
  if (!files::MakeDirs(storage.PrivateFile(kTextFolder))) return false;
  return files::WriteWhole(DocumentTextFile(storage, File_ID), text);
}

bool RemoveDocumentText(const Storage& storage, std::string_view File_ID) {
  // WriteDocumentText refuses such an id, so there is nothing to remove and this counts as
  // success.
  if (!IsDocumentId(File_ID)) return true;
  return files::Remove(DocumentTextFile(storage, File_ID));
}

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp s;
  s.size = static_cast<std::uintmax_t>(st.st_size);
  // Widened to 64 bits before multiplying: 5 s and 20 ns become 5000000020.
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  return s;
}

TextState LoadTextState(const Storage& storage) {
  TextState state;
  auto text = files::ReadWhole(storage.PrivateFile(kTextStateFile), kMaxStateBytes);
  if (!text) return state;
  // The order matters: v[i] below receives the value of kKeys[i].
  static constexpr std::string_view kKeys[] = {"File_ID", "pdf_size", "pdf_mtime", "pdf_inode",
                                               "failed",  "language", "pages"};
  records::ForEachRow(*text, [&](std::string_view row) {
    std::string_view v[std::size(kKeys)];
    records::getValStrings(kKeys, row, v);
    auto size = ParseInt<std::uintmax_t>(v[1]);
    auto mtime = ParseInt<std::int64_t>(v[2]);
    auto inode = ParseInt<std::uint64_t>(v[3]);
    auto pages = ParseInt<int>(v[6]);
    // A row that cannot be read counts as not done: the document is simply done again.
    if (!IsDocumentId(v[0]) || !size || !mtime || !inode || !pages) return;
    TextStateEntry e;
    e.pdf = {*size, *mtime, *inode};
    // A failed entry keeps its stamp too, so PendingDocuments does not retry that PDF until the
    // stamp changes.
    e.failed = v[4] == "1";
    e.language = std::string(v[5]);
    e.pages = *pages;
    // If an id appears twice, the later row wins.
    state[std::string(v[0])] = std::move(e);
  });
  return state;
}

bool SaveTextState(const Storage& storage, const TextState& state) {
  std::string out;
  for (const auto& [id, e] : state) {
    out += "<row>";
    records::AppendField(out, "File_ID", id);
    records::AppendField(out, "pdf_size", std::to_string(e.pdf.size));
    records::AppendField(out, "pdf_mtime", std::to_string(e.pdf.mtime_ns));
    records::AppendField(out, "pdf_inode", std::to_string(e.pdf.inode));
    records::AppendField(out, "failed", e.failed ? "1" : "0");
    // An invalid name is stored as empty; LoadTextState does not check the language, so the entry
    // still counts.
    records::AppendField(out, "language", IsLanguageName(e.language) ? e.language : "");
    records::AppendField(out, "pages", std::to_string(e.pages));
    out += "</row>\n";
  }
  return files::WriteWhole(storage.PrivateFile(kTextStateFile), out);
}

std::filesystem::path DocumentPdf(const Storage& storage, std::string_view File_ID) {
  return RecordStore(storage).PdfPath(File_ID);
}

}  // namespace quarvel::ocr
