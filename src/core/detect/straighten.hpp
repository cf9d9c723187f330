#pragma once
// Perspective correction: the page inside a quad of a picture, flattened into an upright
// rectangle of its own proportions.
#include "detect/quad.hpp"
#include "raster/bitmap.hpp"

namespace quarvel::detect {

struct PageSize {
  int width = 0, height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

// The sheet's true width / height, estimated from the quad's perspective (the camera's focal
// length is solved from the quad, with the principal point at the picture's centre); from
// the mean lengths of opposite sides when the quad shows no usable perspective.
double EstimateAspect(const Quad& quad, int picture_width, int picture_height);

// The size of the flattened page, unturned: as many pixels as its longer sides in the picture
// give, in the estimated proportions. A ratio within 3 % of A4, Letter or the picture's own
// proportions is taken as exactly that. Each side at least 1.
PageSize StraightenedSize(const Quad& quad, int picture_width, int picture_height);

// The page inside `quad`, flattened and then turned by quarter_turns clockwise, as an opaque
// bitmap of `size` (StraightenedSize, turned, when size is empty). Parts of the quad outside
// the picture come out white. One bitmap of the page's size is made: the result.
Bitmap Straighten(ConstBitmapView picture, const Quad& quad, int quarter_turns = 0, PageSize size = {});

}  // namespace quarvel::detect
