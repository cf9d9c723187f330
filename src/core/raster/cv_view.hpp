#pragma once
// OpenCV views of bitmaps, for the code that hands pixels to OpenCV. Kept apart from
// raster/bitmap.hpp so that only the files that use OpenCV read its headers; a target that
// includes this header links OpenCV itself.
#include <opencv2/core/mat.hpp>

#include "raster/bitmap.hpp"

namespace quarvel {

// The view's pixels as a CV_8UC4 (B, G, R, A) Mat, no copy; an empty view gives an empty
// Mat. The Mat does not own the pixels: keep the bitmap alive and unmoved while it is used.
cv::Mat AsMat(BitmapView v);
cv::Mat AsConstMat(ConstBitmapView v);  // do not write through it

}  // namespace quarvel
