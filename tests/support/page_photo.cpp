/*
 * Paints synthetic photos of a paper sheet on a desk and reports exactly where its corners lie. A
 * background comes first, then the sheet, projected as a tilted camera would see it and warped
 * into place, then whatever disturbs the view, and last the light, blur, noise and JPEG loss of a
 * real picture. Corners run top-left, top-right, bottom-right, bottom-left of the sheet
 * throughout, and the warp and the thumb depend on that order. One random generator is passed
 * through all steps, so adding, removing or reordering a draw changes everything drawn after it
 * for the same seed.
 */
#include "page_photo.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "raster/cv_view.hpp"

namespace quarvel::test {
namespace {

using detect::Point;
using detect::Quad;
constexpr double kPi = 3.14159265358979323846;

// Helpers take this by reference, because a copy would replay the same numbers. The standard fixes
// the output of mt19937 but not that of the distributions, so pictures may differ between standard
// libraries.
class Dice {
 public:
  explicit Dice(unsigned seed) : gen_(seed) {}
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
  // Both ends are included: Int(0, 3) can name each of a quad's four sides.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  unsigned Seed() { return static_cast<unsigned>(gen_()); }

 private:
  std::mt19937 gen_;
};

// Smooth random variation: noise at a coarse grid, enlarged.
cv::Mat Blotches(Dice& dice, cv::Size size, int cell, double amplitude) {
  // The grid has one node per `cell` pixels plus two: a 1000 x 750 image with cell 60 gets 18 x 14
  // nodes. At least two each way leaves something to interpolate.
  cv::Mat coarse(std::max(2, size.height / cell + 2), std::max(2, size.width / cell + 2), CV_32F);
  // Takes a single number from dice however large the grid is, so the size does not shift later
  // draws.
  cv::RNG rng(dice.Seed());
  // The amplitude is a standard deviation, not a limit: values beyond it are common, and users of
  // the result must clamp.
  rng.fill(coarse, cv::RNG::NORMAL, 0, amplitude);
  cv::Mat out;
  cv::resize(coarse, out, size, 0, 0, cv::INTER_CUBIC);
  return out;
}

// Backgrounds are made at most this large and enlarged: their detail is coarse anyway.
cv::Size WorkSize(int w, int h) {
  // 4000 x 3000 gives k = 0.25 and a 1000 x 750 work image; smaller photos keep their size because
  // k stops at 1.
  const double k = std::min(1.0, 1000.0 / std::max(w, h));
  return {std::max(2, static_cast<int>(w * k)), std::max(2, static_cast<int>(h * k))};
}

cv::Mat Enlarge(const cv::Mat& m, int w, int h) {
  // Without a change of size the result shares its pixels with m instead of copying them.
  if (m.cols == w && m.rows == h) return m;
  cv::Mat out;
  cv::resize(m, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
  return out;
}

// Planks of wood: grain along the planks, dark joints, light and dark streaks.
cv::Mat Wood(Dice& dice, int w, int h) {
  const cv::Size s = WorkSize(w, h);
  const cv::Mat warp = Blotches(dice, s, 60, 12), tone = Blotches(dice, s, 25, 18);
  const double period = dice.Uniform(7, 16), plank = dice.Uniform(120, 220), turn = dice.Uniform(-0.4, 0.4);
  const cv::Vec3d base(dice.Uniform(40, 70), dice.Uniform(85, 115), dice.Uniform(130, 170));
  cv::Mat out(s, CV_8UC3);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      // Coordinates turned with the planks: u runs along them and v across, so grain and joints
      // depend on v.
      const double u = x * std::cos(turn) + y * std::sin(turn), v = -x * std::sin(turn) + y * std::cos(turn);
      const double grain = std::sin(2 * kPi * (v + warp.at<float>(y, x)) / period);
      // A joint is dark where the distance across leaves less than 2.5 after division by the plank
      // width: with planks of 150, 301 leaves 1 and is dark, 310 leaves 10 and is not. Since abs
      // mirrors the pattern, the joint at v = 0 is about twice as wide.
      const double joint = std::fmod(std::abs(v) + 1000 * plank, plank) < 2.5 ? -45 : 0;
      const double shade = 28 * grain + tone.at<float>(y, x) + joint + 6 * std::sin(u / 37.0);
      cv::Vec3b& p = out.at<cv::Vec3b>(y, x);
      // One factor for the three channels keeps the hue of the wood: a shade of -45 multiplies by
      // 0.625. The cast clamps to 0..255.
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(base[c] * (1 + shade / 120.0));
    }
  return Enlarge(out, w, h);
}

// A plain desk of the given colour with a faint texture.
cv::Mat Desk(Dice& dice, int w, int h, cv::Vec3d colour, double texture) {
  const cv::Size s = WorkSize(w, h);
  const cv::Mat fine = Blotches(dice, s, 3, texture), coarse = Blotches(dice, s, 80, texture);
  cv::Mat out(s, CV_8UC3);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const double d = fine.at<float>(y, x) + coarse.at<float>(y, x);
      cv::Vec3b& p = out.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(colour[c] + d);
    }
  return Enlarge(out, w, h);
}

// A flat page w x h: off-white paper, a heading, lines of words, sometimes a stamp.
cv::Mat FlatPage(Dice& dice, int w, int h) {
  const double white = dice.Uniform(235, 250);
  // Channels are in BGR order, so blue loses the most and the paper is slightly warm.
  cv::Mat page(h, w, CV_8UC3, cv::Scalar(white - dice.Uniform(0, 8), white - dice.Uniform(0, 4), white));
  const int margin = w / 10;
  const int line = std::max(3, h / 45);
  int y = margin;
  cv::rectangle(page, cv::Rect(margin, y, w / 2, line * 3 / 2), cv::Scalar(40, 40, 40), cv::FILLED);
  y += line * 3;
  while (y < h - margin) {
    int x = margin;
    // About one line in seven stops after a third of the width, like the end of a paragraph.
    const int end = dice.Chance(0.15) ? margin + w / 3 : w - margin;
    while (x < end) {
      const int word = std::max(2, static_cast<int>(dice.Uniform(0.03, 0.12) * w));
      const int ink = dice.Int(20, 90);
      // The last word is cut at the line's end so that the margin stays blank.
      cv::rectangle(page, cv::Rect(x, y, std::min(word, end - x), std::max(1, line / 2)), cv::Scalar(ink, ink, ink),
                    cv::FILLED);
      x += word + std::max(2, w / 60);
    }
    y += dice.Chance(0.1) ? 2 * line : line;
  }
  if (dice.Chance(0.5)) {
    const cv::Scalar ink = dice.Chance(0.5) ? cv::Scalar(60, 40, 200) : cv::Scalar(170, 60, 40);
    const cv::Point c(static_cast<int>(w * dice.Uniform(0.55, 0.8)), static_cast<int>(h * dice.Uniform(0.6, 0.85)));
    cv::circle(page, c, w / 9, ink, std::max(2, w / 80));
    cv::circle(page, c, w / 14, ink, std::max(1, w / 120));
  }
  return page;
}

// Where a camera (focal length f, looking at the photo's centre) sees a w_mm x h_mm sheet
// turned in its plane by `spin` and tilted by `tilt` about an axis in its plane at `axis`.
Quad Seen(double w_mm, double h_mm, double spin, double tilt, double axis) {
  const double ax = std::cos(axis), ay = std::sin(axis);
  const double c = std::cos(tilt), s = std::sin(tilt);
  // Rotation about the unit axis (ax, ay, 0) by tilt (Rodrigues).
  const double r[3][3] = {{c + ax * ax * (1 - c), ax * ay * (1 - c), ay * s},
                          {ax * ay * (1 - c), c + ay * ay * (1 - c), -ax * s},
                          {-ay * s, ax * s, c}};
  // This corner order, clockwise with y pointing down, is the one that Place keeps and Homography
  // expects.
  const double corners[4][2] = {
      {-w_mm / 2, -h_mm / 2}, {w_mm / 2, -h_mm / 2}, {w_mm / 2, h_mm / 2}, {-w_mm / 2, h_mm / 2}};
  // The distance keeps z + distance positive at any tilt: an A4 corner is about 182 mm from the
  // centre, the camera 653 mm. The focal length can be 1 because Place rescales the result, so
  // only the shape matters.
  const double distance = 2.2 * std::max(w_mm, h_mm), f = 1;
  Quad q;
  for (size_t i = 0; i < 4; ++i) {
    // The spin in the sheet's own plane comes before the tilt; swapped, the tilt axis would turn
    // with the sheet.
    const double x0 = corners[i][0] * std::cos(spin) - corners[i][1] * std::sin(spin);
    const double y0 = corners[i][0] * std::sin(spin) + corners[i][1] * std::cos(spin);
    const double x = r[0][0] * x0 + r[0][1] * y0, y = r[1][0] * x0 + r[1][1] * y0, z = r[2][0] * x0 + r[2][1] * y0;
    q[i] = {f * x / (z + distance), f * y / (z + distance)};
  }
  return q;
}

// The quad scaled so that its bounding box spans `fill` of the photo's shorter fit, and
// moved to (cx, cy).
Quad Place(const Quad& q, int w, int h, double fill, double cx, double cy) {
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const Point& p : q)
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  // The tighter direction decides. A box of 0.3 x 0.45 in a 3000 x 4000 photo with fill 0.8 gets k
  // = 0.8 * min(10000, 8889) = 7111, so it becomes 2133 x 3200. The quad must have some width and
  // height, or this divides by zero.
  const double k = fill * std::min(w / (x1 - x0), h / (y1 - y0));
  Quad out;
  // The centre of the bounding box goes to (cx, cy), not the projected centre of the sheet, so
  // with a fill below 1 and the photo's middle as target all corners are inside the frame.
  for (size_t i = 0; i < 4; ++i) out[i] = {cx + k * (q[i].x - (x0 + x1) / 2), cy + k * (q[i].y - (y0 + y1) / 2)};
  return out;
}

// Quad coordinates count from the outer corner of the first pixel, while OpenCV puts whole numbers
// at pixel centres; hence the half pixel taken off on both sides. A page 210 pixels wide spans
// -0.5 to 209.5, its full outer edges. Without the shift the drawn sheet would sit half a pixel
// away from the reported corners.
cv::Mat Homography(const cv::Mat& page, const Quad& q) {
  const float pw = static_cast<float>(page.cols), ph = static_cast<float>(page.rows);
  const cv::Point2f from[4] = {{-0.5f, -0.5f}, {pw - 0.5f, -0.5f}, {pw - 0.5f, ph - 0.5f}, {-0.5f, ph - 0.5f}};
  cv::Point2f to[4];
  for (size_t i = 0; i < 4; ++i) to[i] = {static_cast<float>(q[i].x - 0.5), static_cast<float>(q[i].y - 0.5)};
  return cv::getPerspectiveTransform(from, to);
}

// Rounding to whole pixels is good enough for the blurred shadow; the sheet itself is warped from
// the unrounded corners.
std::vector<cv::Point> Polygon(const Quad& q) {
  std::vector<cv::Point> pts;
  for (const Point& p : q) pts.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  return pts;
}

// Multiplies the photo by (1 - strength * mask), the mask blurred to a soft edge.
void Darken(cv::Mat& photo, cv::Mat mask, double blur, double strength) {
  // The conversion changes the type and so allocates new pixels, which leaves the caller's mask as
  // it was.
  mask.convertTo(mask, CV_32F, 1 / 255.0);
  if (blur > 0) cv::GaussianBlur(mask, mask, cv::Size(), blur);
  for (int y = 0; y < photo.rows; ++y)
    for (int x = 0; x < photo.cols; ++x) {
      cv::Vec3b& p = photo.at<cv::Vec3b>(y, x);
      // With strength 0.3, full mask turns 200 into 140, and the blurred rim fades between the
      // two.
      const double k = 1 - strength * mask.at<float>(y, x);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(p[c] * k);
    }
}

// Draws a sheet (its soft contact shadow first) onto the photo.
void DrawSheet(cv::Mat& photo, const cv::Mat& page, const Quad& q, double scale) {
  cv::Mat shadow(photo.size(), CV_8U, cv::Scalar(0));
  std::vector<cv::Point> pts = Polygon(q);
  // Offset and blur follow the photo's longer side: at 4000 pixels the shadow moves by 16 and is
  // blurred with a sigma of 24.
  const int off = std::max(1, static_cast<int>(std::lround(0.004 * scale)));
  for (cv::Point& p : pts) p += cv::Point(off, off);
  cv::fillConvexPoly(shadow, pts, cv::Scalar(255));
  Darken(photo, shadow, 0.006 * scale, 0.3);
  // The transparent border leaves pixels outside the page untouched, so the desk survives. This
  // needs the photo to have the page's type already, otherwise OpenCV would allocate a new image
  // for the output.
  cv::warpPerspective(page, photo, Homography(page, q), photo.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
}

// A thumb from outside the page over the middle part of side `side`.
void DrawThumb(cv::Mat& photo, const Quad& q, Dice& dice, double scale) {
  const size_t side = static_cast<size_t>(dice.Int(0, 3));
  const Point a = q[side], b = q[(side + 1) % 4];
  const double t = dice.Uniform(0.1, 0.9);
  const double px = a.x + t * (b.x - a.x), py = a.y + t * (b.y - a.y);
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // Outwards holds only for the clockwise corner order: for the top side from (0, 0) to (100, 0)
  // it gives (0, -1), which is up.
  const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;  // outwards
  const double width = 0.05 * scale, depth = 0.045 * scale;
  // The centre lies 0.9 depth outside and the ellipse reaches 2 depths each way, so the tip covers
  // 1.1 depths of the page. At a scale of 4000 that is 198 pixels.
  const cv::Point2f centre(static_cast<float>(px + nx * (0.9 * depth)), static_cast<float>(py + ny * (0.9 * depth)));
  const float angle = static_cast<float>(std::atan2(ny, nx) * 180 / kPi);
  const cv::RotatedRect thumb(centre, cv::Size2f(static_cast<float>(4 * depth), static_cast<float>(width)), angle);
  const cv::Scalar skin(dice.Uniform(110, 150), dice.Uniform(140, 170), dice.Uniform(200, 230));
  cv::ellipse(photo, thumb, skin, cv::FILLED, cv::LINE_AA);
  cv::ellipse(photo, cv::RotatedRect(centre, thumb.size * 0.7f, angle), skin * 1.04, cv::FILLED, cv::LINE_AA);
}

// Uneven light, a little blur, sensor noise and JPEG compression.
Bitmap Finish(cv::Mat photo, Dice& dice) {
  const double scale = std::max(photo.cols, photo.rows);
  // The work image is at most 1000 long, so cell 400 gives a grid of at most 4 nodes each way:
  // very broad changes of light, with a deviation of 6 percent.
  const cv::Mat light = Blotches(dice, WorkSize(photo.cols, photo.rows), 400, 0.06);
  const cv::Mat big = Enlarge(light, photo.cols, photo.rows);
  const double gx = dice.Uniform(-0.12, 0.12), gy = dice.Uniform(-0.12, 0.12);
  for (int y = 0; y < photo.rows; ++y)
    for (int x = 0; x < photo.cols; ++x) {
      // In a landscape photo gx = 0.12 alone runs from 0.94 at the left edge to 1.06 at the right.
      const double k = 1 + big.at<float>(y, x) + gx * (x / scale - 0.5) + gy * (y / scale - 0.5);
      // The parameter is a Mat header that shares the caller's pixels, so the caller's photo
      // changes too; call this as the last step.
      cv::Vec3b& p = photo.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uchar>(p[c] * k);
    }
  // The sigma is 0.6 to 1.2 pixels up to a longer side of 1500 and grows from there, doubling at
  // 3000. Noise comes after the blur, which would otherwise smooth it away.
  cv::GaussianBlur(photo, photo, cv::Size(), dice.Uniform(0.6, 1.2) * std::max(1.0, scale / 1500));
  cv::Mat noise(photo.size(), CV_16SC3);
  cv::RNG rng(dice.Seed());
  rng.fill(noise, cv::RNG::NORMAL, 0, dice.Uniform(2, 5));
  cv::Mat noisy;
  // Signed 16-bit sums keep negative noise and overshoot until the final conversion clamps them: 3
  // - 5 is held as -2 and then becomes 0.
  photo.convertTo(noisy, CV_16SC3);
  noisy += noise;
  noisy.convertTo(photo, CV_8UC3);
  std::vector<uchar> jpeg;
  cv::imencode(".jpg", photo, jpeg, {cv::IMWRITE_JPEG_QUALITY, dice.Int(75, 92)});
  const cv::Mat decoded = cv::imdecode(jpeg, cv::IMREAD_COLOR);
  Bitmap out = Bitmap::ForOverwrite(photo.cols, photo.rows);
  cv::Mat view = AsMat(out.view());
  // Writes straight into the bitmap's memory, which relies on the view already having the size and
  // type of the result; otherwise OpenCV would give `view` a new buffer and `out` would stay
  // unfilled.
  cv::cvtColor(decoded, view, cv::COLOR_BGR2BGRA);
  return out;
}

}  // namespace

std::string_view PhotoKindName(PhotoKind kind) {
  // There is no default label, so compilers that check enum switches can point out a kind without
  // a name; the "?" answers values outside the enum.
  switch (kind) {
    case PhotoKind::kWood: return "wood";
    case PhotoKind::kDarkDesk: return "dark desk";
    case PhotoKind::kWhiteDesk: return "white desk";
    case PhotoKind::kSecondSheet: return "second sheet";
    case PhotoKind::kShadow: return "shadow";
    case PhotoKind::kHardShadow: return "hard shadow";
    case PhotoKind::kCornerOut: return "corner out";
    case PhotoKind::kThumb: return "thumb";
  }
  return "?";
}

PagePhoto MakePagePhoto(PhotoKind kind, unsigned seed, int width, int height) {
  // Mixing in the kind gives each kind its own numbers for the same seed; large seeds simply wrap
  // in unsigned arithmetic.
  Dice dice(seed * 7919u + static_cast<unsigned>(kind) * 104729u + 1);
  const double scale = std::max(width, height);
  cv::Mat photo;
  switch (kind) {
    case PhotoKind::kWood:
    case PhotoKind::kCornerOut:
    case PhotoKind::kThumb: photo = Wood(dice, width, height); break;
    case PhotoKind::kDarkDesk:
    case PhotoKind::kShadow:
      photo = Desk(dice, width, height, {dice.Uniform(25, 45), dice.Uniform(25, 45), dice.Uniform(30, 55)}, 4);
      break;
    case PhotoKind::kWhiteDesk: {
      // Paper starts at 235 to 250, so the sheet is only modestly brighter than this desk.
      const double g = dice.Uniform(195, 212);
      photo = Desk(dice, width, height, {g - dice.Uniform(0, 8), g, g + dice.Uniform(0, 6)}, 3);
      break;
    }
    case PhotoKind::kHardShadow: {
      // Mid-grey, so that the shadow below can push the paper under it: 235 to 250 times 0.4 to
      // 0.5 is 94 to 125, while the desk's darkest channel starts at 127 or more.
      const double g = dice.Uniform(135, 165);
      photo = Desk(dice, width, height, {g - 8, g, g + 5}, 4);
      break;
    }
    case PhotoKind::kSecondSheet: {
      const double g = dice.Uniform(90, 140);
      photo = Desk(dice, width, height, {g + 10, g, g - 15}, 5);
      break;
    }
  }
  // The sheet: A4 or Letter, usually upright in the photo.
  const bool letter = dice.Chance(0.4);
  double w_mm = letter ? 215.9 : 210, h_mm = letter ? 279.4 : 297;
  // The chance is drawn for landscape photos only, so the later draws differ between the two
  // orientations.
  if (width > height && dice.Chance(0.2)) std::swap(w_mm, h_mm);
  double spin = dice.Uniform(-18, 18) * kPi / 180;
  // Replaces the spin above with one of at least 8 degrees either way, so that one corner clearly
  // sticks out.
  if (kind == PhotoKind::kCornerOut) spin = (dice.Chance(0.5) ? 1 : -1) * dice.Uniform(8, 18) * kPi / 180;
  const double tilt = dice.Uniform(0, 35) * kPi / 180, axis = dice.Uniform(0, 2 * kPi);
  const Quad seen = Seen(w_mm, h_mm, spin, tilt, axis);
  // The page is smaller here, which leaves room for the second sheet to show around it.
  const double fill = kind == PhotoKind::kSecondSheet ? dice.Uniform(0.5, 0.65) : dice.Uniform(0.6, 0.85);
  double cx = width / 2.0, cy = height / 2.0;
  Quad truth = Place(seen, width, height, fill, cx, cy);
  if (kind == PhotoKind::kCornerOut) {
    // Slide the sheet sideways or up or down until the corner furthest that way is just
    // outside the frame; the sheet is turned enough that only that corner leaves it.
    const bool across = dice.Chance(0.5);
    const double way = dice.Chance(0.5) ? 1 : -1, beyond = dice.Uniform(0.01, 0.03) * scale;
    double furthest = -1e9;
    for (const Point& p : truth) furthest = std::max(furthest, way * (across ? p.x - width / 2.0 : p.y - height / 2.0));
    // With a width of 3000, sliding right, the furthest corner at 1100 from the middle and beyond
    // = 80, the shift is 1500 + 80 - 1100 = 480, which puts that corner 80 pixels past the edge.
    // The truth keeps it there, outside the photo.
    const double shift = way * ((across ? width : height) / 2.0 + beyond - furthest);
    for (Point& p : truth) p = across ? Point{p.x + shift, p.y} : Point{p.x, p.y + shift};
  }
  // The flat page at about the resolution it is seen at.
  double longest = 0;
  for (size_t i = 0; i < 4; ++i)
    longest = std::max(longest, std::hypot(truth[(i + 1) % 4].x - truth[i].x, truth[(i + 1) % 4].y - truth[i].y));
  const int page_h = std::max(40, static_cast<int>(longest * std::max(w_mm, h_mm) / h_mm));
  // The page is composed upright whatever the sheet's orientation: for A4, a height of 1000 gives
  // a width of 707.
  const int page_w = std::max(30, static_cast<int>(page_h * std::min(w_mm, h_mm) / std::max(w_mm, h_mm)));
  cv::Mat page = FlatPage(dice, page_w, page_h);
  // A landscape sheet needs its bitmap on its side, or the warp would squeeze upright text into a
  // wide quad.
  if (w_mm > h_mm) cv::rotate(page, page, cv::ROTATE_90_CLOCKWISE);

  if (kind == PhotoKind::kSecondSheet) {
    // Another sheet, turned and moved, partly under the page.
    const double turn = dice.Uniform(8, 25) * kPi / 180 * (dice.Chance(0.5) ? 1 : -1);
    const double dx = dice.Uniform(0.15, 0.3) * (truth[1].x - truth[0].x) * (dice.Chance(0.5) ? 1 : -1);
    const double dy = dice.Uniform(0.1, 0.25) * (truth[3].y - truth[0].y) * (dice.Chance(0.5) ? 1 : -1);
    Quad under;
    const double mx = (truth[0].x + truth[2].x) / 2, my = (truth[0].y + truth[2].y) / 2;
    for (size_t i = 0; i < 4; ++i) {
      const double x = truth[i].x - mx, y = truth[i].y - my;
      // Turns the already projected corners about the page's middle, so the lower sheet keeps the
      // same perspective shape.
      under[i] = {mx + dx + x * std::cos(turn) - y * std::sin(turn), my + dy + x * std::sin(turn) + y * std::cos(turn)};
    }
    cv::Mat other = FlatPage(dice, page.cols, page.rows);
    // A sheet 5 to 12 percent darker leaves a visible edge where the page lies on it; it has to be
    // drawn first to end up underneath.
    other *= dice.Uniform(0.88, 0.95);
    DrawSheet(photo, other, under, scale);
  }
  DrawSheet(photo, page, truth, scale);
  if (kind == PhotoKind::kShadow) {
    // A soft shadow whose edge crosses the page (a head or an arm between lamp and desk).
    cv::Mat mask(photo.size(), CV_8U, cv::Scalar(0));
    const double mx = (truth[0].x + truth[2].x) / 2, my = (truth[0].y + truth[2].y) / 2;
    const double a = dice.Uniform(0, 2 * kPi), r = dice.Uniform(0.15, 0.35) * scale;
    // The centre is 1.6 r from the page's middle and the half axes are 1.3 r and r, so the middle
    // stays lit: for r = 1000 the dark area stops 300 to 600 pixels short of it, before the blur.
    const cv::Point c(static_cast<int>(mx + std::cos(a) * r * 1.6), static_cast<int>(my + std::sin(a) * r * 1.6));
    cv::ellipse(mask, c, cv::Size(static_cast<int>(r * 1.3), static_cast<int>(r)), dice.Uniform(0, 180), 0, 360,
                cv::Scalar(255), cv::FILLED);
    Darken(photo, mask, 0.02 * scale, dice.Uniform(0.35, 0.55));
  }
  if (kind == PhotoKind::kHardShadow) {
    // Everything on one side of a line through the page, sharply edged and deep: the shaded
    // paper ends up darker than the lit desk beside it, so the sheet's edge changes sign.
    const double mx = (truth[0].x + truth[2].x) / 2, my = (truth[0].y + truth[2].y) / 2;
    // Four times the longer side is more than the photo's diagonal, so the rectangle below covers
    // everything on its side of the line.
    const double a = dice.Uniform(0, 2 * kPi), far = 4 * scale;
    const double ux = std::cos(a), uy = std::sin(a);  // along the shadow's edge
    const auto at = [&](double along, double across) {
      return cv::Point(static_cast<int>(mx + ux * along - uy * across),
                       static_cast<int>(my + uy * along + ux * across));
    };
    cv::Mat mask(photo.size(), CV_8U, cv::Scalar(0));
    const std::vector<cv::Point> half = {at(-far, 0), at(far, 0), at(far, far), at(-far, far)};
    cv::fillConvexPoly(mask, half, cv::Scalar(255));
    Darken(photo, mask, 0.0015 * scale, dice.Uniform(0.5, 0.6));
  }
  if (kind == PhotoKind::kThumb) DrawThumb(photo, truth, dice, scale);

  PagePhoto out;
  // These are the corners the page was warped to, unaffected by a shadow or a thumb that hides
  // part of the edge.
  out.truth = truth;
  out.page = Bitmap::ForOverwrite(page.cols, page.rows);
  cv::Mat page_view = AsMat(out.page.view());
  cv::cvtColor(page, page_view, cv::COLOR_BGR2BGRA);
  // The flat page is a separate bitmap, so it stays free of the light, blur and noise added here.
  out.photo = Finish(photo, dice);
  return out;
}

Bitmap MakePagelessPhoto(unsigned seed, int width, int height) {
  Dice dice(seed * 31337u + 5);
  const double scale = std::max(width, height);
  cv::Mat photo;
  // Seeds cycle through the backgrounds: 0, 3 and 6 give wood, 1 and 4 a dark desk, 2 and 5 a
  // wall.
  switch (seed % 3) {
    case 0: photo = Wood(dice, width, height); break;
    case 1: photo = Desk(dice, width, height, {40, 42, 48}, 5); break;
    default: photo = Desk(dice, width, height, {170, 185, 195}, 6); break;  // a painted wall
  }
  // A mug seen from above and a pen.
  const cv::Point mug(static_cast<int>(width * dice.Uniform(0.2, 0.8)),
                      static_cast<int>(height * dice.Uniform(0.2, 0.8)));
  cv::circle(photo, mug, static_cast<int>(0.08 * scale), cv::Scalar(dice.Uniform(0, 255), dice.Uniform(0, 255), 200),
             cv::FILLED, cv::LINE_AA);
  // The smaller disc leaves a rim: at a scale of 4000 the radii are 320 and 260, a ring 60 wide.
  cv::circle(photo, mug, static_cast<int>(0.065 * scale), cv::Scalar(30, 50, 70), cv::FILLED, cv::LINE_AA);
  const cv::Point pen(static_cast<int>(width * dice.Uniform(0.2, 0.8)),
                      static_cast<int>(height * dice.Uniform(0.2, 0.8)));
  // A long thin ellipse, 1000 x 48 pixels at a scale of 4000, gives straight edges that belong to
  // no page. It is drawn last and may cross the mug.
  cv::ellipse(photo,
              cv::RotatedRect(pen, cv::Size2f(static_cast<float>(0.25 * scale), static_cast<float>(0.012 * scale)),
                              static_cast<float>(dice.Uniform(0, 180))),
              cv::Scalar(150, 40, 20), cv::FILLED, cv::LINE_AA);
  return Finish(photo, dice);
}

}  // namespace quarvel::test
