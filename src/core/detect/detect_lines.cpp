/*
 * Turns contours into straight segments, and segments into candidate quads. CollectSegments
 * appends to the caller's list, so segments from several sources can be pooled before one call of
 * QuadsFromSegments. That call merges segments lying on one line, pairs the lines that could be
 * opposite sides, and intersects two such pairs at a time. The tests are purely geometric and read
 * no picture, so judging how well a quad fits the image is left to the caller.
 */
#include "detect/detect_lines.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "detect/detect_sides.hpp"

namespace quarvel::detect {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMostLines = 30;
constexpr size_t kMostQuads = 800;  // bounds the work on pictures full of lines

// A line through a segment's middle, its direction as an angle 0..pi, and how much edge lies on it.
struct Piece {
  Line line;
  double angle;
  double length;
};

// The angle between two undirected directions, 0..pi/2.
double AngleBetween(double a, double b) {
  double d = std::abs(a - b);
  // Directions wrap at pi: 179 and 1 degrees differ by 178 here, which becomes 2.
  if (d > kPi / 2) d = kPi - d;
  return d;
}

}  // namespace

void CollectSegments(const std::vector<std::vector<cv::Point>>& contours, double min_length, int w, int h,
                     std::vector<Segment>& out) {
  const auto along_border = [w, h](const cv::Point& a, const cv::Point& b) {
    const int m = 3;
    return (a.x < m && b.x < m) || (a.y < m && b.y < m) || (a.x >= w - m && b.x >= w - m) ||
           (a.y >= h - m && b.y >= h - m);
  };
  std::vector<cv::Point> poly;
  for (const auto& c : contours) {
    if (c.size() < 2 || cv::arcLength(c, false) < min_length) continue;
    // Simplified as a closed outline, so the run from the last point back to the first counts as
    // well.
    cv::approxPolyDP(c, poly, 1.5, true);
    for (size_t i = 0; i < poly.size(); ++i) {
      const cv::Point& a = poly[i];
      const cv::Point& b = poly[(i + 1) % poly.size()];
      if (std::hypot(b.x - a.x, b.y - a.y) >= min_length && !along_border(a, b))
        out.push_back({{a.x + 0.5, a.y + 0.5}, {b.x + 0.5, b.y + 0.5}});
    }
  }
}

std::vector<Quad> QuadsFromSegments(const std::vector<Segment>& segments, int w, int h) {
  // Distinct lines, longest first; a segment on a line already taken lengthens it.
  std::vector<Piece> all;
  for (const Segment& s : segments) {
    double angle = std::atan2(s.b.y - s.a.y, s.b.x - s.a.x);
    if (angle < 0) angle += kPi;
    if (angle >= kPi) angle -= kPi;
    Line line = Through(s.a, s.b);
    // Through puts p at the segment's start; the distance tests below need its middle.
    line.p = {(s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2};
    all.push_back({line, angle, std::hypot(s.b.x - s.a.x, s.b.y - s.a.y)});
  }
  std::sort(all.begin(), all.end(), [](const Piece& a, const Piece& b) { return a.length > b.length; });
  std::vector<Piece> lines;
  for (const Piece& l : all) {
    const auto same = std::find_if(lines.begin(), lines.end(), [&l](const Piece& k) {
      return AngleBetween(k.angle, l.angle) < 3 * kPi / 180 && DistanceTo(k.line, l.line.p) < 3;
    });
    // The earlier, longer segment keeps its position and angle. Once kMostLines is reached,
    // further segments can still merge but start no new line.
    if (same != lines.end()) {
      same->length += l.length;
    } else if (lines.size() < kMostLines) {
      lines.push_back(l);
    }
  }
  // Opposite sides: nearly parallel (perspective turns them by up to ~35 degrees) and apart.
  const double apart = 0.15 * std::min(w, h);
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j)
      if (AngleBetween(lines[i].angle, lines[j].angle) < 35 * kPi / 180 &&
          DistanceTo(lines[i].line, lines[j].line.p) > apart)
        pairs.emplace_back(i, j);
  std::vector<Quad> quads;
  const double min_area = 0.05 * w * h;
  for (size_t m = 0; m < pairs.size(); ++m)
    for (size_t n = m + 1; n < pairs.size(); ++n) {
      const Piece &a1 = lines[pairs[m].first], &a2 = lines[pairs[m].second];
      const Piece &b1 = lines[pairs[n].first], &b2 = lines[pairs[n].second];
      // Lines this close in direction cannot be neighbouring sides. Pairs sharing their first line
      // stop here too; pairs sharing their second can pass, but then Meet finds no c2.
      if (AngleBetween(a1.angle, b1.angle) < 50 * kPi / 180) continue;
      // Taken in the order a1, b1, a2, b2 round the quad, so that consecutive corners share a
      // side.
      const auto c0 = Meet(a1.line, b1.line), c1 = Meet(b1.line, a2.line);
      const auto c2 = Meet(a2.line, b2.line), c3 = Meet(b2.line, a1.line);
      if (!c0 || !c1 || !c2 || !c3) continue;
      const Quad q{*c0, *c1, *c2, *c3};
      bool near = true;
      for (const Point& p : q) near = near && p.x > -0.3 * w && p.x < 1.3 * w && p.y > -0.3 * h && p.y < 1.3 * h;
      if (!near || !IsConvex(q) || QuadArea(q) < min_area) continue;
      quads.push_back(OrderCorners(q));
      if (quads.size() >= kMostQuads) return quads;
    }
  return quads;
}

}  // namespace quarvel::detect
