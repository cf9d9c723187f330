#pragma once
// A page's outline in a picture: four corners in picture pixels, clockwise from the page's
// top-left (top-left, top-right, bottom-right, bottom-left). Coordinates run along pixel
// edges: the whole w x h picture is (0, 0), (w, 0), (w, h), (0, h). A corner may lie outside
// the picture when the sheet runs off the frame.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::detect {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

using Quad = std::array<Point, 4>;

// The whole picture as a quad.
Quad WholePicture(int width, int height);
bool IsWholePicture(const Quad& quad, int width, int height);

// The same four points, clockwise (in picture coordinates, y down) and starting with the
// corner nearest the picture's top-left.
Quad OrderCorners(const Quad& points);

// The quad's area (absolute), and whether it is strictly convex with finite corners.
double QuadArea(const Quad& quad);
bool IsConvex(const Quad& quad);
// Whether the corners go clockwise on screen (y pointing down).
bool IsClockwise(const Quad& quad);

// The quad with every coordinate multiplied (from one picture size to another).
Quad ScaleQuad(const Quad& quad, double kx, double ky);

// The quad seen from a page turned by quarter_turns clockwise: its corners relabelled so
// that the first is the turned page's top-left.
Quad TurnCorners(const Quad& quad, int quarter_turns);

// Normalises a quarter-turn count to 0..3 (negative counts turn counter-clockwise).
int NormalizeTurns(int quarter_turns);

// "x0,y0,x1,y1,x2,y2,x3,y3" (eight finite numbers) as a quad in the given order; the reason
// when the text is not that.
std::optional<Quad> ParseCorners(std::string_view text, std::string* error);

}  // namespace quarvel::detect
