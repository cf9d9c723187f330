/*
 * Wraps bitmap memory in Mat headers, converting the stride from pixels to bytes.
 */
#include "raster/cv_view.hpp"

namespace quarvel {

cv::Mat AsMat(BitmapView v) {
  if (v.empty()) return {};
  return cv::Mat(v.height(), v.width(), CV_8UC4, v.data(), static_cast<std::size_t>(v.stride()) * sizeof(Pixel));
}

cv::Mat AsConstMat(ConstBitmapView v) {
  if (v.empty()) return {};
  // Mat's constructor takes only a mutable pointer, hence the cast.
  return cv::Mat(v.height(), v.width(), CV_8UC4, const_cast<Pixel*>(v.data()),
                 static_cast<std::size_t>(v.stride()) * sizeof(Pixel));
}

}  // namespace quarvel
