#pragma once
// The reduced copy page detection works on.
#include <opencv2/core/mat.hpp>

#include "raster/bitmap.hpp"

namespace quarvel::detect {

struct Reduced {
  cv::Mat bgr;     // CV_8UC3, transparency shown over white
  int factor = 1;  // reduced pixel (x, y) covers picture pixels [x * factor, (x + 1) * factor)
};

// The picture reduced by the smallest integer factor that brings its longer side to at most
// long_side: each reduced pixel the mean of (a regular sample of) its block. Picture columns
// and rows beyond the last whole block are left out, so reduced coordinates times the factor
// are picture coordinates exactly.
Reduced ReduceForDetection(ConstBitmapView picture, int long_side);

}  // namespace quarvel::detect
