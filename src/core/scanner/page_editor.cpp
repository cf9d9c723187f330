#include "scanner/page_editor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/copy_pixels.hpp"
#include "raster/draw.hpp"
#include "raster/magic_filter.hpp"
#include "raster/photo_recipe.hpp"
#include "raster/resample.hpp"

namespace quarvel {

StageLayout StageLayout::For(int stage_width, int stage_height, int percent) {
  StageLayout l;
  l.AppWidth = stage_width;
  l.AppHeight = stage_height;
  l.paddingSize = stage_height / 100;
  l.SpinnerMaxSize = stage_height / 11;
  l.canvas_area_width = stage_width - (4.0 * l.paddingSize + 8);
  l.canvas_area_height = stage_height * percent / 100.0 - (4.0 * l.paddingSize + 10);
  return l;
}

A4Fit PlanA4Fit(int width, int height) {
  A4Fit f;
  f.turned = width > height;
  f.upright_width = f.turned ? height : width;
  f.upright_height = f.turned ? width : height;
  const int w = f.upright_width, h = f.upright_height;
  // Both sides are compared with the tier's width.
  f.tier = (w < 595 || h < 595) ? kA4Tiers[0] : (w < 793 || h < 793) ? kA4Tiers[1] : kA4Tiers[2];
  const double sw = f.tier.scan_width, sh = f.tier.scan_height;
  f.page_width = w;
  f.page_height = h;
  if (w > sw || h > sh) {
    const double L = sh > sw / w * h ? sw : sh;
    f.factor = w > h ? L / w : L / h;  // resizeBitmap(picture, L, L)
    // A strip far thinner than the page would keep no column (or row) at all: one stays.
    f.page_width = std::max(1, static_cast<int>(w * f.factor));
    f.page_height = std::max(1, static_cast<int>(h * f.factor));
  }
  f.x = sw / 2 - f.page_width / 2.0;
  f.y = sh / 2 - f.page_height / 2.0;
  return f;
}

std::pair<int, int> PhotoPageSize(int width, int height) {
  const int longer = std::max(width, height);
  if (longer <= kMaxPhotoSide) return {width, height};
  const double f = static_cast<double>(kMaxPhotoSide) / longer;
  const auto side = [f](int n) { return std::clamp(static_cast<int>(std::lround(n * f)), 1, kMaxPhotoSide); };
  return {side(width), side(height)};
}

int PhotoQuarterTurns(int orientation) {
  switch (orientation) {
    case 3: return 2;
    case 6: return 1;
    case 8: return 3;
    default: return 0;  // 1, 0 (no EXIF), and the mirrored values 2, 4, 5, 7
  }
}

PageEditor::PageEditor(EditorKind kind, int stage_width, int stage_height)
    : kind_(kind), layout_(StageLayout::For(stage_width, stage_height, kind == EditorKind::PaperMulti ? 70 : 80)) {
  Reset_Editdisplay();
}

void PageEditor::Reset_Editdisplay() {
  EditdisplayBitmap.reset();
  Editdisplay = {layout_.canvas_area_width, layout_.canvas_area_height, 1};
  if (kind_ == EditorKind::Photo) {
    a4_text.reset();
    return;
  }
  Placeholder p;
  p.font_size = 12 * (std::min(Editdisplay.width, Editdisplay.height) / 100);
  a4_text = p;
}

void PageEditor::FitDisplayScale() {
  const double s = layout_.canvas_area_width / Editdisplay.width;
  Editdisplay.display_scale =
      layout_.canvas_area_height > s * Editdisplay.height ? s : layout_.canvas_area_height / Editdisplay.height;
}

Bitmap PageEditor::resizeBitmap(ConstBitmapView b, double maxWidth, double maxHeight) {
  double f = b.width() > b.height() ? maxWidth / b.width() : maxHeight / b.height();
  // A bound of no length (a stage not laid out yet) still gives a picture: one pixel.
  if (!(f > 0) || !std::isfinite(f)) f = 1.0 / std::max(b.width(), b.height());
  Bitmap out(std::max(1, static_cast<int>(b.width() * f)), std::max(1, static_cast<int>(b.height() * f)));
  // A side that shrank below one pixel is stretched over the one it keeps.
  const double fx = b.width() * f < 1 ? 1.0 / b.width() : f, fy = b.height() * f < 1 ? 1.0 / b.height() : f;
  Draw(out, b, Transform::Scaled(fx, fy), true);
  return out;
}

void PageEditor::loaderCompleted(const Bitmap& decoded, int orientation, int original_width, int original_height) {
  if (decoded.empty()) return;
  Page page;
  if (kind_ == EditorKind::Photo) {
    const int turns = PhotoQuarterTurns(orientation);
    const bool sideways = turns % 2 == 1;
    const int tw = sideways ? decoded.height() : decoded.width(), th = sideways ? decoded.width() : decoded.height();
    const auto [pw, ph] = PhotoPageSize(tw, th);
    page.bitmap = Bitmap(pw, ph);
    if (pw == tw && ph == th) {
      Draw(page.bitmap, decoded, Transform::Turned(turns, decoded.width(), decoded.height()), false);
    } else {
      // Turned and shrunk in one draw, each axis onto the whole page.
      const double sx = static_cast<double>(pw) / tw, sy = static_cast<double>(ph) / th;
      Draw(page.bitmap, decoded, Transform::Turned(turns, decoded.width(), decoded.height(), sx, sy), true);
    }
    Editdisplay.width = page.bitmap.width();
    Editdisplay.height = page.bitmap.height();
    a4_text.reset();
  } else {
    const int ow = original_width > 0 ? original_width : decoded.width();
    const int oh = original_height > 0 ? original_height : decoded.height();
    const A4Fit fit = PlanA4Fit(ow, oh);
    // Turn and shrink in one draw. The factor maps the full-size picture onto the page;
    // a picture decoded at a reduced scale is stretched by the rest of the way. A side the
    // shrink took below one pixel is stretched to the page's one column (or row).
    const double along_w = std::max(fit.factor * ow, 1.0) / decoded.width();
    const double along_h = std::max(fit.factor * oh, 1.0) / decoded.height();
    page.bitmap = Bitmap(fit.page_width, fit.page_height);
    if (IsOpaque(decoded)) {
      // An opaque picture covers the white page whole: scale in its own orientation, then
      // turn; the working copy's pixels serve as the scratch space before they are filled.
      temp_BitmapData = Bitmap(fit.page_width, fit.page_height);
      ResampleOpaque(page.bitmap, decoded, fit.turned, *temp_BitmapData);
    } else {
      const Transform t = fit.turned ? Transform::Turned(1, decoded.width(), decoded.height(), along_h, along_w)
                                     : Transform::Scaled(along_w, along_h);
      Draw(page.bitmap, decoded, t, true);
    }
    scan_width = fit.tier.scan_width;
    scan_height = fit.tier.scan_height;
    a4_text.reset();
    Editdisplay.width = scan_width;
    Editdisplay.height = scan_height;
    page.x = fit.x;
    page.y = fit.y;
  }
  takePlacedPage(std::move(page));
}

void PageEditor::loaderCompleted(Bitmap&& decoded, int orientation, int original_width, int original_height) {
  if (kind_ != EditorKind::Photo && !decoded.empty()) {
    // An opaque upright picture already of the size its fitting gives becomes the page as it
    // is (a flattened page is made so): the same pixels, without copying them.
    const A4Fit fit = PlanA4Fit(original_width > 0 ? original_width : decoded.width(),
                                original_height > 0 ? original_height : decoded.height());
    if (!fit.turned && fit.page_width == decoded.width() && fit.page_height == decoded.height() && IsOpaque(decoded)) {
      Page page;
      page.bitmap = std::move(decoded);
      page.x = fit.x;
      page.y = fit.y;
      scan_width = fit.tier.scan_width;
      scan_height = fit.tier.scan_height;
      a4_text.reset();
      Editdisplay.width = scan_width;
      Editdisplay.height = scan_height;
      takePlacedPage(std::move(page));
      return;
    }
  }
  loaderCompleted(std::as_const(decoded), orientation, original_width, original_height);
}

void PageEditor::takePlacedPage(Page page) {
  if (temp_BitmapData && temp_BitmapData->width() == page.bitmap.width() &&
      temp_BitmapData->height() == page.bitmap.height()) {
    std::memcpy(temp_BitmapData->data(), page.bitmap.data(), page.bitmap.size_bytes());
  } else {
    temp_BitmapData = page.bitmap.Clone();
  }
  EditdisplayBitmap = std::move(page);
  FitDisplayScale();
  myFilters.clear();
  Croprect.reset();
}

CropRect PageEditor::CropRegion(int edge, double v, double W, double H) {
  switch (edge) {
    case 0: return {0, H * v / 1000, W, H};
    case 1: return {0, 0, W, H - H * v / 500};
    case 2: return {0, 0, W - W * v / 500, H};
    case 3: return {W * v / 1000, 0, W, H};
    default: return {0, 0, W, H};
  }
}

Rect PageEditor::CropPixels(const CropRect& r, int bitmap_width, int bitmap_height) {
  // Whole rows and columns: the size cut toward zero, the moved edge rounded, and the
  // rectangle kept inside the bitmap, so the cut edge of a side that did not move stays put.
  const int w = std::clamp(static_cast<int>(r.right - r.left), 1, std::max(1, bitmap_width));
  const int h = std::clamp(static_cast<int>(r.bottom - r.top), 1, std::max(1, bitmap_height));
  const int x = std::clamp(static_cast<int>(std::lround(r.left)), 0, std::max(0, bitmap_width - w));
  const int y = std::clamp(static_cast<int>(std::lround(r.top)), 0, std::max(0, bitmap_height - h));
  return {x, y, w, h};
}

bool PageEditor::PreviewCrop(int edge, double v) {
  if (!EditdisplayBitmap || !temp_BitmapData) return false;
  Page& page = *EditdisplayBitmap;
  Draw(page.bitmap, *temp_BitmapData, Transform{}, true);
  Croprect = CropRegion(edge, v, page.displayed_width(), page.displayed_height());
  // The alpha blend of a mask opaque over the region: everything outside turns transparent.
  const Rect keep = CropPixels(*Croprect, page.bitmap.width(), page.bitmap.height());
  for (int y = 0; y < page.bitmap.height(); ++y) {
    Pixel* row = page.bitmap.row(y);
    const bool inside_rows = y >= keep.y && y < keep.y + keep.height;
    for (int x = 0; x < page.bitmap.width(); ++x) {
      if (!inside_rows || x < keep.x || x >= keep.x + keep.width) row[x] &= 0x00FFFFFFu;
    }
  }
  return true;
}

bool PageEditor::ApplyCrop() {
  if (!Croprect || !EditdisplayBitmap) return false;
  Page& page = *EditdisplayBitmap;
  temp_BitmapData.reset();
  const Rect keep = CropPixels(*Croprect, page.bitmap.width(), page.bitmap.height());
  Bitmap region(keep.width, keep.height);
  CopyPixels(region, page.bitmap, keep, 0, 0);
  Draw(page.bitmap, region,
       Transform::Scaled(static_cast<double>(page.bitmap.width()) / region.width(),
                         static_cast<double>(page.bitmap.height()) / region.height()),
       true);
  temp_BitmapData = page.bitmap.Clone();
  Croprect.reset();
  return true;
}

bool PageEditor::RunMagicFilter(int index, int v) {
  if (!EditdisplayBitmap || !temp_BitmapData) return false;
  HDRWorking(EditdisplayBitmap->bitmap, *temp_BitmapData, index, v);
  return true;
}

std::optional<ScaleSliders> PageEditor::SetHDR() {
  temp_BitmapData.reset();
  if (!EditdisplayBitmap) return std::nullopt;
  const Page& page = *EditdisplayBitmap;
  ScaleSliders s;
  s.width_max = s.width_value = Editdisplay.width / page.displayed_width() * 100;
  s.height_max = s.height_value = Editdisplay.height / page.displayed_height() * 100;
  PopSizePhoto_change(s.width_value, s.height_value);
  return s;
}

bool PageEditor::PopSizePhoto_change(double width_percent, double height_percent) {
  if (!EditdisplayBitmap) return false;
  // A page scaled to nothing or to infinity cannot be drawn.
  const auto drawable = [](double v) { return std::isfinite(v) && v > 0; };
  if (!drawable(width_percent) || !drawable(height_percent)) return false;
  Page& page = *EditdisplayBitmap;
  page.scale_x = width_percent / 100;
  page.scale_y = height_percent / 100;
  page.x = Editdisplay.width / 2 - page.displayed_width() / 2;
  page.y = Editdisplay.height / 2 - page.displayed_height() / 2;
  return true;
}

bool PageEditor::ApplyRecipe(int position) {
  if (!EditdisplayBitmap || !temp_BitmapData) return false;
  ApplyPhotoRecipe(EditdisplayBitmap->bitmap, *temp_BitmapData, position);
  return true;
}

bool PageEditor::colorMatrixFilterFun(int index, double v, double c) {
  if (!EditdisplayBitmap) return false;
  // The list holds only colour matrices: the new one replaces them all.
  myFilters.clear();
  if (auto m = BuildColorMatrix(index, v, c)) myFilters.push_back(*m);
  EditdisplayBitmap->filters = myFilters;
  return true;
}

const ColorMatrix* PageEditor::ColorEffect() const {
  if (!EditdisplayBitmap || EditdisplayBitmap->filters.empty()) return nullptr;
  return &EditdisplayBitmap->filters.back();
}

Bitmap PageEditor::RenderCanvas() const {
  Bitmap out(std::max(1, static_cast<int>(Editdisplay.width)), std::max(1, static_cast<int>(Editdisplay.height)));
  if (!EditdisplayBitmap) return out;
  const Page& page = *EditdisplayBitmap;
  const Transform t = Transform::Scaled(page.scale_x, page.scale_y, page.x, page.y);
  if (page.filters.empty()) {
    Draw(out, page.bitmap, t, page.smoothing);
  } else {
    Bitmap shown = page.bitmap.Clone();
    for (const auto& m : page.filters) ApplyColorMatrix(shown, m);
    Draw(out, shown, t, page.smoothing);
  }
  return out;
}

}  // namespace quarvel
