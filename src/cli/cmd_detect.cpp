// quarvel-cli detect: where the page lies in a photo, as the Corners step first shows it.
#include <ostream>

#include "cli.hpp"
#include "codec/image_decode.hpp"
#include "corners.hpp"
#include "detect/page_detect.hpp"
#include "edit_steps.hpp"
#include "store/files.hpp"

namespace quarvel::cli {
namespace {

int Detect(Context& ctx, const std::vector<std::string>& raw) {
  Args args(raw, {}, {});
  args.ExpectPositionals(1, 1);
  const std::string& in = args.Positional(0, "IN");
  auto bytes = files::ReadWhole(in, kMaxPictureFile);
  if (!bytes) return Refuse(ctx, "Image load failed: cannot read " + in);
  // The stored pixels, unturned, as the paper screens take them.
  const DecodedImage decoded = DecodeImage(std::as_bytes(std::span(bytes->data(), bytes->size())));
  if (!decoded.ok()) return Refuse(ctx, "Image load failed: " + decoded.error + " (" + in + ")");
  const detect::PageDetection page = detect::DetectPage(decoded.bitmap);
  // In the pixels the picture declares, also when it was too large to decode whole.
  const double full_w = static_cast<double>(decoded.declared_width);
  const double full_h = static_cast<double>(decoded.declared_height);
  const detect::Quad quad =
      page.found ? detect::ScaleQuad(page.quad, full_w / decoded.bitmap.width(), full_h / decoded.bitmap.height())
                 : detect::ScaleQuad(detect::WholePicture(1, 1), full_w, full_h);
  if (ctx.json) {
    PrintJson(ctx.out,
              {{"found", page.found}, {"confidence", Hundredths(page.confidence)}, {"corners", CornersJson(quad)}});
  } else {
    ctx.out << "found: " << (page.found ? "yes" : "no") << "\nconfidence: " << HundredthsText(page.confidence)
            << "\ncorners: " << CornersText(quad) << '\n';
  }
  return kDone;
}

QUARVEL_CLI_COMMAND({"detect", "detect IN [--json]",
                     "find the page in a photo: whether one was found, the confidence and its corners "
                     "(x0,y0,...,x3,y3 in pixels, clockwise from the page's top-left, as --corners takes them)",
                     Detect});

}  // namespace
}  // namespace quarvel::cli
