/*
 * Geometry on four-corner outlines: building, ordering, measuring, scaling and turning them, and
 * reading them from text. The functions keep no state and return new values, so they can be called
 * in any order. The sign of the shoelace sum serves both area and direction, while parsing accepts
 * a quad only after the convexity and direction tests.
 */
#include "detect/quad.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarvel::detect {

Quad WholePicture(int width, int height) {
  const double w = width, h = height;
  return {Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}};
}

bool IsWholePicture(const Quad& quad, int width, int height) { return quad == WholePicture(width, height); }

// Sorts the points by angle around their mean, then rotates the cycle so the smallest x + y comes
// first. The rotation keeps the clockwise order that the sort made; on a tie the earlier corner in
// that order wins.
Quad OrderCorners(const Quad& points) {
  Point centre;
  for (const Point& p : points) {
    centre.x += p.x / 4;
    centre.y += p.y / 4;
  }
  Quad sorted = points;
  // Clockwise on screen (y down) is increasing atan2(dy, dx).
  std::sort(sorted.begin(), sorted.end(), [&](const Point& a, const Point& b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });
  size_t first = 0;
  for (size_t i = 1; i < 4; ++i)
    if (sorted[i].x + sorted[i].y < sorted[first].x + sorted[first].y) first = i;
  std::rotate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(first), sorted.end());
  return sorted;
}

namespace {
// Twice the shoelace area: positive when the corners go clockwise on screen (y down).
double TwiceSignedArea(const Quad& quad) {
  double twice = 0;
  for (size_t i = 0; i < 4; ++i) twice += quad[i].x * quad[(i + 1) % 4].y - quad[(i + 1) % 4].x * quad[i].y;
  return twice;
}
}  // namespace

double QuadArea(const Quad& quad) { return std::abs(TwiceSignedArea(quad)) / 2; }

// Walks the corners and requires the turn at each one to have the same sign, in either direction.
// A zero cross product means three corners in line or a repeated point, which fails; a
// self-crossing outline turns both ways and fails too.
bool IsConvex(const Quad& quad) {
  int sign = 0;
  for (size_t i = 0; i < 4; ++i) {
    const Point& a = quad[i];
    const Point& b = quad[(i + 1) % 4];
    const Point& c = quad[(i + 2) % 4];
    // Each corner is `a` once in the four rounds, so testing `a` alone covers the whole quad
    // before true can be returned.
    if (!std::isfinite(a.x) || !std::isfinite(a.y)) return false;
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (cross == 0) return false;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

bool IsClockwise(const Quad& quad) { return TwiceSignedArea(quad) > 0; }

Quad ScaleQuad(const Quad& quad, double kx, double ky) {
  Quad scaled;
  for (size_t i = 0; i < 4; ++i) scaled[i] = Point{quad[i].x * kx, quad[i].y * ky};
  return scaled;
}

// C++ remainders take the dividend's sign, so -1 % 4 is -1; adding 4 and reducing again gives 3.
int NormalizeTurns(int quarter_turns) { return ((quarter_turns % 4) + 4) % 4; }

Quad TurnCorners(const Quad& quad, int quarter_turns) {
  // Turning the page clockwise makes its former bottom-left the new top-left.
  const int t = NormalizeTurns(quarter_turns);
  Quad turned;
  // With t = 1 the new corner 0 is old corner 3. The + 4 keeps the index from going negative,
  // since i - t can be as low as -3.
  for (int i = 0; i < 4; ++i) turned[static_cast<size_t>(i)] = quad[static_cast<size_t>((i - t + 4) % 4)];
  return turned;
}

namespace {
constexpr const char* kNotEightNumbers = "expected eight numbers x0,y0,x1,y1,x2,y2,x3,y3";
}  // namespace

std::optional<Quad> ParseCorners(std::string_view text, std::string* error) {
  const auto fail = [error](const char* why) -> std::optional<Quad> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::array<double, 8> v{};
  size_t n = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (true) {
    // Checked before the read, so a ninth number fails instead of being written past the array.
    if (n == v.size()) return fail(kNotEightNumbers);
    const auto [next, ec] = std::from_chars(p, end, v[n]);
    // from_chars accepts "inf" and "nan", hence the finite test. It skips no leading spaces, so
    // "1, 2" fails, as does a trailing comma, which leaves nothing to read.
    if (ec != std::errc() || !std::isfinite(v[n])) return fail(kNotEightNumbers);
    ++n;
    p = next;
    if (p == end) break;
    if (*p != ',') return fail(kNotEightNumbers);
    ++p;
  }
  if (n != v.size()) return fail(kNotEightNumbers);
  Quad quad;
  for (size_t i = 0; i < 4; ++i) quad[i] = Point{v[2 * i], v[2 * i + 1]};
  // Convexity comes first because the sign of the area gives a clear direction only for an outline
  // that doesn't cross itself.
  if (!IsConvex(quad)) return fail("the corners do not make a convex quadrilateral");
  if (!IsClockwise(quad)) return fail("the corners must go clockwise from the page's top-left");
  return quad;
}

}  // namespace quarvel::detect
