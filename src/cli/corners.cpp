/*
 * Turns the corner flags into a choice, and uses that choice to place a picture on the editor's
 * canvas. ChooseCorners checks what can be checked without the picture; PlaceWithCorners decodes
 * it, takes the corners from the flags or from detection, and hands them on for straightening. Two
 * pixel scales meet here: corners given and reported are in the declared size, while detection and
 * straightening work on the decoded bitmap, which may be smaller. The rounding helpers give
 * messages, text and JSON the same hundredths.
 */
#include "corners.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "codec/image_probe.hpp"
#include "detect/page_detect.hpp"
#include "scanner/placement.hpp"

namespace quarvel::cli {
namespace {

// How many times the page's size a reduced JPEG decode must cover when a part of it is
// flattened: a tilted or far-off page takes less of the picture than the page does.
constexpr double kFlattenCover = 1.5;

// The position in this table is the number of quarter turns, so "270" at index 3 means 3 turns and
// the order must stay. Matching is by text: "090" is refused.
constexpr std::string_view kDegrees[] = {"0", "90", "180", "270"};

// Corners given for another picture, or in other units, lie far off: each may be at most the
// picture's own size outside it.
void CheckNearPicture(const detect::Quad& quad, double width, double height) {
  for (const detect::Point& p : quad) {
    // For a picture 1000 wide, x may run from -1000 to 2000. The test is written for the accepted
    // case, so a NaN fails it and is refused too.
    if (p.x >= -width && p.x <= 2 * width && p.y >= -height && p.y <= 2 * height) continue;
    throw UsageError("--corners: the corner " + HundredthsText(p.x) + "," + HundredthsText(p.y) +
                     " lies far outside the " + HundredthsText(width) + " x " + HundredthsText(height) + " picture");
  }
}

}  // namespace

CornerChoice ChooseCorners(const Args& args) {
  CornerChoice c;
  for (const auto& [name, value] : args.Ordered()) {
    const bool ours =
        std::find(kCornerValueOptions.begin(), kCornerValueOptions.end(), name) != kCornerValueOptions.end() ||
        std::find(kCornerFlags.begin(), kCornerFlags.end(), name) != kCornerFlags.end();
    if (ours && c.first_flag.empty()) c.first_flag = "--" + name;
  }
  c.detect = args.Flag("detect");
  if (auto text = args.Value("corners")) {
    std::string error;
    c.corners = detect::ParseCorners(*text, &error);
    if (!c.corners) throw UsageError("--corners '" + Shown(*text) + "': " + error);
  }
  if (c.detect && c.corners) throw UsageError("give --detect or --corners, not both");
  // "--rotate 0" still sets turns, so any() is true and the picture takes the straightening path.
  if (auto degrees = args.Value("rotate")) {
    const auto* it = std::find(std::begin(kDegrees), std::end(kDegrees), *degrees);
    if (it == std::end(kDegrees)) throw UsageError("--rotate takes 90, 180 or 270 (degrees clockwise)");
    c.turns = static_cast<int>(it - std::begin(kDegrees));
  }
  return c;
}

std::string PlaceWithCorners(PageEditor& editor, std::span<const std::byte> bytes, const CornerChoice& choice,
                             int orientation, PlacedCorners* placed) {
  // On this path, and when decoding fails, placed is not written, so a caller must not read it as
  // a result.
  if (!choice.any()) return PlacePicture(editor, bytes, orientation);
  const int turns = choice.turns.value_or(0);
  const bool flattens = choice.detect || choice.corners || turns != 0;
  EditorPicture picture = DecodeForEditor(bytes, editor.kind(), flattens ? kFlattenCover : 1);
  if (!picture.ok()) return picture.error;
  const int w = picture.bitmap.width(), h = picture.bitmap.height();
  // Corners are in the pixels the picture declares; the decode may be reduced.
  const auto header = ProbeImage(bytes);
  const double full_w = header ? static_cast<double>(header->width) : w;
  const double full_h = header ? static_cast<double>(header->height) : h;
  // With 4000 pixels declared and 2000 decoded, kx is 0.5: a given x of 3000 becomes 1500 in the
  // bitmap, and a detected 1500 is reported as 3000. Without a readable header both factors are 1.
  const double kx = w / full_w, ky = h / full_h;

  // The whole picture stands when only --rotate is given or when detection finds no page.
  detect::Quad quad = detect::WholePicture(w, h);
  placed->found = false;
  if (choice.corners) {
    CheckNearPicture(*choice.corners, full_w, full_h);
    quad = detect::ScaleQuad(*choice.corners, kx, ky);
  } else if (choice.detect) {
    const detect::PageDetection found = detect::DetectPage(picture.bitmap);
    if (found.found) quad = found.quad;
    placed->found = found.found;
  }
  // Given corners are reported untouched, and a whole picture from its declared size, so neither
  // picks up rounding from being scaled down and back.
  if (choice.corners)
    placed->quad = *choice.corners;
  else if (detect::IsWholePicture(quad, w, h))
    placed->quad = detect::ScaleQuad(detect::WholePicture(1, 1), full_w, full_h);
  else
    placed->quad = detect::ScaleQuad(quad, 1 / kx, 1 / ky);
  placed->turns = turns;
  PlaceStraightened(editor, std::move(picture), quad, turns);
  return "";
}

// 120.456 becomes 120.46. A value such as -0.004 rounds to negative zero, which compares equal to
// 0 and is replaced.
double Hundredths(double v) {
  const double r = std::round(v * 100) / 100;
  return r == 0 ? 0.0 : r;  // no "-0"
}

std::string HundredthsText(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, Hundredths(v)).ptr);
}

std::string CornersText(const detect::Quad& quad) {
  std::string text;
  for (const detect::Point& p : quad)
    text += (text.empty() ? "" : ",") + HundredthsText(p.x) + "," + HundredthsText(p.y);
  return text;
}

Json CornersJson(const detect::Quad& quad) {
  Json corners = Json::array();
  for (const detect::Point& p : quad) corners.push_back({Hundredths(p.x), Hundredths(p.y)});
  return corners;
}

}  // namespace quarvel::cli
