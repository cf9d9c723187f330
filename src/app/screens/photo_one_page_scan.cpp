#include "screens/photo_one_page_scan.hpp"

namespace quarvel::app {

PhotoOnePageScan::PhotoOnePageScan(QObject* parent)
    : ScanScreen(EditorKind::Photo, QStringLiteral("PhotoOnePageScanWin"), parent) {}

void PhotoOnePageScan::initApp() {
  ScanScreen::initApp();
  photo_icon_ = true;
  setStatus(QStringLiteral("Photo"), status::kStepColor);
  notify();
}

QVariantList PhotoOnePageScan::recipes() const {
  static const char* const kEntries[][2] = {
      {"Original", "Recipe_Original.png"},   {"Contrast", "Recipe_Overlay.png"},
      {"Strong contrast", "Recipe_Overlay2.png"}, {"Deep", "Recipe_MultiplyOverlay.png"},
      {"Darken", "Recipe_Multiply.png"},     {"Soft", "Recipe_MultiplyScreen.png"},
      {"Glow", "Recipe_ScreenHardLight.png"}, {"Warm", "Recipe_MultiplyAdd.png"},
      {"Bright", "Recipe_AddHardLight.png"}, {"Negative", "Recipe_Invert.png"},
  };
  QVariantList out;
  for (const auto& e : kEntries)
    out.append(QVariantMap{{QStringLiteral("Product"), QString::fromLatin1(e[0])},
                           {QStringLiteral("Image"), QString::fromLatin1(e[1])}});
  return out;
}

void PhotoOnePageScan::placed() {
  save_enabled_ = true;
  photo_icon_ = false;
}

void PhotoOnePageScan::ListPopHDRCh(int position) {
  if (!needPage()) return;
  session_->RecipeChosen(position);
  refreshCanvas();
}

void PhotoOnePageScan::SetHDR() {
  if (!needPage() || session_->step() != EditStep::PhotoFilters) return;
  session_->PhotoDone();
  pop_hdr_ = false;
  takeSessionStatus();
  notify();
}

void PhotoOnePageScan::SaveCamera() { saveToWorkingPhoto(QStringLiteral("SinglePhoto")); }

}  // namespace quarvel::app
