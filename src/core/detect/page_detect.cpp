// Finding the sheet: a reduced copy of the picture gives candidate quads (contours of edge maps on luminance and
// saturation at two thresholds, the outlines of bright unsaturated regions, and quads of straight edge pieces and line
// segments), each candidate is scored by how well the picture supports it, the best few are refined on the reduced
// copy and the winner's sides are fitted once more on the full picture.
#include "detect/page_detect.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "detect/detect_lines.hpp"
#include "detect/detect_reduce.hpp"
#include "detect/detect_sides.hpp"
#include "detect/straighten.hpp"

namespace quarvel::detect {
namespace {

// The reduced copy's longer side: at most 640 pixels, and nearer 500 where a whole factor of a
// large picture allows it (the work grows with the copy's area, the accuracy comes from the
// sides fitted on the full picture).
int ReducedLongSide(int longer) {
  int factor = std::max(1, (longer + 639) / 640);
  if (longer / factor > 560 && longer / (factor + 1) >= 480) ++factor;
  return (longer + factor - 1) / factor;
}
// Below this score nothing looked enough like a sheet.
constexpr double kFoundScore = 0.3;

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The interior angle at corner i in degrees.
double CornerAngle(const Quad& q, int i) {
  const Point& p = q[static_cast<size_t>(i)];
  const Point& a = q[static_cast<size_t>((i + 3) % 4)];
  const Point& b = q[static_cast<size_t>((i + 1) % 4)];
  const double ax = a.x - p.x, ay = a.y - p.y, bx = b.x - p.x, by = b.y - p.y;
  const double c = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / 3.14159265358979;
}

// 1 for the corner angles a sheet seen at up to ~40 degrees of tilt shows, falling to 0
// for slivers.
double AngleTerm(const Quad& q) {
  double term = 1;
  for (int i = 0; i < 4; ++i) {
    const double a = CornerAngle(q, i);
    const double off = std::max(0.0, std::abs(a - 90) - 40);
    term *= Clamp01(1 - off / 25);
  }
  return term;
}

// Closeness of the sheet's estimated proportions to A4 or Letter; mild, since receipts,
// cards and cut sheets exist too.
double ProportionTerm(const Quad& q, int w, int h) {
  double r = EstimateAspect(q, w, h);
  if (!(r > 0) || !std::isfinite(r)) return 0.8;
  if (r < 1) r = 1 / r;
  double dev = 1e9;
  for (const double known : {std::sqrt(2.0), 11.0 / 8.5}) dev = std::min(dev, std::abs(r / known - 1));
  return 1 - 0.2 * Clamp01((dev - 0.04) / 0.3);
}

// Whether every corner of a is within `distance` of b's.
bool Near(const Quad& a, const Quad& b, double distance) {
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(a[i].x - b[i].x) > distance || std::abs(a[i].y - b[i].y) > distance) return false;
  return true;
}

struct Candidate {
  Quad quad;  // reduced-copy coordinates
  double score = 0;
};

class Detector {
 public:
  explicit Detector(const Reduced& r) : small_(r) {
    w_ = small_.bgr.cols;
    h_ = small_.bgr.rows;
    cv::cvtColor(small_.bgr, lum_, cv::COLOR_BGR2GRAY);
    sat_.create(h_, w_, CV_8U);
    paper_.create(h_, w_, CV_8U);
    for (int y = 0; y < h_; ++y) {
      const auto* p = small_.bgr.ptr<cv::Vec3b>(y);
      const auto* l = lum_.ptr<std::uint8_t>(y);
      auto* s = sat_.ptr<std::uint8_t>(y);
      auto* q = paper_.ptr<std::uint8_t>(y);
      for (int x = 0; x < w_; ++x) {
        const int hi = std::max({p[x][0], p[x][1], p[x][2]}), lo = std::min({p[x][0], p[x][1], p[x][2]});
        s[x] = static_cast<std::uint8_t>(hi - lo);
        q[x] = static_cast<std::uint8_t>(std::clamp(l[x] - 2 * (hi - lo), 0, 255));
      }
    }
    cv::GaussianBlur(lum_, lum_blur_, cv::Size(5, 5), 0);
    cv::GaussianBlur(sat_, sat_blur_, cv::Size(5, 5), 0);
    cv::GaussianBlur(paper_, paper_blur_, cv::Size(5, 5), 0);
    cv::Sobel(lum_blur_, gx_, CV_16S, 1, 0);
    cv::Sobel(lum_blur_, gy_, CV_16S, 0, 1);
  }

  std::vector<Candidate> Candidates() {
    std::vector<Quad> quads;
    std::vector<Segment> segments;
    const auto from_edges = [&](const cv::Mat& channel, double lo, double hi) {
      cv::Mat edges;
      cv::Canny(channel, edges, lo, hi);
      cv::dilate(edges, edges, cv::Mat());
      std::vector<std::vector<cv::Point>> contours;
      cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
      AddContours(contours, quads);
      CollectSegments(contours, 0.12 * std::min(w_, h_), w_, h_, segments);
      // The regions the edges enclose: a sheet lying on another one, or whose margin its
      // text reaches, is still one region even when its outline is not one contour.
      cv::Mat regions;
      cv::dilate(edges, regions, cv::Mat(), cv::Point(-1, -1), 2);
      regions = 255 - regions;
      std::vector<cv::Vec4i> tree;
      cv::findContours(regions, contours, tree, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
      std::vector<std::vector<cv::Point>> outer;
      for (size_t i = 0; i < contours.size(); ++i)
        if (tree[i][3] < 0) outer.push_back(std::move(contours[i]));
      AddContours(outer, quads, 3.5);  // the regions stop short of the edges' middle
    };
    from_edges(lum_blur_, 15, 45);
    from_edges(lum_blur_, 40, 120);
    from_edges(sat_blur_, 20, 60);
    from_edges(paper_blur_, 20, 60);
    // Straight edge pieces found on their own (a side broken by a shadow, or lost among the
    // background's edges in the contours).
    {
      // At a lower scale of its own: the long sides are what matter, and it costs far less.
      const cv::Ptr<cv::LineSegmentDetector> lsd = cv::createLineSegmentDetector(cv::LSD_REFINE_NONE, 0.4);
      std::vector<cv::Vec4f> found;
      lsd->detect(lum_, found);
      const double min_length = 0.08 * std::min(w_, h_);
      for (const cv::Vec4f& l : found)
        if (std::hypot(l[2] - l[0], l[3] - l[1]) >= min_length)
          segments.push_back({{l[0] + 0.5, l[1] + 0.5}, {l[2] + 0.5, l[3] + 0.5}});
    }
    // Bright, unsaturated regions: the sheet as a blob, whatever its edges look like.
    for (const cv::Mat* channel : {&paper_blur_, &lum_blur_}) {
      cv::Mat mask;
      cv::threshold(*channel, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
      const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
      cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
      std::vector<std::vector<cv::Point>> contours;
      cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
      AddContours(contours, quads);
    }
    // Quads of straight pieces: many, so a quick score picks the few worth a full one.
    std::vector<Candidate> lined;
    for (const Quad& q : QuadsFromSegments(segments, w_, h_)) lined.push_back({q, Score(q, 16)});
    const size_t few = std::min<size_t>(lined.size(), 16);
    std::partial_sort(lined.begin(), lined.begin() + static_cast<std::ptrdiff_t>(few), lined.end(),
                      [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    for (size_t i = 0; i < few && lined[i].score > 0; ++i) quads.push_back(lined[i].quad);
    std::vector<Candidate> out;
    out.reserve(quads.size());
    for (const Quad& q : quads) {
      const bool seen = std::any_of(out.begin(), out.end(), [&q](const Candidate& c) { return Near(c.quad, q, 2); });
      if (!seen) out.push_back({q, Score(q)});
    }
    return out;
  }

  // How well the reduced copy supports q as a sheet's outline, 0..1.
  double Score(const Quad& q, int samples = 60) const {
    if (!IsConvex(q)) return 0;
    const double area = QuadArea(q) / (static_cast<double>(w_) * h_);
    if (area < 0.03) return 0;
    // Parts of the outline outside or along the frame show no edge either way: they count
    // as half supported, so that an outline running off the frame is neither free nor
    // ruled out.
    constexpr double kUnseen = 0.65;
    double support_sum = 0, length_sum = 0, support_min = 1, contrast_sum = 0;
    int sides_seen = 0;
    std::array<double, 4> inner_sat{-1, -1, -1, -1};  // -1: the side is not seen
    for (size_t i = 0; i < 4; ++i) {
      const SideSupport s = SupportAlong(q[i], q[(i + 1) % 4], samples);
      const double len = std::hypot(q[(i + 1) % 4].x - q[i].x, q[(i + 1) % 4].y - q[i].y);
      const double support = s.support * s.visible + kUnseen * (1 - s.visible);
      support_sum += support * len;
      length_sum += len;
      support_min = std::min(support_min, support);
      if (s.visible < 0.15) continue;
      ++sides_seen;
      contrast_sum += s.contrast;
      inner_sat[i] = s.inner_sat;
    }
    // Paper just inside every side: a side whose inside is far more colourful than the
    // others' may run along the background beyond the sheet (a quad grown onto the desk).
    // Mild, since a thumb or a coloured mark may lie inside a true side too.
    double least_sat = 255;
    for (const double v : inner_sat)
      if (v >= 0) least_sat = std::min(least_sat, v);
    double paper_inside = 1;
    for (const double v : inner_sat)
      if (v >= 0) paper_inside *= 1 - 0.15 * Clamp01((v - least_sat - 12) / 40);
    if (sides_seen < 3 || length_sum <= 0) return 0;
    const double edges = 0.6 * support_sum / length_sum + 0.4 * support_min;
    const double contrast = 0.5 + 0.5 * Clamp01(contrast_sum / sides_seen / 50);
    const double size = std::sqrt(Clamp01(area / 0.12)) * (0.85 + 0.15 * Clamp01(area));
    return edges * contrast * size * paper_inside * AngleTerm(q) * ProportionTerm(q, w_, h_);
  }

  // The candidate's sides fitted to the reduced copy's edges (q unchanged when that fails).
  Quad Refine(const Quad& q) const {
    const auto sample = [this](double x, double y, double* v) { return SampleGrey(lum_, x, y, v); };
    return RefineQuad(q, sample, 4.0, w_, h_).value_or(q);
  }

  int width() const { return w_; }
  int height() const { return h_; }

 private:
  struct SideSupport {
    double visible = 0;    // share of the side inside the picture
    double support = 0;    // share of the visible samples on a matching edge
    double contrast = 0;   // mean luminance step across the side
    double inner_sat = 0;  // mean saturation just inside the side
  };

  // Quads from the hulls of the larger contours, each side moved `grow` pixels outwards.
  void AddContours(const std::vector<std::vector<cv::Point>>& contours, std::vector<Quad>& quads,
                   double grow = 0) const {
    const double min_box = 0.03 * w_ * h_;
    for (const auto& c : contours) {
      const cv::Rect box = cv::boundingRect(c);
      if (static_cast<double>(box.width) * box.height < min_box) continue;
      std::vector<cv::Point> hull;
      cv::convexHull(c, hull);
      if (cv::contourArea(hull) < min_box) continue;
      AddHull(hull, quads, grow);
    }
  }

  // Quads from a convex outline: its four-cornered simplification, or the lines through its
  // four longest sides that do not run along the picture's border (a corner cut off by the
  // frame, a folded corner, a thumb on a side).
  void AddHull(const std::vector<cv::Point>& hull, std::vector<Quad>& quads, double grow) const {
    const double perimeter = cv::arcLength(hull, true);
    for (const double eps : {0.02, 0.01}) {
      std::vector<cv::Point> poly;
      cv::approxPolyDP(hull, poly, eps * perimeter, true);
      if (poly.size() < 4) continue;
      std::vector<Point> pts;
      for (const cv::Point& p : poly) pts.push_back({p.x + 0.5, p.y + 0.5});
      if (auto q = QuadFromSides(pts, w_, h_)) {
        if (grow > 0) q = GrowQuad(*q, grow, w_, h_);
        if (q) quads.push_back(*q);
      }
    }
  }

  SideSupport SupportAlong(const Point& a, const Point& b, int samples) const {
    SideSupport s;
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len < 4) return s;
    const double dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
    const double nx = dy, ny = -dx;  // outwards for a clockwise quad
    const int n = std::clamp(static_cast<int>(len / 3), 8, samples);
    int inside = 0, pos = 0, neg = 0, run = 0, longest_run = 0;
    double step_sum = 0, inner_sat_sum = 0;
    const int16_t threshold = 24;
    for (int k = 0; k < n; ++k) {
      const double t = 0.04 + 0.92 * k / (n - 1);
      const double px = a.x + t * (b.x - a.x) - 0.5, py = a.y + t * (b.y - a.y) - 0.5;
      if (px < 5 || py < 5 || px > w_ - 6 || py > h_ - 6) continue;
      ++inside;
      int hit = 0;
      for (int o = -1; o <= 1 && hit == 0; ++o) {
        const int x = static_cast<int>(std::lround(px + o * nx)), y = static_cast<int>(std::lround(py + o * ny));
        const double gx = gx_.at<int16_t>(y, x), gy = gy_.at<int16_t>(y, x);
        const double gn = gx * nx + gy * ny;
        if (std::abs(gn) > threshold && std::abs(gn) >= 0.9 * std::hypot(gx, gy)) hit = gn > 0 ? 1 : -1;
      }
      pos += hit > 0;
      neg += hit < 0;
      run = hit == 0 ? run + 1 : 0;
      longest_run = std::max(longest_run, run);
      const int xi = static_cast<int>(std::lround(px - 4 * nx)), yi = static_cast<int>(std::lround(py - 4 * ny));
      const int xo = static_cast<int>(std::lround(px + 4 * nx)), yo = static_cast<int>(std::lround(py + 4 * ny));
      step_sum += std::abs(lum_blur_.at<std::uint8_t>(yi, xi) - lum_blur_.at<std::uint8_t>(yo, xo)) +
                  0.5 * std::abs(sat_blur_.at<std::uint8_t>(yi, xi) - sat_blur_.at<std::uint8_t>(yo, xo));
      inner_sat_sum += sat_blur_.at<std::uint8_t>(yi, xi);
    }
    s.visible = static_cast<double>(inside) / n;
    if (inside > 0) {
      // A long stretch without an edge (a hull's chord across the desk) counts against the
      // side more than scattered misses (text touching it, noise).
      const double gap = static_cast<double>(longest_run) / inside;
      // An edge whose sign changes along the side (the sheet lit on one part, in a shadow
      // against a lit desk on another) counts too, a little less than one of one sign.
      s.support = (std::max(pos, neg) + 0.75 * std::min(pos, neg)) / inside * (1 - 0.7 * gap);
      s.contrast = step_sum / inside;
      s.inner_sat = inner_sat_sum / inside;
    }
    return s;
  }

  const Reduced& small_;
  int w_ = 0, h_ = 0;
  cv::Mat lum_, sat_, paper_, lum_blur_, sat_blur_, paper_blur_, gx_, gy_;
};

// Maps a score to a confidence with the found threshold at 0.5.
double Confidence(double score) {
  if (score < kFoundScore) return 0.5 * score / kFoundScore;
  return std::min(1.0, 0.5 + 0.5 * (score - kFoundScore) / (0.75 - kFoundScore));
}

}  // namespace

PageDetection DetectPage(ConstBitmapView picture) {
  PageDetection result;
  result.quad = WholePicture(picture.width(), picture.height());
  const Reduced small = ReduceForDetection(picture, ReducedLongSide(std::max(picture.width(), picture.height())));
  if (small.bgr.cols < 16 || small.bgr.rows < 16) return result;
  Detector detector(small);
  std::vector<Candidate> candidates = detector.Candidates();
  if (candidates.empty()) return result;
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // The best few, refined on the reduced copy and scored again.
  Candidate best;
  const size_t keep = std::min<size_t>(candidates.size(), 12);
  for (size_t i = 0; i < keep; ++i) {
    if (candidates[i].score <= 0) break;
    Candidate c = candidates[i];
    const Quad refined = detector.Refine(c.quad);
    const double refined_score = detector.Score(refined);
    if (refined_score >= c.score) c = {refined, refined_score};
    if (c.score > best.score) best = c;
  }
  result.confidence = Confidence(best.score);
  if (best.score < kFoundScore) return result;
  const double k = small.factor;
  Quad full = ScaleQuad(best.quad, k, k);
  const auto sample = [&picture](double x, double y, double* v) { return SampleLuminance(picture, x, y, v); };
  const double reach = 1.5 * k + 3;
  if (const auto refined = RefineQuad(full, sample, reach, picture.width(), picture.height())) {
    full = *refined;
    if (const auto again = RefineQuad(full, sample, 3.0, picture.width(), picture.height())) full = *again;
  }
  result.quad = OrderCorners(full);
  result.found = true;
  return result;
}

}  // namespace quarvel::detect
