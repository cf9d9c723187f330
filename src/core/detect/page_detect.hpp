#pragma once
// Finding the sheet of paper in a photo.
#include "detect/quad.hpp"
#include "raster/bitmap.hpp"

namespace quarvel::detect {

struct PageDetection {
  Quad quad;              // clockwise from the page's top-left, in picture pixels
  double confidence = 0;  // 0..1
  bool found = false;     // false: no page found, and quad is the whole picture
};

// The sheet's four corners in `picture`. When nothing looks enough like a sheet, the answer
// is "not found" with the whole picture as the quad.
PageDetection DetectPage(ConstBitmapView picture);

}  // namespace quarvel::detect
