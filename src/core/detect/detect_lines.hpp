#pragma once
// Quads from straight pieces of edge: for sheets whose outline is not one closed contour
// (a side lost against another sheet, a corner under a thumb or outside the frame).
#include <vector>

#include <opencv2/core/types.hpp>

#include "detect/quad.hpp"

namespace quarvel::detect {

struct Segment {
  Point a, b;  // quad coordinates
};

// The straight runs at least min_length long of the contours (pixel coordinates of a w x h
// picture), except those along the picture's border.
void CollectSegments(const std::vector<std::vector<cv::Point>>& contours, double min_length, int w, int h,
                     std::vector<Segment>& out);

// Quads whose sides lie on four of the longest distinct lines through the segments: two
// nearly parallel pairs crossing each other, a convex quad of some size with its corners
// not far outside the w x h picture. Clockwise; a bounded number of them, the longest
// lines' first.
std::vector<Quad> QuadsFromSegments(const std::vector<Segment>& segments, int w, int h);

}  // namespace quarvel::detect
