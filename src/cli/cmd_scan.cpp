// quarvel-cli scan: what a user does on a scan screen and then on the save screen, for one
// or more pictures. Each picture is placed as the screen places it, walked through the
// editing steps (by default pressing Done at each: crop without a cut, the magic filter the
// step opens with, the scale at its maxima), rendered into the working files, and saved as a
// document by the same code the save screen runs.
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "cli.hpp"
#include "corners.hpp"
#include "document/document_saver.hpp"
#include "document/working_files.hpp"
#include "edit_steps.hpp"
#include "exif/orientation_probe.hpp"
#include "ocr/text_queue.hpp"
#include "ocr/text_store.hpp"
#include "scan_page.hpp"
#include "scanner/placement.hpp"
#include "store/files.hpp"
#include "store/leftovers.hpp"
#include "store/library.hpp"

namespace quarvel::cli {

std::string RenderPage(const ScanPageOptions& o, const std::string& in, Bitmap* render, std::ostream& err) {
  auto bytes = files::ReadWhole(in, kMaxPictureFile);
  if (!bytes) return "Image load failed: cannot read " + in;
  const auto span = std::as_bytes(std::span(bytes->data(), bytes->size()));
  const EditorKind kind = o.mode == ScanMode::kPhoto   ? EditorKind::Photo
                          : o.mode == ScanMode::kMulti ? EditorKind::PaperMulti
                                                       : EditorKind::PaperSingle;
  PageEditor editor(kind, o.stage_w, o.stage_h);
  EditSession session(editor);
  // Only the photo screen turns by the EXIF orientation; the paper screens turn landscape
  // pictures upright themselves.
  const int orientation = kind == EditorKind::Photo ? ProbeOrientation(span).value_or(0) : 0;
  PlacedCorners placed;
  if (std::string error = PlaceWithCorners(editor, span, o.corners, orientation, &placed); !error.empty())
    return "Image load failed: " + error + " (" + in + ")";
  if (o.corners.detect && !placed.found) err << Shown(in) << ": no page found; the whole picture is placed\n";
  session.Placed();
  RunEditSteps(session, o.steps);
  if (!o.no_filter) FinishSteps(session);
  *render = editor.RenderCanvas();
  return "";
}

namespace {

using Mode = ScanMode;
using Options = ScanPageOptions;

struct Saved {
  DocumentRecord record;
  std::string folder_name;
  std::filesystem::path jpg, pdf;
  int pdf_pages = 0;
  std::optional<ocr::DocumentResult> text;  // with --ocr
};

// The save screen: pushed with the scan result, the name typed, the folder chosen, saved.
std::string SaveDocument(Context& ctx, const ScanResult& scan, const std::string& name, const FolderItem& folder,
                         Saved* saved) {
  DocumentSaver saver(ctx.storage, scan, SystemClockMs);
  saver.initApp();
  if (!saver.cmd_add_enabled()) return saver.lb_Completion().text;
  const FolderItem* chosen = nullptr;
  for (const FolderItem& f : saver.FolderArray())
    if (f.iddir == folder.iddir) chosen = &f;
  auto out = saver.cmd_next(name, chosen);
  if (!out.saved) return saver.lb_Completion().text;
  RecordStore store(ctx.storage);
  *saved = {*out.record,   chosen->name, store.JpgPath(out.record->File_ID), store.PdfPath(out.record->File_ID),
            out.pdf_pages, std::nullopt};
  if (!out.backups_written)
    ctx.err << "warning: the table backups in " << store.DocumentsPath(kPdfFolder).string()
            << " could not be refreshed\n";
  return "";
}

// A document of one picture ("Photo.jpg") or of all pictures as pages ("Photo1.jpg" ...).
std::string ScanDocument(Context& ctx, const Options& o, const std::vector<std::string>& inputs,
                         const std::string& name, const FolderItem& folder, Saved* saved) {
  ScanResult scan;
  if (o.mode == Mode::kMulti) {
    int n = 0;
    for (const std::string& in : inputs) {
      Bitmap render;
      if (auto e = RenderPage(o, in, &render, ctx.err); !e.empty()) return e;
      ++n;
      if (auto w = WritePageFiles(ctx.storage, n, render, o.stage_h); !w.ok) return w.message;
      scan.scan_width = render.width();
      scan.scan_height = render.height();
    }
    DeleteThumbnails(ctx.storage, n);
    scan.File_Type = "Multi";
    scan.PageNum = n;
  } else {
    Bitmap render;
    if (auto e = RenderPage(o, inputs.front(), &render, ctx.err); !e.empty()) return e;
    if (auto w = WriteWorkingPhoto(ctx.storage, render); !w.ok) return w.message;
    scan = {render.width(), render.height(), o.mode == Mode::kPhoto ? "SinglePhoto" : "Single", 0};
  }
  return SaveDocument(ctx, scan, name, folder, saved);
}

// A folder of this run's own in the private storage for its working pictures, named as a
// temporary of this process, so that it goes with a killed run's other leftovers.
class WorkingFolder {
 public:
  explicit WorkingFolder(const Storage& storage) : storage_(storage) {
    storage_.working_dir = storage.private_dir / files::TempName(storage.private_dir / "Scan");
    std::error_code ec;
    ok_ = files::MakeDirs(storage.private_dir) && std::filesystem::create_directory(storage_.working_dir, ec);
  }
  ~WorkingFolder() {
    std::error_code ec;
    if (ok_) std::filesystem::remove_all(storage_.working_dir, ec);
  }
  bool ok() const { return ok_; }
  const Storage& storage() const { return storage_; }

 private:
  Storage storage_;
  bool ok_ = false;
};

std::string NameFromFile(const std::string& in) { return std::filesystem::path(in).stem().string(); }

void Print(Context& ctx, const std::vector<Saved>& docs) {
  if (ctx.json) {
    Json list = Json::array();
    for (const Saved& d : docs) {
      const DocumentRecord& r = d.record;
      list.push_back({{"id", r.File_ID},
                      {"name", r.File_Name},
                      {"folder", {{"id", r.File_Folder}, {"name", d.folder_name}}},
                      {"type", r.File_Type},
                      {"quality", r.File_Quality},
                      {"scan_width", r.scan_width},
                      {"scan_height", r.scan_height},
                      {"size", r.File_Size},
                      {"num_pages", r.num_pages},
                      {"pdf_pages", d.pdf_pages},
                      {"jpg", d.jpg.string()},
                      {"pdf", d.pdf.string()}});
      if (d.text) {
        Json text = {{"ok", d.text->ok}, {"pages", d.text->pages}};
        if (!d.text->message.empty()) text["message"] = d.text->message;
        list.back()["text"] = std::move(text);
      }
    }
    PrintJson(ctx.out, {{"documents", list}});
    return;
  }
  for (const Saved& d : docs) {
    ctx.out << d.record.File_ID << "  " << Shown(d.record.File_Name) << "  in " << Shown(d.folder_name) << " ("
            << d.record.File_Folder << ")\n  " << Shown(d.jpg.string()) << "\n  " << Shown(d.pdf.string()) << '\n';
    if (d.text && d.text->ok) ctx.out << "  text recognised\n";
    if (d.text && !d.text->ok) ctx.out << "  text not recognised: " << Shown(d.text->message) << '\n';
  }
}

int Scan(Context& ctx, const std::vector<std::string>& raw) {
  std::vector<std::string_view> values = kEditValueOptions, flags = kEditFlags;
  values.insert(values.end(), kCornerValueOptions.begin(), kCornerValueOptions.end());
  values.insert(values.end(), {"name", "folder", "folder-name", "folder-id", "mode", "stage"});
  flags.insert(flags.end(), kCornerFlags.begin(), kCornerFlags.end());
  flags.insert(flags.end(), {"each", "no-filter", "ocr"});
  Args args(raw, values, flags);
  const std::vector<std::string>& inputs = args.positional();
  if (inputs.empty()) throw UsageError("missing IN (one or more pictures)");

  Options o;
  const std::string mode = args.Value("mode").value_or("single");
  if (mode == "single")
    o.mode = Mode::kSingle;
  else if (mode == "multi")
    o.mode = Mode::kMulti;
  else if (mode == "photo")
    o.mode = Mode::kPhoto;
  else
    throw UsageError("--mode takes single, multi or photo");
  const bool each = args.Flag("each");
  o.no_filter = args.Flag("no-filter");
  o.steps = EditSteps(args);
  o.corners = ChooseCorners(args);
  if (o.mode == Mode::kPhoto && o.corners.any())
    throw UsageError(o.corners.first_flag + " is a step of the paper screens, not of --mode photo");
  if (o.corners.corners && inputs.size() > 1)
    throw UsageError("--corners are the corners of one picture; give one picture with them");
  if (auto st = args.Value("stage")) std::tie(o.stage_w, o.stage_h) = ParseStage(*st);
  if (each && o.mode == Mode::kMulti)
    throw UsageError("--each makes one document per picture; it cannot take --mode multi");
  if (!each && o.mode != Mode::kMulti && inputs.size() > 1)
    throw UsageError("--mode " + mode + " takes one picture; give --each or --mode multi for more");
  if (o.no_filter)
    for (const auto& s : o.steps)
      if (s.name == "magic" || s.name == "scale")
        throw UsageError("--no-filter saves before the magic filters; it cannot take --" + s.name);
  const auto name_arg = args.Value("name");
  if (!each && !name_arg) throw UsageError("--name NAME is needed");

  // Everything the user would be refused is checked before anything is written.
  std::vector<std::string> names;
  if (each) {
    for (const std::string& in : inputs) names.push_back(name_arg ? *name_arg : NameFromFile(in));
  } else {
    names.push_back(*name_arg);
  }
  for (const std::string& n : names) {
    if (!records::IsValidUtf8(n))
      return Refuse(ctx, std::string(kInvalidFileName) + ": \"" + n + "\" is not UTF-8 text");
    if (CheckName(n) != NameCheck::kOk) return Refuse(ctx, std::string(kInvalidFileName) + ": \"" + n + "\"");
  }
  Library lib(ctx.storage);
  std::optional<FolderItem> folder;
  const std::pair<const char*, Library::FolderKey> folder_options[] = {{"folder", Library::FolderKey::kNameOrId},
                                                                       {"folder-name", Library::FolderKey::kName},
                                                                       {"folder-id", Library::FolderKey::kId}};
  int folder_options_given = 0;
  for (const auto& [option, key] : folder_options) {
    const auto f = args.Value(option);
    if (!f) continue;
    if (++folder_options_given > 1) throw UsageError("give one of --folder, --folder-name and --folder-id");
    auto found = lib.ResolveFolder(*f, key);
    if (!found.folder)
      return Refuse(ctx, found.error + FolderChoiceHint(found.problem, "--folder-name", "--folder-id"));
    folder = found.folder;
  }
  if (!folder) {
    auto all = lib.store().Get_Folder_category();  // the spinner starts on the first folder
    if (all.empty()) return Refuse(ctx, "No folder to save into");
    folder = all.front();
  }

  // Leftovers of earlier runs that were killed go first; this run's working pictures live in
  // a folder of its own, so the app's "Photo.jpg" and other runs' pages are never touched.
  TidyLeftovers(ctx.storage);
  WorkingFolder work(ctx.storage);
  if (!work.ok()) return Refuse(ctx, "Unable to make a working folder in " + ctx.storage.private_dir.string());
  Context run_ctx{work.storage(), ctx.json, ctx.out, ctx.err};

  std::vector<Saved> done;
  std::string error;
  if (each) {
    for (std::size_t i = 0; i < inputs.size() && error.empty(); ++i) {
      Saved s;
      error = ScanDocument(run_ctx, o, {inputs[i]}, names[i], *folder, &s);
      if (error.empty()) done.push_back(std::move(s));
    }
  } else {
    Saved s;
    error = ScanDocument(run_ctx, o, inputs, names.front(), *folder, &s);
    if (error.empty()) done.push_back(std::move(s));
  }
  if (!error.empty()) {
    if (!ctx.json) Print(ctx, done);  // the documents saved before the failure stay
    return Refuse(ctx, error);
  }
  // --ocr: the saved documents' text before the command returns, as the app's background
  // recognition would do it. The documents are saved whatever comes of it.
  bool text_failed = false;
  if (args.Flag("ocr")) {
    const std::string language = ocr::LoadRecognitionSettings(ctx.storage).language;
    ocr::RecognitionLock lock(ctx.storage, true);
    for (Saved& d : done) {
      d.text = ocr::RecogniseDocument(ctx.storage, d.record.File_ID, language, ocr::DefaultRecognitionThreads());
      text_failed |= !d.text->ok;
    }
  }
  Print(ctx, done);
  return text_failed ? kRefused : kDone;
}

QUARVEL_CLI_COMMAND({"scan",
                     "scan IN... --name NAME [--folder NAME|ID | --folder-name NAME | --folder-id ID] "
                     "[--mode single|multi|photo] [--each] [--no-filter] "
                     "[--stage WxH] [--detect | --corners X0,Y0,...,X3,Y3] [--rotate 90|180|270] [--ocr] [steps]",
                     "scan pictures into documents as the scan and save screens do (JPEG copy, PDF, record, backups)",
                     Scan});

}  // namespace
}  // namespace quarvel::cli
