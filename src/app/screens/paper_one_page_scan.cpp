/*
 * Sets the base scan screen up for paper and saves its one page as "Single".
 */
#include "screens/paper_one_page_scan.hpp"

namespace quarvel::app {

PaperOnePageScan::PaperOnePageScan(QObject* parent)
    : ScanScreen(EditorKind::PaperSingle, QStringLiteral("PaperOnePageScanWin"), QStringLiteral("A4 Scan"), parent) {}

void PaperOnePageScan::SaveCamera() { saveToWorkingPhoto(QStringLiteral("Single")); }

}  // namespace quarvel::app
