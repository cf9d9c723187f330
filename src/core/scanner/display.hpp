#pragma once
// The canvas as the screen shows it: rendered at its display scale, with the colour effect,
// into an opaque bitmap the app paints as it is. Fast enough to follow every slider release
// on a 2480 x 3508 page: a shrinking view is drawn by ShrinkOverWhite (raster/resample.hpp),
// which applies the colour effect to the shown pixels only.
#include "scanner/page_editor.hpp"

namespace quarvel {

// The canvas at `scale` (the editor's display scale when 0): white, then the page with its
// display filters.
Bitmap RenderDisplay(const PageEditor& editor, double scale = 0);

}  // namespace quarvel
