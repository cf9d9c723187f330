#include "detect/page_detect.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "raster/cv_view.hpp"

namespace quarvel::detect {

PageDetection DetectPage(ConstBitmapView picture) {
  PageDetection result;
  result.quad = WholePicture(picture.width(), picture.height());
  if (picture.empty()) return result;
  const double k = 600.0 / std::max(picture.width(), picture.height());
  cv::Mat small;
  if (k < 1)
    cv::resize(AsConstMat(picture), small, cv::Size(), k, k, cv::INTER_AREA);
  else
    small = AsConstMat(picture);
  const double back =
      std::max(picture.width(), picture.height()) / static_cast<double>(std::max(small.cols, small.rows));
  cv::Mat grey, edges;
  cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
  cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
  cv::Canny(grey, edges, 50, 150);
  cv::dilate(edges, edges, cv::Mat());
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  double best = 0;
  for (const auto& c : contours) {
    std::vector<cv::Point> hull, poly;
    cv::convexHull(c, hull);
    cv::approxPolyDP(hull, poly, 0.02 * cv::arcLength(hull, true), true);
    if (poly.size() != 4) continue;
    const double area = cv::contourArea(poly);
    if (area < 0.1 * small.cols * small.rows || area <= best) continue;
    best = area;
    Quad q;
    for (size_t i = 0; i < 4; ++i) q[i] = Point{(poly[i].x + 0.5) * back, (poly[i].y + 0.5) * back};
    result.quad = OrderCorners(q);
    result.found = true;
    result.confidence = 0.5;
  }
  return result;
}

}  // namespace quarvel::detect
