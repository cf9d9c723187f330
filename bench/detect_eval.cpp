// Measures page detection against known corners.
//
//   detect_eval files [--baseline | --hull-baseline] [--draw DIR] [--prefix P] IMAGE...
//       one line per image: "<P><file name> x0 y0 x1 y1 x2 y2 x3 y3", or "<P><file name> REJECT"
//       when no page was found; --draw writes each image with the quad drawn on it (PNG).
//   detect_eval generated [--seeds N] [--first S] [--kind NAME] [--size WxH]
//       on made-up photos of every background kind: mean and least polygon IoU, mean largest
//       corner error (per cent of the diagonal) and pages found, for DetectPage and for two
//       one-threshold contour detectors (plain, and with thickened edges and hulls).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "detect/page_detect.hpp"
#include "page_photo.hpp"
#include "photo_file.hpp"
#include "raster/cv_view.hpp"

namespace {

using quarvel::Bitmap;
using quarvel::detect::PageDetection;
using quarvel::detect::Point;
using quarvel::detect::Quad;

// The contour detector most scanners start from: grey, blur, one Canny, the largest contour
// that simplifies to four points.
// The edges both contour detectors start from: the picture 500 pixels tall, grey, blurred,
// one Canny. `k` is the reduction.
struct BaselineEdges {
  cv::Mat edges;
  // Reduced size over picture size. A 4000 x 3000 picture gives 500 / 3000, about 0.167, and edges
  // of 667 x 500; a picture under 500 pixels tall is enlarged instead. The height must not be
  // zero.
  double k = 1;
  explicit BaselineEdges(quarvel::ConstBitmapView picture) : k(500.0 / picture.height()) {
    cv::Mat small, grey;
    cv::resize(quarvel::AsConstMat(picture), small, cv::Size(), k, k, cv::INTER_AREA);
    cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    // Gradients above 200 start an edge, and those between 75 and 200 are kept only where they
    // connect to one.
    cv::Canny(grey, edges, 75, 200);
  }
  // A four-point outline of the reduced picture as a quad of the picture.
  Quad QuadOf(const std::vector<cv::Point>& poly) const {
    // The outline must have at least four points, as only the first four are read; both callers
    // check for exactly four.
    Quad q;
    // The half moves from a pixel's index to its centre before scaling back. With k = 0.5, a
    // reduced x of 100 becomes 100.5 / 0.5 = 201.
    for (size_t j = 0; j < 4; ++j) q[j] = {(poly[j].x + 0.5) / k, (poly[j].y + 0.5) / k};
    return quarvel::detect::OrderCorners(q);
  }
};

PageDetection Baseline(quarvel::ConstBitmapView picture) {
  PageDetection result;
  // The whole picture is the answer when no outline qualifies, with found left unset, so the quad
  // can still be scored and drawn.
  result.quad = quarvel::detect::WholePicture(picture.width(), picture.height());
  const BaselineEdges base(picture);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(base.edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  // Largest area first, so that the first four-point outline met below is also the largest among
  // those tried.
  std::sort(contours.begin(), contours.end(),
            [](const auto& a, const auto& b) { return cv::contourArea(a) > cv::contourArea(b); });
  for (size_t i = 0; i < std::min<size_t>(5, contours.size()); ++i) {
    std::vector<cv::Point> poly;
    // Points may be dropped while the outline moves by no more than 2 % of its length: 30 reduced
    // pixels for an outline 1500 long.
    cv::approxPolyDP(contours[i], poly, 0.02 * cv::arcLength(contours[i], true), true);
    if (poly.size() != 4) continue;
    result.quad = base.QuadOf(poly);
    result.found = true;
    result.confidence = 1;
    break;
  }
  return result;
}

// The same with its usual mends: the edges thickened so outlines close, and each outline's
// convex hull simplified (the pipeline the labelled photos' corners were first proposed with).
PageDetection HullBaseline(quarvel::ConstBitmapView picture) {
  PageDetection result;
  result.quad = quarvel::detect::WholePicture(picture.width(), picture.height());
  const BaselineEdges base(picture);
  cv::Mat edges;
  // An empty kernel means a 3 x 3 square, so each edge grows by one pixel on every side and small
  // breaks in an outline close up.
  cv::dilate(base.edges, edges, cv::Mat());
  std::vector<std::vector<cv::Point>> contours;
  // Only outermost outlines are wanted here, whereas Baseline also looks at those nested inside
  // others.
  cv::findContours(edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  // Serves first as a floor of a tenth of the reduced picture, then as the largest area accepted
  // so far, so no sorting is needed. For 667 x 500 an outline must exceed 33,350 square pixels.
  double best = 0.1 * edges.cols * edges.rows;
  for (const auto& c : contours) {
    std::vector<cv::Point> hull, poly;
    // The hull bridges dents and gaps, so an outline broken on one side can still enclose the
    // page's area.
    cv::convexHull(c, hull);
    cv::approxPolyDP(hull, poly, 0.02 * cv::arcLength(hull, true), true);
    const double area = cv::contourArea(poly);
    if (poly.size() != 4 || area <= best) continue;
    best = area;
    result.quad = base.QuadOf(poly);
    result.found = true;
    result.confidence = 1;
  }
  return result;
}

// The corner order is kept, and the coordinates become float because OpenCV's polygon functions do
// not take double points.
std::vector<cv::Point2f> Polygon(const Quad& q) {
  std::vector<cv::Point2f> p;
  for (const Point& c : q) p.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
  return p;
}

// Shared area over joint area, from 0 to 1. If the truth covers 100 and the detection is 90 lying
// wholly inside it, the result is 90 / (100 + 90 - 90) = 0.9. Both quads have to be convex for the
// intersection to hold.
double IoU(const Quad& a, const Quad& b) {
  const auto pa = Polygon(a), pb = Polygon(b);
  std::vector<cv::Point2f> inter;
  // The last argument makes a quad lying wholly inside the other count as overlap.
  const double i = cv::intersectConvexConvex(pa, pb, inter, true);
  const double u = cv::contourArea(pa) + cv::contourArea(pb) - i;
  // Two quads without area would divide by zero, so they score 0.
  return u > 0 ? i / u : 0;
}

// Corners are compared by index, so both quads must start at the same corner and run the same way
// round. On a 1200 x 900 photo the diagonal is 1500, and a worst corner 15 pixels off gives 1 %.
double CornerError(const Quad& a, const Quad& b, int w, int h) {
  double worst = 0;
  for (size_t i = 0; i < 4; ++i) worst = std::max(worst, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
  return 100 * worst / std::hypot(w, h);
}

// Arguments here begin after the mode word. Results go to stdout and confidences and read errors
// to stderr, so the result lines can be piped on their own. An unreadable image is skipped and
// does not change the exit code.
int Files(int argc, char** argv) {
  bool baseline = false, hull = false;
  std::string draw, prefix = "images/";
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--baseline")
      baseline = true;
    else if (a == "--hull-baseline")
      hull = true;
    else if (a == "--draw" && i + 1 < argc)
      draw = argv[++i];
    else if (a == "--prefix" && i + 1 < argc)
      prefix = argv[++i];
    else
      files.push_back(a);
  }
  for (const std::string& f : files) {
    const Bitmap picture = quarvel::bench::LoadPhoto(f);
    const std::string name = prefix + std::filesystem::path(f).filename().string();
    if (picture.width() == 0) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      continue;
    }
    // If both flags are given, --baseline wins.
    const PageDetection d = baseline ? Baseline(picture.view())
                            : hull   ? HullBaseline(picture.view())
                                     : quarvel::detect::DetectPage(picture.view());
    std::fprintf(stderr, "%s confidence %.2f\n", name.c_str(), d.confidence);
    if (!d.found) {
      std::printf("%s REJECT\n", name.c_str());
    } else {
      std::printf("%s", name.c_str());
      for (const Point& p : d.quad) std::printf(" %.1f %.1f", p.x, p.y);
      std::printf("\n");
    }
    if (!draw.empty()) {
      // Drawing goes onto a copy, which leaves the loaded picture untouched.
      cv::Mat m = quarvel::AsConstMat(picture.view()).clone();
      std::vector<cv::Point> pts;
      for (const Point& p : d.quad) pts.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
      // Colours are in blue, green, red, alpha order: a found page is outlined in green, a
      // rejected quad in red.
      cv::polylines(m, pts, true, d.found ? cv::Scalar(0, 200, 0, 255) : cv::Scalar(0, 0, 255, 255), 3);
      // The blue disc marks corner 0, which makes a wrong starting corner visible.
      cv::circle(m, pts[0], 10, cv::Scalar(255, 0, 0, 255), cv::FILLED);
      cv::putText(m, cv::format("%.2f", d.confidence), {20, 50}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                  cv::Scalar(0, 0, 255, 255), 3);
      std::filesystem::create_directories(draw);
      cv::imwrite((std::filesystem::path(draw) / (std::filesystem::path(f).stem().string() + ".png")).string(), m);
    }
  }
  return 0;
}

struct Tally {
  // The minimum starts at 1, the highest IoU there is, so the first result replaces it or equals
  // it.
  double iou_sum = 0, iou_min = 1, err_sum = 0;
  int n = 0, found = 0;
  void Add(const PageDetection& d, const Quad& truth, int w, int h) {
    const double iou = IoU(d.quad, truth);
    // Rejected photos are scored too, with whatever quad the detector returned, so a miss pulls
    // the means down instead of dropping out of them.
    iou_sum += iou;
    iou_min = std::min(iou_min, iou);
    err_sum += CornerError(d.quad, truth, w, h);
    ++n;
    // The flag adds 1 when a page was found and 0 otherwise.
    found += d.found;
  }
  void Print(const char* what) const {
    std::printf("  %-10s mean IoU %.4f  min IoU %.4f  mean max corner error %6.2f %%  found %d/%d\n", what, iou_sum / n,
                iou_min, err_sum / n, found, n);
  }
};

// Scores the three detectors on the same photos, once per kind and once over all kinds. Words it
// does not know are ignored, and without --kind every kind runs.
int Generated(int argc, char** argv) {
  int seeds = 30, first = 0, w = 1200, h = 900;
  std::string only;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc)
      seeds = std::atoi(argv[++i]);
    else if (a == "--first" && i + 1 < argc)
      first = std::atoi(argv[++i]);
    else if (a == "--kind" && i + 1 < argc)
      only = argv[++i];
    else if (a == "--size" && i + 1 < argc)
      std::sscanf(argv[++i], "%dx%d", &w, &h);
  }
  Tally all_ours, all_base, all_hull;
  double worst_ms = 0;
  for (const auto kind : quarvel::test::kPhotoKinds) {
    if (!only.empty() && only != quarvel::test::PhotoKindName(kind)) continue;
    Tally ours, base, hull;
    // Seeds run from first up to first + seeds - 1, so --first 100 --seeds 30 covers 100 to 129.
    for (int s = first; s < first + seeds; ++s) {
      const auto photo = quarvel::test::MakePagePhoto(kind, static_cast<unsigned>(s), w, h);
      // The clock starts after the photo is made and stops before scoring, so only DetectPage is
      // timed.
      const auto t0 = std::chrono::steady_clock::now();
      const PageDetection d = quarvel::detect::DetectPage(photo.photo.view());
      worst_ms =
          std::max(worst_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      ours.Add(d, photo.truth, w, h);
      all_ours.Add(d, photo.truth, w, h);
      const PageDetection b = Baseline(photo.photo.view());
      base.Add(b, photo.truth, w, h);
      all_base.Add(b, photo.truth, w, h);
      const PageDetection hb = HullBaseline(photo.photo.view());
      hull.Add(hb, photo.truth, w, h);
      all_hull.Add(hb, photo.truth, w, h);
      // Setting DETECT_EVAL_DUMP to a directory lists and draws the photos DetectPage did poorly
      // on. The directory has to exist already, since it is not created here as --draw does.
      if (std::getenv("DETECT_EVAL_DUMP")) {
        const double iou = IoU(d.quad, photo.truth);
        const char* below = std::getenv("DETECT_EVAL_BELOW");
        // DETECT_EVAL_BELOW replaces the 0.95 limit; at 0.8, a photo with IoU 0.85 is no longer
        // dumped.
        if (iou < (below ? std::atof(below) : 0.95)) {
          std::printf("    %s seed %d IoU %.3f conf %.2f\n", std::string(quarvel::test::PhotoKindName(kind)).c_str(), s,
                      iou, d.confidence);
          cv::Mat m = quarvel::AsConstMat(photo.photo.view()).clone();
          std::vector<cv::Point> pts, tru;
          for (const Point& p : d.quad) pts.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
          for (const Point& p : photo.truth) tru.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
          // The true outline is thin and blue, and the detected one is drawn over it thicker and
          // green.
          cv::polylines(m, tru, true, cv::Scalar(255, 0, 0, 255), 1);
          cv::polylines(m, pts, true, cv::Scalar(0, 200, 0, 255), 2);
          // Named by the kind's number and the seed, so each photo of a run has its own file and
          // can be made again from its name at the same size.
          cv::imwrite(cv::format("%s/%d_%d.png", std::getenv("DETECT_EVAL_DUMP"), static_cast<int>(kind), s), m);
        }
      }
    }
    std::printf("%s (%d photos %dx%d)\n", std::string(quarvel::test::PhotoKindName(kind)).c_str(), seeds, w, h);
    ours.Print("DetectPage");
    base.Print("baseline");
    hull.Print("hull base");
  }
  std::printf("all kinds\n");
  all_ours.Print("DetectPage");
  all_base.Print("baseline");
  all_hull.Print("hull base");
  std::printf("slowest DetectPage call %.1f ms\n", worst_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Skips the program name and the mode. A match means argc is at least 2, so the count passed on
  // is never negative.
  if (mode == "files") return Files(argc - 2, argv + 2);
  if (mode == "generated") return Generated(argc - 2, argv + 2);
  std::fprintf(stderr,
               "usage: detect_eval files [--baseline | --hull-baseline] [--draw DIR] [--prefix P] IMAGE...\n"
               "       detect_eval generated [--seeds N] [--first S] [--kind NAME] [--size WxH]\n");
  // A missing or unknown mode prints the usage and exits with 2, while both modes return 0.
  return 2;
}
