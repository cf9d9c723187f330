/*
 * Renders the canvas at screen size by one of two routes, chosen from the display scale times the
 * page's own scale. If either axis is not shrinking, the whole page is filtered and then drawn;
 * otherwise one call shrinks and filters together. Without a page the blank bitmap is returned.
 */
#include "scanner/display.hpp"

#include <algorithm>

#include "raster/color_matrix.hpp"
#include "raster/draw.hpp"
#include "raster/resample.hpp"

namespace quarvel {

Bitmap RenderDisplay(const PageEditor& editor, double scale) {
  const Canvas& canvas = editor.Editdisplay;
  const double s = scale > 0 ? scale : canvas.display_scale;
  const int ow = std::max(1, static_cast<int>(canvas.width * s));
  const int oh = std::max(1, static_cast<int>(canvas.height * s));
  Bitmap out(ow, oh);
  if (!editor.EditdisplayBitmap) return out;
  const Page& page = *editor.EditdisplayBitmap;
  const double kx = s * page.scale_x, ky = s * page.scale_y;
  const ColorMatrix* effect = editor.ColorEffect();

  if (kx >= 1 || ky >= 1) {
    // Enlarging (small tiers on large screens): the page is small, so filter and draw.
    const Transform t = Transform::Scaled(kx, ky, page.x * s, page.y * s);
    if (!effect) {
      Draw(out, page.bitmap, t, page.smoothing);
    } else {
      // The effect goes into a separate bitmap because the editor's page must keep its unfiltered
      // pixels.
      Bitmap shown(page.bitmap.width(), page.bitmap.height());
      ApplyColorMatrix(shown, page.bitmap, *effect);
      Draw(out, shown, t, page.smoothing);
    }
    return out;
  }
  ShrinkOverWhite(out, page.bitmap, kx, ky, page.x * s, page.y * s, effect);
  return out;
}

}  // namespace quarvel
