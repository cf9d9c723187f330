#pragma once
// The page-editing state a scan screen holds, and its editing steps as operations with
// explicit inputs: a screen controller keeps its controls (lists, sliders, pop-ups) and
// calls these with their values.
//
// Coordinates are canvas pixels (real numbers; fractions stay). The canvas is shown at its
// logical size times its display scale, and saved at scale 1 (RenderCanvas).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/jpeg.hpp"
#include "raster/bitmap.hpp"
#include "raster/color_matrix.hpp"
#include "scanner/color_effects.hpp"

namespace quarvel {

// Step statuses and their colours (0xRRGGBB).
namespace status {
inline constexpr std::string_view kPhotoCrop = "Photo Crop";
inline constexpr std::string_view kMagicFilters = "Magic Filters";
inline constexpr std::string_view kWorking = "Working...";
inline constexpr std::string_view kScale = "Scale";
inline constexpr std::string_view kSinglePageDone = "A4 Scan ( Single Page )";
inline constexpr std::string_view kPhotoScan = "Photo Scan";
inline constexpr std::string_view kNoImage = "no image in editor";
inline constexpr unsigned kStepColor = 0x444444;
inline constexpr unsigned kWorkingColor = 0x449944;
inline constexpr unsigned kScaleColor = 0x666666;
}  // namespace status

// Which screen the editor serves: it decides the canvas area and the fitting.
enum class EditorKind { PaperSingle, PaperMulti, Photo };

// The A4 canvas sizes.
struct A4Tier {
  int scan_width, scan_height;
};
inline constexpr A4Tier kA4Tiers[3] = {{595, 842}, {793, 1122}, {2480, 3508}};

// Layout metrics a screen computes once from its stage size.
struct StageLayout {
  int AppWidth = 0, AppHeight = 0;
  int paddingSize = 0;     // stage height / 100
  int SpinnerMaxSize = 0;  // stage height / 11
  double canvas_area_width = 0, canvas_area_height = 0;

  // percent: 80 for the single-page and photo screens, 70 for the multi-page screen.
  static StageLayout For(int stage_width, int stage_height, int percent = 80);
};

struct Canvas {
  double width = 0, height = 0;  // logical size
  double display_scale = 1;
};

// The "A4 Page" placeholder label; the screen centres it with its text metrics.
struct Placeholder {
  std::string text = "A4 Page";
  double font_size = 0;  // 12 x (smaller canvas side / 100)
  unsigned color = 0xC0C0C0;
  unsigned background = 0xFFFFFF;
};

// The page on the canvas.
struct Page {
  Bitmap bitmap;
  double x = 0, y = 0;
  double scale_x = 1, scale_y = 1;
  bool smoothing = true;
  std::vector<ColorMatrix> filters;  // display filters; the pixels stay as they are
  double displayed_width() const { return bitmap.width() * scale_x; }
  double displayed_height() const { return bitmap.height() * scale_y; }
};

// The region of the page that stays, in page-bitmap pixels.
struct CropRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const CropRect&) const = default;
};

// What fitting a picture of w x h onto an A4 canvas comes to.
struct A4Fit {
  bool turned = false;  // landscape turned 90 degrees clockwise
  int upright_width = 0, upright_height = 0;
  A4Tier tier{};
  double factor = 1;                    // the shrink (never above 1)
  int page_width = 0, page_height = 0;  // after the shrink; each at least 1
  double x = 0, y = 0;                  // page position on the canvas
};
A4Fit PlanA4Fit(int width, int height);

// The photo screen's turn for an EXIF orientation: quarter turns clockwise (0 to 3).
int PhotoQuarterTurns(int orientation);

// The longest side the JPEG encoder takes. The photo screen saves its page at the picture's
// own size, so a picture with a longer side is shrunk to it when placed, keeping its
// proportions (each side at least one pixel).
inline constexpr int kMaxPhotoSide = kMaxJpegSide;

// The photo page's size for a picture of w x h after turning: w x h, or shrunk so that the
// longer side is kMaxPhotoSide, the other rounded to the nearest pixel (at least 1).
std::pair<int, int> PhotoPageSize(int width, int height);

// The sliders the scale step sets up (SetHDR).
struct ScaleSliders {
  double minimum = 10;
  double width_max = 0, width_value = 0;
  double height_max = 0, height_value = 0;
};

class PageEditor {
 public:
  PageEditor(EditorKind kind, int stage_width, int stage_height);

  EditorKind kind() const { return kind_; }
  const StageLayout& layout() const { return layout_; }

  // The fields the steps share.
  Canvas Editdisplay;
  std::optional<Page> EditdisplayBitmap;
  std::optional<Bitmap> temp_BitmapData;  // the working copy
  std::optional<CropRect> Croprect;
  std::optional<Placeholder> a4_text;
  int scan_width = 0, scan_height = 0;
  std::vector<ColorMatrix> myFilters;

  bool has_page() const { return EditdisplayBitmap.has_value(); }

  // Discards the page and shows the empty canvas (with the placeholder on paper screens).
  void Reset_Editdisplay();

  // Places a decoded picture: on the paper screens upright on the A4 canvas of its tier,
  // shrunk when needed; on the photo screen at its own size, turned by `orientation`.
  // `original_width/height` is the picture's full size when it was decoded at a reduced
  // scale (the fit is planned on the full size); 0 means the bitmap is the full picture.
  void loaderCompleted(const Bitmap& decoded, int orientation = 0, int original_width = 0, int original_height = 0);
  // The same, free to take the picture's pixels over as the page's.
  void loaderCompleted(Bitmap&& decoded, int orientation = 0, int original_width = 0, int original_height = 0);

  // The picture scaled so that its longer side becomes one of the bounds; each side at
  // least one pixel (also for a bound that is not a positive number).
  static Bitmap resizeBitmap(ConstBitmapView b, double maxWidth, double maxHeight);

  // Crop. The region that stays for an edge index and slider value on a W x H page.
  static CropRect CropRegion(int edge, double v, double W, double H);
  // The whole pixels a region covers (the copied rectangle, and the preview's mask).
  static Rect CropPixels(const CropRect& r, int bitmap_width, int bitmap_height);
  // ListPopCropCh(false): preview the cut on the page from the working copy.
  bool PreviewCrop(int edge, double v);
  // ListPopCropCh(true) / first step of SetCropFun: make the pending cut permanent.
  // False when no cut was pending (or no page).
  bool ApplyCrop();

  // The magic-filter run (HDRWorking) on the page from the working copy. False (and
  // nothing changed) without a page or a working copy.
  bool RunMagicFilter(int index, int v);

  // Leaves the magic filters for the scale step: releases the working copy, and answers the
  // sliders' settings (already applied to the page). nullopt without a page.
  std::optional<ScaleSliders> SetHDR();
  // The scale sliders' values, in percent of the page bitmap's size; the page stays centred.
  // False (page unchanged) without a page or for a value that is not a positive number.
  bool PopSizePhoto_change(double width_percent, double height_percent);

  // The photo screen: a blend recipe from the working copy, and done (frees the copy).
  bool ApplyRecipe(int position);
  void SetHDRPhoto() { temp_BitmapData.reset(); }

  // The colour effect: the one colour-matrix display filter of the page. An index outside
  // 0..8 takes the effect away. False without a page.
  bool colorMatrixFilterFun(int index, double v, double c);
  const ColorMatrix* ColorEffect() const;

  // The canvas at scale 1: white, then the page at its position and scales with its
  // display filters. An empty canvas gives a white bitmap of its size.
  Bitmap RenderCanvas() const;

 private:
  void FitDisplayScale();
  // The placed page onto the canvas: the working copy of it, the display scale, no filters
  // and no pending crop.
  void takePlacedPage(Page page);
  EditorKind kind_;
  StageLayout layout_;
};

}  // namespace quarvel
