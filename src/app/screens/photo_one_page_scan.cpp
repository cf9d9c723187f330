/*
 * Runs the base scan screen for photos: a recipe goes through the shared edit path, and Save
 * renders the photo as "SinglePhoto". The placeholder is shown after initApp until a picture is
 * placed.
 */
#include "screens/photo_one_page_scan.hpp"

namespace quarvel::app {

PhotoOnePageScan::PhotoOnePageScan(QObject* parent)
    : ScanScreen(EditorKind::Photo, QStringLiteral("PhotoOnePageScanWin"), QStringLiteral("Photo"), parent) {}

void PhotoOnePageScan::initApp() {
  // Holds the signals back until photo_icon_ is set too, so no receiver reads its old value.
  const Changes changes(*this);
  ScanScreen::initApp();  // every group changes
  photo_icon_ = true;
}

QVariantList PhotoOnePageScan::recipes() const {
  static const char* const kEntries[][2] = {
      {"Original", "Recipe_Original.png"},        {"Contrast", "Recipe_Overlay.png"},
      {"Strong contrast", "Recipe_Overlay2.png"}, {"Deep", "Recipe_MultiplyOverlay.png"},
      {"Darken", "Recipe_Multiply.png"},          {"Soft", "Recipe_MultiplyScreen.png"},
      {"Glow", "Recipe_ScreenHardLight.png"},     {"Warm", "Recipe_MultiplyAdd.png"},
      {"Bright", "Recipe_AddHardLight.png"},      {"Negative", "Recipe_Invert.png"},
  };
  QVariantList out;
  for (const auto& e : kEntries)
    out.append(QVariantMap{{QStringLiteral("Product"), QString::fromLatin1(e[0])},
                           {QStringLiteral("Image"), QString::fromLatin1(e[1])}});
  return out;
}

void PhotoOnePageScan::placed() {
  setSaveEnabled(true);
  if (!photo_icon_) return;
  photo_icon_ = false;
  touch(kPage);
}

// Without a page editPage only sets the status; otherwise it redraws the canvas after the change.
void PhotoOnePageScan::ListPopHDRCh(int position) {
  editPage([position](EditSession& s) { s.RecipeChosen(position); });
}

void PhotoOnePageScan::SetHDR() {
  const Changes changes(*this);
  // The null means that no further pop-up opens: the filters are the last step of a photo.
  finishStep(EditStep::PhotoFilters, &EditSession::PhotoDone, pop_hdr_, nullptr);
}

void PhotoOnePageScan::SaveCamera() { saveToWorkingPhoto(QStringLiteral("SinglePhoto")); }

}  // namespace quarvel::app
