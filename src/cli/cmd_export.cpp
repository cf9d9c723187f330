// export: a document written out as a PDF (another page size, smaller images, a password)
// or as one image per page.
#include <charconv>
#include <ostream>

#include "cli.hpp"
#include "document/export.hpp"
#include "store/files.hpp"

namespace quarvel::cli {
namespace {

// Turns the command line of `export` into ExportOptions, then either prints an expected size or
// has ExportDocument write the document. Export drives the steps, and ParseQuality and
// ReadPassword supply two of its values. Malformed arguments throw UsageError, while options that
// fail their check, an unusable password file and a failed export end in Refuse. The options are
// complete and checked before the estimate or the export sees them, so a request turned down on
// its options writes nothing.
int ParseQuality(const std::string& text) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be a number in range: "80%" stops at the percent sign, so p falls short
  // of the end, and "0", "101" and an empty text are refused too.
  if (ec != std::errc() || p != text.data() + text.size() || v < 1 || v > 100)
    throw UsageError("--quality takes a whole number from 1 to 100");
  return v;
}

// The password is the file's first line without its line end, so it never shows in a
// process list. Messages about it never include it.
std::optional<std::string> ReadPassword(const std::string& path, std::string* why) {
  constexpr std::uintmax_t kMaxFile = 1 << 20;
  auto text = files::ReadWhole(path, kMaxFile);
  if (!text) {
    *why = "The password file cannot be read: " + Shown(path);
    return std::nullopt;
  }
  // Without a line feed, find gives npos and the whole text is the line. At most one carriage
  // return is taken off after that; spaces stay part of the password.
  std::string line = text->substr(0, text->find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    *why = "The password file's first line is empty: " + Shown(path);
    return std::nullopt;
  }
  return line;
}

int Export(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {"out", "format", "page-size", "quality", "password-file"}, {"estimate"});
  args.ExpectPositionals(1, 1);
  const std::string& id = args.Positional(0, "ID");
  const bool estimate_only = args.Flag("estimate");
  const auto out = args.Value("out");
  // An estimate needs no path, so --out may be left away there. For a real export this test is
  // what makes *out valid below.
  if (!out && !estimate_only) throw UsageError("missing --out PATH");
  if (out && out->empty()) throw UsageError("--out needs a path");

  ExportOptions options;
  if (auto f = args.Value("format")) {
    const auto format = ParseExportFormat(*f);
    if (!format) throw UsageError("--format takes pdf, jpg or png");
    options.format = *format;
  }
  if (auto s = args.Value("page-size")) {
    const auto size = ParseExportPageSize(*s);
    if (!size) throw UsageError("--page-size takes scanned, a4 or letter");
    options.page_size = *size;
  }
  if (auto q = args.Value("quality")) options.jpeg_quality = ParseQuality(*q);
  // Bad options are refused before the password file is opened. The check runs again below because
  // the password has become part of the options by then.
  if (auto bad = CheckExportOptions(options)) return Refuse(ctx, *bad);
  if (auto file = args.Value("password-file")) {
    if (options.format != ExportFormat::kPdf) return Refuse(ctx, "A password applies to a PDF only, not to images");
    std::string why;
    auto password = ReadPassword(*file, &why);
    if (!password) return Refuse(ctx, why);
    options.password = std::move(*password);
    if (auto bad = CheckExportOptions(options)) return Refuse(ctx, *bad);
  }

  if (estimate_only) {
    const ExportEstimate e = EstimateExportSize(ctx.storage, id, options);
    if (!e.ok) return Refuse(ctx, Shown(e.message));
    if (ctx.json)
      PrintJson(ctx.out, {{"id", id}, {"bytes", e.bytes}, {"exact", e.exact}});
    else
      ctx.out << (e.exact ? "" : "about ") << e.bytes << " bytes\n";
    return kDone;
  }

  const ExportResult r = ExportDocument(ctx.storage, id, options, *out);
  if (!r.ok) return Refuse(ctx, Shown(r.message));
  if (ctx.json) {
    Json list = Json::array();
    for (const auto& f : r.files) list.push_back(f.string());
    PrintJson(ctx.out, {{"id", id},
                        {"format", ExportFormatName(options.format)},
                        {"page_size", ExportPageSizeName(options.page_size)},
                        {"encrypted", !options.password.empty()},
                        {"files", list}});
  } else {
    ctx.out << Shown(r.message) << '\n';
  }
  return kDone;
}

// The usage text is kept by hand beside the option lists given to Args in Export; a new option has
// to be added in both places.
QUARVEL_CLI_COMMAND({"export",
                     "export ID --out PATH [--format pdf|jpg|png] [--page-size scanned|a4|letter] [--quality Q] "
                     "[--password-file F] [--estimate]",
                     "write a document out: a PDF (fitted on A4 or Letter, smaller, with a password) or one JPEG or "
                     "PNG per page (--estimate: only the expected size)",
                     Export});

}  // namespace
}  // namespace quarvel::cli
