// quarvel-cli pages: a saved document's pages listed, put in another order, turned, deleted,
// added from new pictures (rendered as `scan --mode multi` renders its pages), or one page's
// JPEG taken out as it is embedded.
//
// Page numbers count from 1 and always name the pages as they are before the command; one
// command makes one rewrite: the order first, then the turns, the deletions, and the new
// pages at the end.
#include <algorithm>
#include <charconv>
#include <ostream>

#include "cli.hpp"
#include "document/document_pages.hpp"
#include "document/working_files.hpp"
#include "scan_page.hpp"
#include "store/files.hpp"
#include "store/leftovers.hpp"
#include "store/library_lock.hpp"

namespace quarvel::cli {
namespace {

// Pages sorts its arguments into three paths: taking one page out, listing the pages, or changing
// them. A change is built as a vector of PageSource in the order of the result. Existing pages
// carry their old index, so turns and deletions still find them after a reorder, and pictures from
// RenderNewPages join last. EditDocumentPages then receives the whole vector in one call. Split
// and ParseInt read the numbers without knowing the document, and PageIndex later checks them
// against the real page count.
int ParseInt(std::string_view text, std::string_view what) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The text must be used up entirely, so "2x" and "2 " are refused, as is a number too large for
  // int. A minus sign passes: "-90" is a valid turn, and a negative page number is left for
  // PageIndex to refuse.
  if (ec != std::errc() || p != text.data() + text.size() || text.empty())
    throw UsageError(std::string(what) + " takes whole numbers, not \"" + std::string(text) + "\"");
  return v;
}

// Empty parts are kept: "3,,1" gives "3", "" and "1", and ParseInt then refuses the middle one. An
// empty text gives one empty part. The views point into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(sep, at);
    out.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

// A page number as given (1-based) to an index; refused when the document has no such page.
std::optional<int> PageIndex(int number, std::size_t page_count, std::string* why) {
  // The lower bound is tested first so that a negative number never reaches the cast, where it
  // would become a huge unsigned value. With 3 pages, 3 gives index 2, while 0 and 4 are refused.
  if (number >= 1 && static_cast<std::size_t>(number) <= page_count) return number - 1;
  *why = "There is no page " + std::to_string(number) + ": the document has " + std::to_string(page_count) +
         (page_count == 1 ? " page" : " pages");
  return std::nullopt;
}

void PrintPages(Context& ctx, const std::string& id, const std::vector<DocumentPage>& pages) {
  if (ctx.json) {
    Json list = Json::array();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const DocumentPage& p = pages[i];
      list.push_back(
          {{"page", i + 1}, {"width", p.width}, {"height", p.height}, {"rotate", p.rotate}, {"bytes", p.jpeg.size()}});
    }
    PrintJson(ctx.out, {{"id", id}, {"pages", list}});
    return;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const DocumentPage& p = pages[i];
    ctx.out << i + 1 << "  " << p.width << " x " << p.height << " px  turned " << p.rotate << "  " << p.jpeg.size()
            << " bytes\n";
  }
}

// The new pages: each picture through the multi-page scan screen, encoded as its page file.
std::string RenderNewPages(Context& ctx, const Args& args, const std::vector<std::string>& inputs,
                           std::vector<std::string>* jpegs) {
  // An empty return value means success; otherwise it is the message to refuse with. Options that
  // contradict each other throw UsageError instead, before a picture is rendered.
  ScanPageOptions o;
  o.mode = ScanMode::kMulti;
  o.no_filter = args.Flag("no-filter");
  o.steps = EditSteps(args);
  // The scan's --rotate turns a picture; here --rotate turns pages, so only the corner flags
  // go to the corner step.
  std::vector<std::string> corner_raw;
  for (const auto& [name, value] : args.Ordered()) {
    if (name == "corners") corner_raw.push_back("--corners=" + value);
    if (name == "detect") corner_raw.push_back("--detect");
  }
  // A second Args that knows only the corner options is built from the copied flags, so a --rotate
  // such as 2:90 never reaches ChooseCorners.
  o.corners = ChooseCorners(Args(corner_raw, {"corners"}, {"detect"}));
  if (o.corners.corners && inputs.size() > 1)
    throw UsageError("--corners are the corners of one picture; give one picture with them");
  if (auto st = args.Value("stage")) std::tie(o.stage_w, o.stage_h) = ParseStage(*st);
  if (o.no_filter)
    for (const auto& s : o.steps)
      if (s.name == "magic" || s.name == "scale")
        throw UsageError("--no-filter saves before the magic filters; it cannot take --" + s.name);
  // The first failing picture ends the loop. Pages already put in `jpegs` are then dropped by the
  // caller, so pictures are added all together or not at all.
  for (const std::string& in : inputs) {
    Bitmap render;
    if (auto e = RenderPage(o, in, &render, ctx.err); !e.empty()) return e;
    try {
      jpegs->push_back(EncodeWorkingJpeg(render));
    } catch (const std::exception& e) {
      return "Unable to encode the page of " + in + ": " + e.what();
    }
  }
  return "";
}

int Pages(Context& ctx, const std::vector<std::string>& raw) {
  std::vector<std::string_view> values = kEditValueOptions, flags = kEditFlags;
  values.insert(values.end(), {"order", "rotate", "delete", "extract", "out", "corners", "stage"});
  flags.insert(flags.end(), {"append", "no-filter", "detect"});
  Args args(raw, values, flags);
  const std::string& id = args.Positional(0, "ID");
  const std::vector<std::string> inputs(args.positional().begin() + 1, args.positional().end());
  const bool append = args.Flag("append");
  if (!append && !inputs.empty()) throw UsageError("pictures are added with --append");
  if (append && inputs.empty()) throw UsageError("--append needs one or more pictures (IN...)");
  // These flags act only on new pictures. Without --append they would have no effect, so they are
  // refused instead of being ignored.
  const bool scan_flags = args.Flag("no-filter") || args.Flag("detect") || args.Value("corners") ||
                          args.Value("stage") || !EditSteps(args).empty();
  if (scan_flags && !append) throw UsageError("the scan steps' flags go with --append");

  const auto order = args.Value("order");
  const auto turns = args.Values("rotate");
  const auto deletes = args.Values("delete");
  // With neither an edit nor --extract the command only lists the pages.
  const bool edit = order || !turns.empty() || !deletes.empty() || append;
  const auto extract = args.Value("extract");
  if (extract && edit) throw UsageError("--extract takes a page out; it cannot change pages in the same command");
  // The two must be both present or both absent; this one comparison catches either being given
  // alone, and it makes *args.Value("out") valid in the extract branch.
  if (extract.has_value() != args.Value("out").has_value()) throw UsageError("--extract N goes with --out FILE");

  // Syntax first, before anything is read or written.
  std::vector<int> order_numbers;
  if (order)
    for (std::string_view n : Split(*order, ',')) order_numbers.push_back(ParseInt(n, "--order"));
  std::vector<std::pair<int, int>> turn_numbers;
  for (const std::string& t : turns) {
    const auto parts = Split(t, ':');
    if (parts.size() != 2) throw UsageError("--rotate takes PAGE:DEGREES, e.g. 2:90");
    turn_numbers.emplace_back(ParseInt(parts[0], "--rotate"), ParseInt(parts[1], "--rotate"));
  }
  std::vector<int> delete_numbers;
  for (const std::string& d : deletes)
    for (std::string_view n : Split(d, ',')) delete_numbers.push_back(ParseInt(n, "--delete"));

  TidyLeftovers(ctx.storage);  // the temporaries of a run that was killed

  if (extract) {
    const int number = ParseInt(*extract, "--extract");
    std::string why;
    auto pages = ListDocumentPages(ctx.storage, id, &why);
    if (!pages) return Refuse(ctx, why);
    auto index = PageIndex(number, pages->size(), &why);
    if (!index) return Refuse(ctx, why);
    const std::string out = *args.Value("out");
    // The embedded JPEG's bytes are written as they are, with no decoding or encoding; the page's
    // turn is not applied to them.
    if (!files::WriteWhole(out, (*pages)[*index].jpeg)) return Refuse(ctx, "Unable to write " + out);
    if (ctx.json)
      PrintJson(ctx.out, {{"id", id}, {"page", number}, {"out", out}, {"bytes", (*pages)[*index].jpeg.size()}});
    else
      ctx.out << Shown(out) << "  page " << number << ", " << (*pages)[*index].jpeg.size() << " bytes\n";
    return kDone;
  }

  if (!edit) {
    // A change killed midway may have left the copy or the row behind the PDF.
    bool repaired = false;
    if (PagesResult r = RepairDocumentPages(ctx.storage, id, &repaired); !r.ok) return Refuse(ctx, r.message);
    if (repaired) ctx.err << "the JPEG copy and the record were made to match the PDF again\n";
    std::string why;
    auto pages = ListDocumentPages(ctx.storage, id, &why);
    if (!pages) return Refuse(ctx, why);
    PrintPages(ctx, id, *pages);
    return kDone;
  }

  // The new pages are rendered before the library is locked: that takes a while.
  std::vector<std::string> new_pages;
  if (append) {
    if (auto e = RenderNewPages(ctx, args, inputs, &new_pages); !e.empty()) return Refuse(ctx, e);
  }

  LibraryLock lock(ctx.storage);  // the pages counted here are the pages changed
  std::string why;
  auto pages = ListDocumentPages(ctx.storage, id, &why);
  if (!pages) return Refuse(ctx, why);
  const std::size_t n = pages->size();

  std::vector<PageSource> sequence;
  if (order) {
    // The right count, no page twice and each number in range together make the list a full
    // permutation. For 3 pages, "3,1,2" yields old indexes 2, 0, 1, while "3,1" is refused here.
    if (order_numbers.size() != n)
      return Refuse(ctx, "--order names " + std::to_string(order_numbers.size()) + " pages; the document has " +
                             std::to_string(n) + ": give each page once");
    std::vector<bool> seen(n, false);
    for (int number : order_numbers) {
      auto index = PageIndex(number, n, &why);
      if (!index) return Refuse(ctx, why);
      if (seen[*index]) return Refuse(ctx, "--order names page " + std::to_string(number) + " twice");
      seen[*index] = true;
      sequence.push_back(PageSource::Existing(*index));
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) sequence.push_back(PageSource::Existing(static_cast<int>(i)));
  }
  // Looks a page up by its old index, not its position. Until the deletions below, `sequence`
  // holds each existing page once, so a checked index is always found and the result can be
  // dereferenced.
  auto find = [&](int index) {
    return std::find_if(sequence.begin(), sequence.end(), [&](const PageSource& s) { return s.old_index == index; });
  };
  for (const auto& [number, degrees] : turn_numbers) {
    auto index = PageIndex(number, n, &why);
    if (!index) return Refuse(ctx, why);
    if (degrees % 90 != 0)
      return Refuse(ctx, std::to_string(degrees) + " degrees is not a quarter turn: give 90, 180 or 270");
    // Turns of the same page add up: 2:90 and 2:180 give page 2 three quarter turns. A negative
    // angle subtracts, so -90 counts as -1.
    find(*index)->quarter_turns += degrees / 90;
  }
  // Deletions are collected first and removed in one pass, so the numbers keep their meaning while
  // pages disappear. Naming a page twice does no harm.
  std::vector<int> gone;
  for (int number : delete_numbers) {
    auto index = PageIndex(number, n, &why);
    if (!index) return Refuse(ctx, why);
    gone.push_back(*index);
  }
  // old_index is dereferenced without a test, which holds only while `sequence` contains existing
  // pages alone; the added ones must therefore come after this step.
  std::erase_if(sequence,
                [&](const PageSource& s) { return std::find(gone.begin(), gone.end(), *s.old_index) != gone.end(); });
  // Deleting every old page is allowed when new ones are appended, because the result then still
  // has a page.
  if (sequence.empty() && new_pages.empty())
    return Refuse(ctx, "A document keeps at least one page: the last one cannot be deleted");
  for (std::string& j : new_pages) sequence.push_back(PageSource::Added(std::move(j)));

  if (PagesResult r = EditDocumentPages(ctx.storage, id, std::move(sequence)); !r.ok) return Refuse(ctx, r.message);
  // Read again from the document, still under the lock, so the printed list describes what was
  // stored rather than what was asked for.
  pages = ListDocumentPages(ctx.storage, id, &why);
  if (!pages) return Refuse(ctx, why);
  PrintPages(ctx, id, *pages);
  return kDone;
}

QUARVEL_CLI_COMMAND({"pages",
                     "pages ID [--order 3,1,2] [--rotate PAGE:DEGREES]... [--delete N[,N...]]... "
                     "[--append IN... [--no-filter] [--stage WxH] [--detect | --corners X0,Y0,...,X3,Y3] [steps]] "
                     "| pages ID --extract N --out FILE",
                     "list a document's pages, or reorder, turn, delete and add pages in one rewrite of its PDF",
                     Pages});

}  // namespace
}  // namespace quarvel::cli
