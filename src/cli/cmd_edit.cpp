// quarvel-cli edit: place a picture as a scan screen does, walk editing steps, write the page.
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <ostream>

#include "cli.hpp"
#include "codec/jpeg.hpp"
#include "corners.hpp"
#include "edit_steps.hpp"
#include "exif/orientation_probe.hpp"
#include "raster/cv_view.hpp"
#include "scanner/placement.hpp"
#include "store/files.hpp"

namespace quarvel::cli {
namespace {

// The editor's state as --report writes it.
Json Report(const PageEditor& e, const EditSession& s) {
  // Start as null, so a part the editor does not have is reported as null and its key is still
  // there.
  Json page = nullptr, crop = nullptr, matrix = nullptr;
  if (e.EditdisplayBitmap) {
    const Page& p = *e.EditdisplayBitmap;
    page = {{"width", p.bitmap.width()}, {"height", p.bitmap.height()}, {"x", p.x}, {"y", p.y},
            {"scale_x", p.scale_x},      {"scale_y", p.scale_y}};
  }
  if (e.Croprect)
    crop = {{"left", e.Croprect->left},
            {"top", e.Croprect->top},
            {"right", e.Croprect->right},
            {"bottom", e.Croprect->bottom}};
  if (const ColorMatrix* m = e.ColorEffect()) matrix = Json(*m);
  return {{"scan_width", e.scan_width},
          {"scan_height", e.scan_height},
          {"canvas",
           {{"width", e.Editdisplay.width},
            {"height", e.Editdisplay.height},
            {"display_scale", e.Editdisplay.display_scale}}},
          {"page", page},
          {"Croprect", crop},
          {"color_matrix", matrix},
          {"working_copy", e.temp_BitmapData.has_value()},
          {"status", s.status_text()}};
}

// Checks the options, reads and places the picture, runs the steps, then renders, encodes and
// writes. Misuse found here is thrown as UsageError; a picture or file that fails is answered
// through Refuse.
int Edit(Context& ctx, const std::vector<std::string>& raw) {
  // Copies of the shared option lists, so adding this command's own names leaves the originals as
  // they are.
  std::vector<std::string_view> values = kEditValueOptions, flags = kEditFlags;
  values.insert(values.end(), kCornerValueOptions.begin(), kCornerValueOptions.end());
  values.insert(values.end(), {"out", "report", "stage"});
  flags.insert(flags.end(), kCornerFlags.begin(), kCornerFlags.end());
  flags.push_back("photo");
  Args args(raw, values, flags);
  args.ExpectPositionals(1, 1);
  const std::string in = args.Positional(0, "IN");
  const auto out = args.Value("out");
  if (!out) throw UsageError("--out OUT is needed (.png or .jpg)");
  // The ending alone picks the encoder, and case counts: page.jpeg is taken, page.PNG is not.
  const bool png = out->ends_with(".png"), jpg = out->ends_with(".jpg") || out->ends_with(".jpeg");
  if (!png && !jpg) throw UsageError("--out must end in .png or .jpg");
  const auto [stage_w, stage_h] = ParseStage(args.Value("stage").value_or("1080x1920"));
  const bool photo = args.Flag("photo");
  const CornerChoice corners = ChooseCorners(args);
  // Tested before the picture is read, so a wrong mix of options costs no decoding.
  if (photo && corners.any()) throw UsageError(corners.first_flag + " is a step of the paper screens, not of --photo");

  auto bytes = files::ReadWhole(in, kMaxPictureFile);
  if (!bytes) return Refuse(ctx, "Image load failed: cannot read " + in);
  // A view into bytes, which must stay unchanged until the picture is placed.
  const auto span = std::as_bytes(std::span(bytes->data(), bytes->size()));

  // Declared before the session that is built on it, so the editor is destroyed after the session.
  PageEditor editor(photo ? EditorKind::Photo : EditorKind::PaperSingle, stage_w, stage_h);
  EditSession session(editor);
  // The photo screen turns by the orientation of the first 64 KiB; small pictures are not probed.
  const int orientation = photo ? ProbeOrientation(span).value_or(0) : 0;
  PlacedCorners placed;
  // An empty string means success; placed then holds what the report and the notice below need:
  // the corners, the quarter turns and whether a page was found.
  if (std::string error = PlaceWithCorners(editor, span, corners, orientation, &placed); !error.empty())
    return Refuse(ctx, "Image load failed: " + error);
  // Finding no page is no failure. The notice goes to the error stream, so standard output carries
  // only the result, also with --json.
  if (corners.detect && !placed.found) ctx.err << Shown(in) << ": no page found; the whole picture is placed\n";
  // The session hears of the placement before the first step runs; the steps work on the placed
  // page.
  session.Placed();
  RunEditSteps(session, EditSteps(args));

  const Bitmap page = editor.RenderCanvas();
  std::string encoded;
  if (jpg) {
    encoded = EncodeJpeg(page, 80);
  } else {
    std::vector<unsigned char> buf;
    if (!cv::imencode(".png", AsConstMat(page.view()), buf)) return Refuse(ctx, "cannot encode " + *out);
    encoded.assign(buf.begin(), buf.end());
  }
  // The page is written before the report, so when the report cannot be written the command is
  // refused but the page stays on disk.
  if (!files::WriteWhole(*out, encoded)) return Refuse(ctx, "cannot write " + *out);
  if (auto report = args.Value("report")) {
    Json state = Report(editor, session);
    // These keys appear only when a corner option was given. The turns are counted in quarters, so
    // 3 is reported as 270.
    if (corners.any()) {
      state["corners"] = CornersJson(placed.quad);
      state["rotate"] = placed.turns * 90;
      // Written only with --detect, so a missing key differs from a search that found nothing.
      if (corners.detect) state["page_found"] = placed.found;
    }
    if (!files::WriteWhole(*report, JsonText(state) + "\n")) return Refuse(ctx, "cannot write " + *report);
  }
  if (ctx.json) {
    PrintJson(ctx.out,
              {{"out", *out}, {"width", page.width()}, {"height", page.height()}, {"status", session.status_text()}});
  } else {
    ctx.out << *out << ": " << page.width() << " x " << page.height() << '\n';
  }
  return kDone;
}

QUARVEL_CLI_COMMAND({"edit",
                     "edit IN --out OUT.png|OUT.jpg [--photo] [--stage WxH] [--report FILE.json] "
                     "[--detect | --corners X0,Y0,...,X3,Y3] [--rotate 90|180|270] [steps]",
                     "place a picture as a scan screen does (--detect, --corners: the page flattened out of it first; "
                     "--rotate: turned clockwise), apply editing steps in order, write the page",
                     Edit});

}  // namespace
}  // namespace quarvel::cli
