#pragma once
// The flags of `edit` and `scan` that flatten the page out of the picture before the editing
// steps, as the paper screens' Corners step does:
//
//   --detect                   find the page's corners and flatten the page inside them
//   --corners X0,Y0,...,X3,Y3  flatten the page inside these corners (the picture's full-size
//                              pixels, clockwise from the page's top-left)
//   --rotate 90|180|270        quarter turns clockwise of the flattened page (of the whole
//                              picture when neither of the others is given)
//
// Without any of them the picture is placed exactly as the screens place it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "detect/quad.hpp"
#include "scanner/page_editor.hpp"

namespace quarvel::cli {

inline const std::vector<std::string_view> kCornerValueOptions = {"corners", "rotate"};
inline const std::vector<std::string_view> kCornerFlags = {"detect"};

struct CornerChoice {
  bool detect = false;
  std::optional<detect::Quad> corners;  // in the picture's full-size pixels
  std::optional<int> turns;             // quarter turns clockwise, 0 to 3
  std::string first_flag;               // the first of them given ("--detect"), for messages
  bool any() const { return detect || corners || turns; }
};

// The flags among the options. Throws UsageError for corners that are not eight numbers of
// a convex quadrilateral going clockwise, a turn other than 0, 90, 180 or 270, and --detect
// with --corners.
CornerChoice ChooseCorners(const Args& args);

// What placing took: the corners in the picture's full-size pixels and the turns.
struct PlacedCorners {
  detect::Quad quad;
  int turns = 0;
  bool found = false;  // --detect found a page (else the whole picture was taken)
};

// Decodes the picture and places it on the editor's canvas; with corners chosen, the page
// inside them flattened and turned first. Answers "" or the decoder's refusal; throws
// UsageError for given corners far outside the picture.
std::string PlaceWithCorners(PageEditor& editor, std::span<const std::byte> bytes, const CornerChoice& choice,
                             int orientation, PlacedCorners* placed);

// A coordinate or confidence rounded to hundredths, as it is printed; and as text, in the
// shortest digits that read back as that, with a "." whatever the locale ("120.5", "80").
double Hundredths(double v);
std::string HundredthsText(double v);
// "x0,y0,x1,y1,x2,y2,x3,y3" (each in HundredthsText) as --corners takes it.
std::string CornersText(const detect::Quad& quad);
// [[x0,y0],...,[x3,y3]].
Json CornersJson(const detect::Quad& quad);

}  // namespace quarvel::cli
