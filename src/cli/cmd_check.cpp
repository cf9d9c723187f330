// quarvel-cli check: what in the library does not add up. Reports only; it changes nothing.
#include <ostream>

#include "cli.hpp"
#include "store/leftovers.hpp"

namespace quarvel::cli {
namespace {

// Expects at least one of the two flags to be set; with neither, the answer would be "PDF
// missing".
std::string Missing(const LibraryCheck::RowWithoutFiles& r) {
  if (r.jpg_missing && r.pdf_missing) return "JPEG and PDF missing";
  return r.jpg_missing ? "JPEG missing" : "PDF missing";
}

// Gathers the findings once, then prints them as one JSON object or as a line each. Both forms
// take their exit status from clean().
int Check(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(0, 0);
  const LibraryCheck c = CheckLibrary(ctx.storage);
  if (ctx.json) {
    // Made as arrays from the start, so that a list without findings prints as [] and not as null.
    Json rows = Json::array(), files = Json::array(), leftovers = Json::array();
    for (const auto& r : c.rows_without_files)
      rows.push_back({{"id", r.id}, {"name", r.name}, {"jpg_missing", r.jpg_missing}, {"pdf_missing", r.pdf_missing}});
    for (const auto& p : c.files_without_rows) files.push_back(p.string());
    for (const auto& p : c.leftovers) leftovers.push_back(p.string());
    PrintJson(ctx.out, {{"ok", c.clean()},
                        {"rows_without_files", rows},
                        {"files_without_rows", files},
                        {"duplicate_ids", Json(c.duplicate_ids)},
                        {"leftovers", leftovers}});
    // Findings share the status of a refusal, 1, so a script can tell the outcome without reading
    // the output.
    return c.clean() ? kDone : kRefused;
  }
  // Ids, names and paths go through Shown, so a line break inside one cannot split a finding over
  // two lines.
  for (const auto& r : c.rows_without_files)
    ctx.out << "row without files: " << Shown(r.id) << "  " << Shown(r.name) << "  (" << Missing(r) << ")\n";
  for (const auto& p : c.files_without_rows) ctx.out << "file without a row: " << Shown(p.string()) << '\n';
  for (const auto& id : c.duplicate_ids) ctx.out << "id held by several rows: " << Shown(id) << '\n';
  for (const auto& p : c.leftovers) ctx.out << "left by an ended process: " << Shown(p.string()) << '\n';
  if (c.clean()) ctx.out << "The library is complete: every row has its files and every file its row.\n";
  return c.clean() ? kDone : kRefused;
}

QUARVEL_CLI_COMMAND({"check", "check",
                     "report rows without files, files without rows, shared ids and leftovers of ended processes "
                     "(exit 1 when there is any); changes nothing",
                     Check});

}  // namespace
}  // namespace quarvel::cli
