#pragma once
// PaperOnePageScan, the single-page paper scan screen: one picture through crop, magic
// filters and scale (colour effects at any time) onto an A4 page, saved into "Photo.jpg" for
// the save-document screen.
#include "screens/scan_screen.hpp"

namespace quarvel::app {

class PaperOnePageScan : public ScanScreen {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit PaperOnePageScan(QObject* parent = nullptr);
  // cmd_Save: renders the canvas into "Photo.jpg" and opens the save screen ("Single", 0).
  Q_INVOKABLE void SaveCamera() override;
};

}  // namespace quarvel::app
