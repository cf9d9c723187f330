/*
 * Builds quads from four lines and moves their sides onto edges in a picture. QuadFromSides,
 * GrowQuad and RefineQuad each prepare one line per side, in order round the quad, and leave it to
 * Corners to intersect neighbours and reject bad shapes. RefineQuad gets its lines from FitSide,
 * which reads brightness only through the Sampler, so the same fit runs on a reduced grey copy or
 * on the full picture. Outward normals are derived from the direction of travel, so quads to be
 * grown or refined must be clockwise.
 */
#include "detect/detect_sides.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarvel::detect {
namespace {

// The corners where consecutive lines meet, when they make a convex quad not far outside
// the picture.
std::optional<Quad> Corners(const std::array<Line, 4>& lines, int w, int h) {
  Quad q;
  for (size_t i = 0; i < 4; ++i) {
    // Corner i is where side i begins, so with lines built from a clockwise quad the result keeps
    // that quad's corner numbering.
    const auto c = Meet(lines[(i + 3) % 4], lines[i]);
    if (!c) return std::nullopt;
    if (c->x < -0.5 * w || c->x > 1.5 * w || c->y < -0.5 * h || c->y > 1.5 * h) return std::nullopt;
    q[i] = *c;
  }
  if (!IsConvex(q)) return std::nullopt;
  if (!IsClockwise(q)) std::reverse(q.begin(), q.end());
  return q;
}

// A total least-squares line through the points.
Line FitLine(const std::vector<Point>& pts) {
  double mx = 0, my = 0;
  for (const Point& p : pts) mx += p.x, my += p.y;
  mx /= static_cast<double>(pts.size());
  my /= static_cast<double>(pts.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point& p : pts) {
    const double x = p.x - mx, y = p.y - my;
    sxx += x * x, sxy += x * y, syy += y * y;
  }
  // The direction of greatest spread, which minimises distances perpendicular to the line.
  // Vertical sides need no special case: sxx = 0 and sxy = 0 give an angle of pi/2.
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  return {{mx, my}, {std::cos(angle), std::sin(angle)}};
}

// The side a -> b of a clockwise quad fitted to the picture's strongest step along it.
std::optional<Line> FitSide(const Point& a, const Point& b, const Sampler& sample, double reach) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  if (len < 8) return std::nullopt;
  const double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
  // With y pointing down, a clockwise quad's top side runs along (1, 0), and its normal (0, -1)
  // points up, out of the sheet.
  const double nx = dy, ny = -dx;  // outwards
  // One pixel more than reach on both ends, so a step at the limit still has neighbours: reach 4
  // gives offsets -5 to 5, a span of 11.
  const int r = static_cast<int>(std::ceil(reach)) + 1;
  const int span = 2 * r + 1;
  // Near the corners the neighbouring sides' steps are within reach: left out.
  const double skip = std::min(0.3, (reach + 2) / len);
  const int n = std::clamp(static_cast<int>(len / 4), 12, 80);
  std::vector<Point> at;
  std::vector<double> profiles;
  std::vector<double> v(static_cast<size_t>(span));
  double trend = 0;
  for (int k = 0; k < n; ++k) {
    const double t = skip + (1 - 2 * skip) * k / (n - 1);
    const double px = a.x + t * (b.x - a.x), py = a.y + t * (b.y - a.y);
    bool ok = true;
    for (int j = 0; j < span && ok; ++j) {
      const double o = j - r;
      double sum = 0;
      // Averaging three points along the side dampens noise without blurring the step across it.
      for (const double e : {-1.5, 0.0, 1.5}) {
        double value = 0;
        ok = ok && sample(px + o * nx + e * dx, py + o * ny + e * dy, &value);
        sum += value;
      }
      v[static_cast<size_t>(j)] = sum / 3;
    }
    // A profile that leaves the picture at any point is dropped whole, so the stored profiles all
    // have span values and match `at` by index.
    if (!ok) continue;
    at.push_back({px, py});
    profiles.insert(profiles.end(), v.begin(), v.end());
    trend += v.back() - v.front();
  }
  const size_t got = at.size();
  if (got < 6) return std::nullopt;
  // The sheet's side steps the same way all along (usually darker outside).
  const double sign = trend < 0 ? -1 : 1;
  std::vector<Point> edge;
  for (size_t k = 0; k < got; ++k) {
    const double* p = profiles.data() + k * static_cast<size_t>(span);
    int best = -1;
    double best_step = 3;  // grey levels: less is noise
    for (int j = 0; j + 1 < span; ++j) {
      const double step = sign * (p[j + 1] - p[j]);
      if (step > best_step) best_step = step, best = j;
    }
    if (best < 0) continue;
    // Step j lies between samples j and j + 1, hence the half: with r = 5, best = 5 means 0.5
    // pixels outwards.
    double offset = best - r + 0.5;
    if (best > 0 && best + 2 < span) {
      const double l = sign * (p[best] - p[best - 1]), m = best_step, rr = sign * (p[best + 2] - p[best + 1]);
      const double denom = l - 2 * m + rr;
      // The peak of a parabola through three neighbouring steps gives the subpixel place: steps 4,
      // 10, 8 have denom -8 and add 0.25.
      if (denom < 0) offset += std::clamp(0.5 * (l - rr) / denom, -0.5, 0.5);
    }
    edge.push_back({at[k].x + offset * nx, at[k].y + offset * ny});
  }
  // At least 30% of the usable profiles must show the step. The same minimum holds after outliers
  // are dropped, so a few agreeing points cannot carry a side.
  const size_t need = std::max<size_t>(6, got * 3 / 10);
  if (edge.size() < need) return std::nullopt;
  Line line = FitLine(edge);
  // Samples off the line (a thumb, a shadow's edge, a fold) are dropped and the rest fitted again.
  for (int round = 0; round < 2; ++round) {
    std::vector<double> d;
    for (const Point& p : edge) d.push_back(DistanceTo(line, p));
    std::vector<double> sorted = d;
    // Sorting works on a copy, as d must stay aligned with edge.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    // Based on the median, which a minority of stray points barely moves. The floor of 0.75 pixels
    // keeps good points when the fit is almost exact.
    const double limit = std::max(0.75, 2.5 * sorted[sorted.size() / 2]);
    std::vector<Point> kept;
    for (size_t i = 0; i < edge.size(); ++i)
      if (d[i] <= limit) kept.push_back(edge[i]);
    if (kept.size() < need) return std::nullopt;
    edge.swap(kept);
    line = FitLine(edge);
  }
  // Keep the direction of travel, for the corners' order.
  if (line.d.x * dx + line.d.y * dy < 0) line.d = {-line.d.x, -line.d.y};
  return line;
}

}  // namespace

Line Through(const Point& a, const Point& b) {
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  // Coincident points have no direction; an arbitrary unit vector keeps Line's unit length rule.
  if (len <= 0) return {a, {1, 0}};
  return {a, {(b.x - a.x) / len, (b.y - a.y) / len}};
}

std::optional<Point> Meet(const Line& a, const Line& b) {
  const double det = a.d.x * b.d.y - a.d.y * b.d.x;
  // For unit directions det is the sine of the angle between the lines, so this cutoff does not
  // depend on picture size.
  if (std::abs(det) < 1e-6) return std::nullopt;
  const double t = ((b.p.x - a.p.x) * b.d.y - (b.p.y - a.p.y) * b.d.x) / det;
  return Point{a.p.x + t * a.d.x, a.p.y + t * a.d.y};
}

// The cross product equals the distance only because d has unit length. The line is endless, so q
// may lie beyond the points it was made from.
double DistanceTo(const Line& l, const Point& q) { return std::abs((q.x - l.p.x) * l.d.y - (q.y - l.p.y) * l.d.x); }

bool SampleGrey(const cv::Mat& grey, double x, double y, double* value) {
  const double fx = x - 0.5, fy = y - 0.5;
  // Written as a negated test so that NaN coordinates are refused too. The outer half pixel of the
  // picture also counts as outside, and value is then left untouched.
  if (!(fx >= 0 && fy >= 0 && fx <= grey.cols - 1 && fy <= grey.rows - 1)) return false;
  // Stops at the last but one column so x1 exists: with 10 columns, x = 9.5 gives x0 = 8 and ax =
  // 1. A single column uses itself twice.
  const int x0 = std::min(static_cast<int>(fx), grey.cols - 2 < 0 ? 0 : grey.cols - 2);
  const int y0 = std::min(static_cast<int>(fy), grey.rows - 2 < 0 ? 0 : grey.rows - 2);
  const int x1 = std::min(x0 + 1, grey.cols - 1), y1 = std::min(y0 + 1, grey.rows - 1);
  const double ax = fx - x0, ay = fy - y0;
  const auto* r0 = grey.ptr<std::uint8_t>(y0);
  const auto* r1 = grey.ptr<std::uint8_t>(y1);
  *value = (1 - ay) * ((1 - ax) * r0[x0] + ax * r0[x1]) + ay * ((1 - ax) * r1[x0] + ax * r1[x1]);
  return true;
}

namespace {
double Luma(Pixel p) {
  const double a = AlphaOf(p) / 255.0;
  const double l = 0.299 * RedOf(p) + 0.587 * GreenOf(p) + 0.114 * BlueOf(p);
  // Blending the brightness equals blending each channel over white, as the three weights add up
  // to 1.
  return l * a + 255 * (1 - a);
}
}  // namespace

// Interpolates like SampleGrey but converts just the four pixels it needs, which spares a grey
// copy of the full picture.
bool SampleLuminance(ConstBitmapView picture, double x, double y, double* value) {
  const double fx = x - 0.5, fy = y - 0.5;
  const int w = picture.width(), h = picture.height();
  if (!(fx >= 0 && fy >= 0 && fx <= w - 1 && fy <= h - 1)) return false;
  const int x0 = std::max(0, std::min(static_cast<int>(fx), w - 2));
  const int y0 = std::max(0, std::min(static_cast<int>(fy), h - 2));
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double ax = fx - x0, ay = fy - y0;
  *value = (1 - ay) * ((1 - ax) * Luma(picture.at(x0, y0)) + ax * Luma(picture.at(x1, y0))) +
           ay * ((1 - ax) * Luma(picture.at(x0, y1)) + ax * Luma(picture.at(x1, y1)));
  return true;
}

std::optional<Quad> QuadFromSides(const std::vector<Point>& outline, int w, int h) {
  const size_t n = outline.size();
  if (n < 4) return std::nullopt;
  if (n == 4) {
    Quad q{outline[0], outline[1], outline[2], outline[3]};
    if (!IsConvex(q)) return std::nullopt;
    return OrderCorners(q);
  }
  const auto on_border = [w, h](const Point& p) { return p.x <= 2 || p.y <= 2 || p.x >= w - 2 || p.y >= h - 2; };
  struct Side {
    size_t index;
    double length;
  };
  std::vector<Side> sides;
  for (size_t i = 0; i < n; ++i) {
    const Point &a = outline[i], &b = outline[(i + 1) % n];
    // The two ends may lie on different borders, as when the frame cuts a corner off. Without that
    // side, the sides next to it are extended to meet at the lost corner.
    if (on_border(a) && on_border(b)) continue;
    sides.push_back({i, std::hypot(b.x - a.x, b.y - a.y)});
  }
  if (sides.size() < 4) return std::nullopt;
  std::partial_sort(sides.begin(), sides.begin() + 4, sides.end(),
                    [](const Side& a, const Side& b) { return a.length > b.length; });
  sides.resize(4);
  // Back into outline order, since Corners intersects consecutive lines and order by length would
  // pair the wrong sides.
  std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) { return a.index < b.index; });
  std::array<Line, 4> lines;
  for (size_t i = 0; i < 4; ++i) lines[i] = Through(outline[sides[i].index], outline[(sides[i].index + 1) % n]);
  const auto q = Corners(lines, w, h);
  if (!q) return std::nullopt;
  return OrderCorners(*q);
}

std::optional<Quad> GrowQuad(const Quad& q, double distance, int w, int h) {
  std::array<Line, 4> lines;
  for (size_t i = 0; i < 4; ++i) {
    lines[i] = Through(q[i], q[(i + 1) % 4]);
    // Shifts the line along its outward normal (d.y, -d.x): for a top side and distance 3.5, p.y
    // falls by 3.5.
    lines[i].p = {lines[i].p.x + distance * lines[i].d.y, lines[i].p.y - distance * lines[i].d.x};
  }
  return Corners(lines, w, h);
}

std::optional<Quad> RefineQuad(const Quad& q, const Sampler& sample, double reach, int w, int h) {
  std::array<Line, 4> lines;
  int moved = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Point &a = q[i], &b = q[(i + 1) % 4];
    if (const auto fitted = FitSide(a, b, sample, reach)) {
      lines[i] = *fitted;
      ++moved;
    } else {
      lines[i] = Through(a, b);
    }
  }
  // With no side fitted the result would merely repeat q, so failure is reported instead.
  if (moved == 0) return std::nullopt;
  const auto out = Corners(lines, w, h);
  if (!out) return std::nullopt;
  // The corners follow the sides' shifts; a corner far off means a side jumped to another edge.
  const double limit = 3 * reach + 2;
  for (size_t i = 0; i < 4; ++i)
    if (std::hypot((*out)[i].x - q[i].x, (*out)[i].y - q[i].y) > limit) return std::nullopt;
  return out;
}

}  // namespace quarvel::detect
