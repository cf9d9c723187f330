#include "detect/straighten.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "raster/cv_view.hpp"

namespace quarvel::detect {
namespace {

double Distance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Vec3 {
  double x, y, z;
};
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Width / height from the mean lengths of opposite sides.
double SideAspect(const Quad& q) {
  const double w = (Distance(q[0], q[1]) + Distance(q[3], q[2])) / 2;
  const double h = (Distance(q[0], q[3]) + Distance(q[1], q[2])) / 2;
  return h > 0 ? w / h : 1;
}

}  // namespace

double EstimateAspect(const Quad& quad, int picture_width, int picture_height) {
  // The rectangle's projection (Zhang and He, whiteboard scanning): with corners m1 (top-left),
  // m2 (top-right), m3 (bottom-left), m4 (bottom-right) relative to the principal point, the
  // vanishing geometry gives the focal length f and the ratio of the sheet's sides.
  const double u0 = picture_width / 2.0, v0 = picture_height / 2.0;
  const Vec3 m1{quad[0].x - u0, quad[0].y - v0, 1}, m2{quad[1].x - u0, quad[1].y - v0, 1};
  const Vec3 m4{quad[2].x - u0, quad[2].y - v0, 1}, m3{quad[3].x - u0, quad[3].y - v0, 1};
  const double side = SideAspect(quad);
  const double d2 = Dot(Cross(m2, m4), m3), d3 = Dot(Cross(m3, m4), m2);
  if (d2 == 0 || d3 == 0) return side;
  const double k2 = Dot(Cross(m1, m4), m3) / d2, k3 = Dot(Cross(m1, m4), m2) / d3;
  const Vec3 n2{k2 * m2.x - m1.x, k2 * m2.y - m1.y, k2 - 1}, n3{k3 * m3.x - m1.x, k3 * m3.y - m1.y, k3 - 1};
  const double scale = std::max(picture_width, picture_height);
  // Nearly parallel opposite sides carry no focal length: the projection is affine, and the
  // ratio is that of the sides' vectors.
  const double eps = 1e-4;
  double f2 = 0;
  if (std::abs(n2.z) > eps && std::abs(n3.z) > eps) f2 = -(n2.x * n3.x + n2.y * n3.y) / (n2.z * n3.z);
  // A focal length outside what cameras have (a third to four times the longer side) is
  // noise from a nearly affine quad or a quad that is not a rectangle's image: a phone's
  // typical lens is used instead.
  if (!(f2 > 0) || std::sqrt(f2) < scale / 3 || std::sqrt(f2) > scale * 4) f2 = 0.9 * 0.9 * scale * scale;
  const double a2 = (n2.x * n2.x + n2.y * n2.y) / f2 + n2.z * n2.z;
  const double a3 = (n3.x * n3.x + n3.y * n3.y) / f2 + n3.z * n3.z;
  if (!(a2 > 0) || !(a3 > 0)) return side;
  const double ratio = std::sqrt(a2 / a3);
  if (!std::isfinite(ratio) || ratio <= 0) return side;
  // A ratio far from what the sides show means the solve went astray.
  if (ratio > side * 2 || ratio < side / 2) return side;
  return ratio;
}

PageSize StraightenedSize(const Quad& quad, int picture_width, int picture_height) {
  double aspect = EstimateAspect(quad, picture_width, picture_height);  // width / height
  const double tall = aspect < 1 ? 1 / aspect : aspect;                 // long / short
  const double picture_ratio =
      picture_width > 0 && picture_height > 0
          ? static_cast<double>(std::max(picture_width, picture_height)) / std::min(picture_width, picture_height)
          : 0;
  for (const double known : {std::sqrt(2.0), 11.0 / 8.5, picture_ratio}) {
    if (known > 0 && std::abs(tall / known - 1) <= 0.03) {
      aspect = aspect < 1 ? 1 / known : known;
      break;
    }
  }
  const double w_sides = std::max(Distance(quad[0], quad[1]), Distance(quad[3], quad[2]));
  const double h_sides = std::max(Distance(quad[0], quad[3]), Distance(quad[1], quad[2]));
  // As many pixels as the longer of the two directions shows, the other from the ratio.
  double w = w_sides, h = w_sides / aspect;
  if (h < h_sides) {
    h = h_sides;
    w = h_sides * aspect;
  }
  const auto side = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 1L, 65500L)); };
  return {side(w), side(h)};
}

Bitmap Straighten(ConstBitmapView picture, const Quad& quad, int quarter_turns, PageSize size) {
  const int turns = NormalizeTurns(quarter_turns);
  if (size.width <= 0 || size.height <= 0) {
    size = StraightenedSize(quad, picture.width(), picture.height());
    if (turns % 2 == 1) std::swap(size.width, size.height);
  }
  if (picture.empty()) return Bitmap(size.width, size.height);
  Bitmap page = Bitmap::ForOverwrite(size.width, size.height);  // the warp writes every pixel
  // The turned page's corners, clockwise from its own top-left, onto the output's corners.
  const Quad turned = TurnCorners(quad, turns);
  const double w = size.width, h = size.height;
  // OpenCV puts pixel centres at whole coordinates; the quad runs along pixel edges.
  const cv::Point2f from[4] = {{-0.5f, -0.5f},
                               {static_cast<float>(w) - 0.5f, -0.5f},
                               {static_cast<float>(w) - 0.5f, static_cast<float>(h) - 0.5f},
                               {-0.5f, static_cast<float>(h) - 0.5f}};
  cv::Point2f to[4];
  for (size_t i = 0; i < 4; ++i)
    to[i] = cv::Point2f(static_cast<float>(turned[i].x - 0.5), static_cast<float>(turned[i].y - 0.5));
  const cv::Mat page_to_picture = cv::getPerspectiveTransform(from, to);
  cv::Mat out = AsMat(page);
  cv::warpPerspective(AsConstMat(picture), out, page_to_picture, out.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 255));
  return page;
}

}  // namespace quarvel::detect
