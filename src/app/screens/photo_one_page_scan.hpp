#pragma once
// PhotoOnePageScan, the photo scan screen: a picture turned upright by its EXIF orientation
// and kept at its own size, one of ten blend recipes and a colour effect, saved into
// "Photo.jpg" as a "SinglePhoto" document.
#include "screens/scan_screen.hpp"

namespace quarvel::app {

class PhotoOnePageScan : public ScanScreen {
  Q_OBJECT
  QML_ELEMENT
  // HG_Photo holds the placeholder picture PhotoIcon until the first picture is loaded.
  Q_PROPERTY(bool PhotoIcon READ photoIconShown NOTIFY pageChanged)
  Q_PROPERTY(int recipeIndex READ recipe NOTIFY pageChanged)
  // The ten recipes' labels and icons, in their fixed order.
  Q_PROPERTY(QVariantList recipes READ recipes CONSTANT)

 public:
  explicit PhotoOnePageScan(QObject* parent = nullptr);
  void initApp() override;

  bool photoIconShown() const { return photo_icon_; }
  int recipe() const { return session_ ? session_->recipe() : 0; }
  QVariantList recipes() const;

  // A recipe chosen in PopHDR_List: applied at once from the working copy.
  Q_INVOKABLE void ListPopHDRCh(int position);
  // The filter pop-up's done button.
  Q_INVOKABLE void SetHDR();
  Q_INVOKABLE void SaveCamera() override;

 protected:
  void placed() override;

 private:
  bool photo_icon_ = true;
};

}  // namespace quarvel::app
