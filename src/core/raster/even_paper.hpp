#pragma once
// Filters that even out the light on a photographed page. The paper's brightness is estimated
// everywhere on a coarse grid of cells (the marks closed away, so that a hard shadow's edge
// stays sharp), and the page is divided by it: shadows, light falling off toward a side,
// vignetting and the shading of creases go, the marks stay.
//
//   CleanColour: the page divided by the paper's brightness channel by channel, so that the
//     paper becomes white whatever its tint while stamps, highlights, signatures and pictures
//     keep their hue; then black and white points, and the marks pushed toward black by v
//     (0: levels only, 100: hardest). Every pixel comes out opaque.
//   CleanBlackWhite: the evened luminance thresholded locally (Sauvola: the mean and spread of
//     a window about 1/40 of the page's longer side) into opaque black marks on a fully
//     transparent ground, which shows the canvas's white; v is the sensitivity (higher keeps
//     fainter marks).
//
// Both read only the working copy (drawn on white where it is not opaque) and overwrite every
// pixel of the page, so runs never pile up. Scratch memory is the grid of cells (8 by 8
// pixels on a page of 300 DPI, at least 4 by 4 on small pages) and a few rows.
#include "raster/bitmap.hpp"

namespace quarvel {

// Both throw std::invalid_argument (leaving the page alone) when the sizes differ.
void CleanColour(BitmapView page, ConstBitmapView working, int v);
void CleanBlackWhite(BitmapView page, ConstBitmapView working, int v);

}  // namespace quarvel
