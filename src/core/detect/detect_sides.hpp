#pragma once
// Quads from outlines, and a quad's sides fitted to the edges of a picture.
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "detect/quad.hpp"
#include "raster/bitmap.hpp"

namespace quarvel::detect {

// A line through p in direction d (unit length).
struct Line {
  Point p, d;
};
Line Through(const Point& a, const Point& b);
std::optional<Point> Meet(const Line& a, const Line& b);  // nothing for parallel lines
double DistanceTo(const Line& l, const Point& q);

// The picture's brightness at (x, y) in quad coordinates (pixel edges, so the first pixel's
// centre is (0.5, 0.5)), interpolated; false when (x, y) is outside the picture.
using Sampler = std::function<bool(double x, double y, double* value)>;

bool SampleGrey(const cv::Mat& grey, double x, double y, double* value);           // CV_8U
bool SampleLuminance(ConstBitmapView picture, double x, double y, double* value);  // over white

// A quad from a convex closed outline (points in quad coordinates) in a w x h picture: the
// outline itself when it has four corners, otherwise the lines through its four longest
// sides, leaving out sides that join two points on the picture's border (where the frame
// cut the sheet off). Clockwise, convex, or nothing.
std::optional<Quad> QuadFromSides(const std::vector<Point>& outline, int w, int h);

// The clockwise quad q with every side moved `distance` outwards; nothing when that is not a
// convex quad.
std::optional<Quad> GrowQuad(const Quad& q, double distance, int w, int h);

// Each side of the clockwise quad q moved onto the strongest brightness step within `reach`
// along its normal (a robust line fit of many samples), and the corners where the fitted
// sides meet. A side with too few clear samples keeps its place; nothing when the result is
// no longer a convex quad near q.
std::optional<Quad> RefineQuad(const Quad& q, const Sampler& sample, double reach, int w, int h);

}  // namespace quarvel::detect
