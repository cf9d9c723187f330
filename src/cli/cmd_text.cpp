// Text commands: ocr (recognise documents now), text (a document's recognised text), search
// (the library by name and text), reindex (the search index built again from the tables).
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <ostream>

#include "cli.hpp"
#include "ocr/text_queue.hpp"
#include "ocr/text_store.hpp"
#include "search/search_index.hpp"
#include "store/leftovers.hpp"
#include "store/library.hpp"

namespace quarvel::cli {
namespace {

// The number must fill the whole argument: from_chars takes no leading space or plus sign, and the
// pointer test refuses what is left over, so "12x", " 12" and "" all throw. A number too large for
// int sets ec and throws too. --threads and --limit share this range.
int ParsePositive(const std::string& text, std::string_view option) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < 1 || v > 4096)
    throw UsageError("--" + std::string(option) + " takes a whole number from 1 to 4096");
  return v;
}

// Recognised text as printed: line breaks and page breaks as they are, other control
// characters left out, so nothing printed can steer the terminal.
std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass for a control
    // character, so accented letters would lose bytes. The cast keeps every byte from 0x80 up.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n' && c != '\f' && c != '\t') continue;
    if (u == 0x7f) continue;
    out += c;
  }
  return records::SanitizeUtf8(std::move(out));
}

// The "message" key is left out when there is no message, so a reader of the JSON must not expect
// it.
Json ResultJson(const std::string& id, const ocr::DocumentResult& r) {
  Json j = {{"id", id}, {"ok", r.ok}, {"skipped", r.skipped}, {"pages", r.pages}};
  if (!r.message.empty()) j["message"] = r.message;
  return j;
}

// Usage errors come first, then the lock, then the list of documents, then the recognition itself.
// One failed document does not stop the command from reporting the others, but it does decide the
// exit code.
int Ocr(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {"language", "threads"}, {"all", "wait"});
  const bool all = args.Flag("all");
  if (all && !args.positional().empty()) throw UsageError("give document ids or --all, not both");
  if (!all && args.positional().empty()) throw UsageError("missing ID (or --all)");
  const int threads =
      args.Value("threads") ? ParsePositive(*args.Value("threads"), "threads") : ocr::DefaultRecognitionThreads();
  // The argument of value_or is evaluated in any case, so the library's settings are loaded even
  // when --language is given.
  const std::string language = args.Value("language").value_or(ocr::LoadRecognitionSettings(ctx.storage).language);

  // The lock lives until the function returns, so tidying, choosing the documents and recognising
  // them all happen under it.
  ocr::RecognitionLock lock(ctx.storage, args.Flag("wait"));
  if (!lock.held())
    return Refuse(ctx,
                  "Another program is recognising the documents of this library; try again later, or give --wait to "
                  "wait for it");
  TidyLeftovers(ctx.storage);  // the temporaries of a run that was killed
  // Read under the lock, so after a --wait the list leaves out documents that the other program
  // has finished in the meantime.
  const std::vector<std::string> ids = all ? ocr::PendingDocuments(ctx.storage) : args.positional();
  // All ids are checked before the first document is recognised: a mistyped third id refuses the
  // command instead of stopping it after two documents. The Library is local to this block and is
  // gone before recognition starts.
  if (!all) {
    Library lib(ctx.storage);
    for (const std::string& id : ids)
      if (!lib.FindDocument(id)) return Refuse(ctx, "No document has the id " + Shown(id));
  }

  Json results = Json::array();
  bool failed = false;
  // Plain output is written as each result arrives, while JSON results are gathered because they
  // form one object. A returned error concerns the run as a whole: it refuses the command, and the
  // gathered JSON results are not printed.
  const std::string error = ocr::RecogniseDocuments(
      ctx.storage, ids, language, threads, [&](const std::string& id, const ocr::DocumentResult& r) {
        failed |= !r.ok && !r.skipped;  // a document deleted or replaced meanwhile is no failure
        if (ctx.json) {
          results.push_back(ResultJson(id, r));
        } else if (r.ok) {
          ctx.out << Shown(id) << "  text recognised, " << r.pages << (r.pages == 1 ? " page\n" : " pages\n");
        } else {
          ctx.out << Shown(id) << "  " << (r.skipped ? "skipped: " : "failed: ") << Shown(r.message) << '\n';
        }
      });
  if (!error.empty()) return Refuse(ctx, error);
  // Only --all can lead to an empty list, since without it at least one id is required. JSON then
  // has an empty "documents" array in place of the sentence.
  if (ctx.json)
    PrintJson(ctx.out, {{"documents", results}});
  else if (ids.empty())
    ctx.out << "Every document has its text\n";
  return failed ? kRefused : kDone;
}

int Text(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(1, 1);
  const std::string& id = args.Positional(0, "ID");
  Library lib(ctx.storage);
  if (!lib.FindDocument(id)) return Refuse(ctx, "No document has the id " + Shown(id));
  const auto pending = ocr::PendingDocuments(ctx.storage);
  // A pending document is refused without reading its text, with the same answer as one for which
  // ReadDocumentText returns nothing.
  const bool is_pending = std::find(pending.begin(), pending.end(), id) != pending.end();
  auto text = is_pending ? std::nullopt : ocr::ReadDocumentText(ctx.storage, id);
  if (!text) return Refuse(ctx, "The text of this document is not recognised yet (quarvel-cli ocr " + Shown(id) + ")");
  if (ctx.json) {
    Json pages = Json::array();
    // Splitting at form feeds gives one page more than there are form feeds: "A\fB" becomes
    // ["A","B"], "A\f" becomes ["A",""], and an empty text is one empty page. The view points into
    // text, which must stay unchanged during the loop.
    std::string_view rest = *text;
    while (true) {
      const auto cut = rest.find('\f');
      pages.push_back(std::string(rest.substr(0, cut)));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    PrintJson(ctx.out, {{"id", id}, {"pages", pages}});
    return kDone;
  }
  ctx.out << PrintableText(*text);
  // An empty text prints nothing at all, not even a blank line.
  if (!text->empty() && text->back() != '\n') ctx.out << '\n';
  return kDone;
}

int Search(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {"folder", "limit"}, {});
  args.ExpectPositionals(1, 1);
  const std::string& query = args.Positional(0, "QUERY");
  if (!records::IsValidUtf8(query)) return Refuse(ctx, "The query is not UTF-8 text");
  const std::size_t limit = args.Value("limit") ? ParsePositive(*args.Value("limit"), "limit") : 50;
  Library lib(ctx.storage);
  std::optional<FolderItem> folder;
  // A folder that cannot be resolved refuses the command; going on without it would search the
  // whole library and look like a valid answer.
  if (auto f = args.Value("folder")) {
    auto found = lib.ResolveFolder(*f);
    if (!found.folder) return Refuse(ctx, found.error + FolderChoiceHint(found.problem, "the name", "the id"));
    folder = found.folder;
  }
  std::map<std::string, std::string> folder_names;
  // The names are read once here, so the output loops need no lookup in the store for each hit. If
  // an id came twice, emplace would keep the first name.
  for (const auto& f : lib.store().Get_Folder_category()) folder_names.emplace(f.iddir, f.name);
  search::SearchIndex index(ctx.storage);
  // The view points into folder, which therefore has to outlive the call. Without --folder,
  // nullopt puts no limit on the folder.
  const auto hits = index.Search(query, folder ? std::optional<std::string_view>(folder->iddir) : std::nullopt, limit);
  if (ctx.json) {
    Json list = Json::array();
    for (const auto& h : hits) {
      Json marks = Json::array();
      // Each mark becomes a two-element array, start first and then length.
      for (auto [start, length] : h.marks) marks.push_back({start, length});
      list.push_back({{"id", h.File_ID},
                      {"name", h.File_Name},
                      {"folder", {{"id", h.File_Folder}, {"name", folder_names[h.File_Folder]}}},
                      {"snippet", h.snippet},
                      {"marks", marks},
                      {"score", h.score}});
    }
    PrintJson(ctx.out, {{"query", query}, {"results", list}});
    return kDone;
  }
  if (hits.empty()) {
    ctx.out << "No documents found\n";
    return kDone;
  }
  // Two lines for each hit, in the order the index returned them; marks and score appear only in
  // the JSON. For a folder id that is not in the map, operator[] adds an empty name, so such a hit
  // is still printed.
  for (const auto& h : hits) {
    ctx.out << Shown(h.File_ID) << "  " << Shown(h.File_Name) << "  in " << Shown(folder_names[h.File_Folder])
            << "\n    " << Shown(h.snippet) << '\n';
  }
  return kDone;
}

int Reindex(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(0, 0);
  search::SearchIndex index(ctx.storage);
  const std::size_t n = index.Rebuild();
  // ok() is asked after Rebuild and before n is printed, so a failed rebuild never reports a
  // count.
  if (!index.ok()) return Refuse(ctx, "The search index cannot be written in " + ctx.storage.private_dir.string());
  if (ctx.json)
    PrintJson(ctx.out, {{"documents", n}});
  else
    ctx.out << "Search index rebuilt: " << n << (n == 1 ? " document\n" : " documents\n");
  return kDone;
}

// Each entry gives the name, the usage line, the description and the handler. The options in the
// usage line are repeated by hand in the handler's Args lists, so a new option has to be added in
// both places.
QUARVEL_CLI_COMMAND({"ocr", "ocr ID...|--all [--wait] [--language L] [--threads N]",
                     "recognise the text of documents now: a text layer in their PDFs, their text searchable", Ocr});
QUARVEL_CLI_COMMAND({"text", "text ID", "print a document's recognised text (pages separated by form feeds)", Text});
QUARVEL_CLI_COMMAND({"search", "search QUERY [--folder NAME|ID] [--limit N]",
                     "find documents by name and text: words, prefix*, \"phrases\"; best first, with a snippet",
                     Search});
QUARVEL_CLI_COMMAND({"reindex", "reindex", "build the search index again from the tables and recognised texts",
                     Reindex});

}  // namespace
}  // namespace quarvel::cli
