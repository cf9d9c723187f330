#include "screens/paper_one_page_scan.hpp"

namespace quarvel::app {

PaperOnePageScan::PaperOnePageScan(QObject* parent)
    : ScanScreen(EditorKind::PaperSingle, QStringLiteral("PaperOnePageScanWin"), parent) {}

void PaperOnePageScan::initApp() {
  ScanScreen::initApp();
  setStatus(QStringLiteral("A4 Scan"), status::kStepColor);
  notify();
}

void PaperOnePageScan::SaveCamera() { saveToWorkingPhoto(QStringLiteral("Single")); }

}  // namespace quarvel::app
