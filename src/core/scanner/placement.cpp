/*
 * Turns encoded bytes into a bitmap and hands it to the page editor with the size its fit is
 * planned on. PlacePicture decodes and places in one call, while PlaceStraightened takes an
 * already decoded picture and flattens it first. Both end in loaderCompleted, where the bitmap may
 * be smaller than the size passed with it.
 */
#include "scanner/placement.hpp"

#include <algorithm>

#include "codec/image_decode.hpp"
#include "codec/image_probe.hpp"
#include "detect/straighten.hpp"

namespace quarvel {

EditorPicture DecodeForEditor(std::span<const std::byte> bytes, EditorKind kind, double cover) {
  EditorPicture result;
  DecodeOptions options;
  const auto header = ProbeImage(bytes);
  // A Photo page or a format other than JPEG skips the search below and keeps the default pixel
  // limit.
  if (header && kind != EditorKind::Photo && header->format == ImageFormat::Jpeg && header->width > 0 &&
      header->height > 0 && header->width <= 65535 && header->height <= 65535) {
    const int w = static_cast<int>(header->width), h = static_cast<int>(header->height);
    const A4Fit fit = PlanA4Fit(w, h);
    // The page's size in the picture's own orientation.
    const double need_w = (fit.turned ? fit.page_height : fit.page_width) * cover;
    const double need_h = (fit.turned ? fit.page_width : fit.page_height) * cover;
    for (int n = 1; n <= 8; ++n) {
      // Eighths round up: a width of 4001 at n = 3 gives 12010 / 8 = 1501. The product below needs
      // 64 bits, as it passes four billion at 65535 a side.
      const std::int64_t sw = (std::int64_t{w} * n + 7) / 8, sh = (std::int64_t{h} * n + 7) / 8;
      if (sw >= need_w && sh >= need_h) {
        // The scale reaches the decoder only as a pixel count, and min keeps it from raising the
        // limit. If even n = 8 falls short, the limit stays as it was.
        options.max_pixels = std::min(options.max_pixels, sw * sh);
        break;
      }
    }
  }
  DecodedImage decoded = DecodeImage(bytes, options);
  if (!decoded.ok()) {
    result.error = decoded.error;
    return result;
  }
  result.original_width = static_cast<int>(decoded.declared_width);
  result.original_height = static_cast<int>(decoded.declared_height);
  result.bitmap = std::move(decoded.bitmap);
  // A picture the decoder had to reduce on its own (over its pixel limit) is placed as decoded.
  if (options.max_pixels == kMaxDecodedPixels) {
    result.original_width = result.bitmap.width();
    result.original_height = result.bitmap.height();
  }
  return result;
}

std::string PlacePicture(PageEditor& editor, std::span<const std::byte> bytes, int orientation) {
  EditorPicture picture = DecodeForEditor(bytes, editor.kind());
  if (!picture.ok()) return picture.error;
  editor.loaderCompleted(std::move(picture.bitmap), orientation, picture.original_width, picture.original_height);
  return {};
}

EditorPicture FlattenForPlacing(EditorPicture picture, const detect::Quad& quad, int quarter_turns) {
  const Bitmap& decoded = picture.bitmap;
  const int turns = detect::NormalizeTurns(quarter_turns);
  if (decoded.empty() || (turns == 0 && detect::IsWholePicture(quad, decoded.width(), decoded.height())))
    return picture;
  detect::PageSize flat = detect::StraightenedSize(quad, decoded.width(), decoded.height());
  if (turns % 2 == 1) std::swap(flat.width, flat.height);
  // The fitting turns a wide page a quarter clockwise; flattening into the turned corners
  // does the same turn in the same resampling.
  const A4Fit fit = PlanA4Fit(flat.width, flat.height);
  // For a wide page with turns = 3, (3 + 1) % 4 = 0: the two turns cancel out.
  const int placed_turns = fit.turned ? (turns + 1) % 4 : turns;
  EditorPicture flattened;
  flattened.bitmap = detect::Straighten(decoded, quad, placed_turns, {fit.page_width, fit.page_height});
  flattened.original_width = fit.upright_width;
  flattened.original_height = fit.upright_height;
  return flattened;
}

void PlaceStraightened(PageEditor& editor, EditorPicture picture, const detect::Quad& quad, int quarter_turns) {
  EditorPicture placed = FlattenForPlacing(std::move(picture), quad, quarter_turns);
  if (placed.bitmap.empty()) return;
  // Orientation is 0 because any turn is already in the pixels.
  editor.loaderCompleted(std::move(placed.bitmap), 0, placed.original_width, placed.original_height);
}

}  // namespace quarvel
