#pragma once
// A photo file read for the measuring programs, as OpenCV reads it (turned as its Exif says),
// into an opaque bitmap; empty when it cannot be read.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "raster/bitmap.hpp"
#include "raster/cv_view.hpp"

namespace quarvel::bench {

inline Bitmap LoadPhoto(const std::string& path) {
  const cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  if (m.empty()) return {};
  Bitmap b = Bitmap::ForOverwrite(m.cols, m.rows);
  cv::Mat view = AsMat(b.view());
  cv::cvtColor(m, view, cv::COLOR_BGR2BGRA);
  return b;
}

}  // namespace quarvel::bench
