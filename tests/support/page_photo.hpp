#pragma once
// Made-up phone photos of a sheet of paper whose corners are known: a flat page (white paper
// with lines of dark "text", sometimes a coloured stamp) drawn by a perspective camera over a
// background of a given kind, then softened, lit unevenly, noised and JPEG-compressed.
#include <array>
#include <string_view>

#include "detect/quad.hpp"
#include "raster/bitmap.hpp"

namespace quarvel::test {

enum class PhotoKind {
  kWood,         // busy wood grain
  kDarkDesk,     // a dark, slightly textured desk
  kWhiteDesk,    // a light desk: little contrast with the paper
  kSecondSheet,  // another sheet lying partly under the page
  kShadow,       // a cast shadow across page and desk
  kCornerOut,    // one corner outside the frame
  kThumb,        // a thumb over one side
  kHardShadow,   // a sharp, deep shadow on a mid-grey desk: the shaded paper is darker than the lit desk
};
inline constexpr std::array kPhotoKinds = {PhotoKind::kWood,        PhotoKind::kDarkDesk, PhotoKind::kWhiteDesk,
                                           PhotoKind::kSecondSheet, PhotoKind::kShadow,   PhotoKind::kHardShadow,
                                           PhotoKind::kCornerOut,   PhotoKind::kThumb};
std::string_view PhotoKindName(PhotoKind kind);

struct PagePhoto {
  Bitmap photo;        // width x height, opaque
  detect::Quad truth;  // the sheet's corners in the photo, clockwise from the page's top-left
  Bitmap page;         // the flat page that was photographed
};

// The same kind and seed give the same photo. The page is tilted by up to 35 degrees; all of
// it is in the frame except for kCornerOut.
PagePhoto MakePagePhoto(PhotoKind kind, unsigned seed, int width, int height);

// A photo of a desk or a wall with a few things on it but no sheet of paper.
Bitmap MakePagelessPhoto(unsigned seed, int width, int height);

}  // namespace quarvel::test
