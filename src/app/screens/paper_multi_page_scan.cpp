#include "screens/paper_multi_page_scan.hpp"

#include <QUrl>

#include "document/working_files.hpp"

namespace quarvel::app {

PaperMultiPageScan::PaperMultiPageScan(QObject* parent)
    : ScanScreen(EditorKind::PaperMulti, QStringLiteral("PaperMultiPageScanWin"), parent) {}

void PaperMultiPageScan::initApp() {
  ScanScreen::initApp();
  PageNum_ = PageNum_Saved_ = 0;
  PhotoList_Array_.clear();
  setStatus(QStringLiteral("A4 Scan ( Multi Page )"), status::kStepColor);
  Q_EMIT photoListChanged();
  notify();
}

QString PaperMultiPageScan::addCaption() const {
  return pageInEditor() ? QStringLiteral("Save Page") : QStringLiteral("Add Page");
}

bool PaperMultiPageScan::AddNewPage() {
  if (!pageInEditor()) {
    FileOpenPop();
    return false;
  }
  pop_new_page_ = true;
  notify();
  return true;
}

void PaperMultiPageScan::FileOpenPop() {
  pop_open_photo_ = true;
  notify();
}

void PaperMultiPageScan::placed() {
  ++PageNum_;
  scan_width_ = editor_->scan_width;
  scan_height_ = editor_->scan_height;
}

void PaperMultiPageScan::SaveAndAddPage() {
  if (!pageInEditor() || !hasPage()) return;
  const int n = PageNum_;
  WorkingFileResult written;
  {
    const Bitmap render = editor_->RenderCanvas();
    written = WritePageFiles(storage(), n, render, appHeight());
  }
  if (!written.ok) {
    // Nothing is counted; the page stays in the editor for another try.
    pop_new_page_ = false;
    setStatus(QString::fromStdString(written.message), acquisition_status::kFailureColor);
    notify();
    return;
  }
  ++PageNum_Saved_;
  const QString thumb = QString::fromStdString(ThumbnailFileName(n));
  PhotoList_Array_.append(QVariantMap{
      {QStringLiteral("Product"), QStringLiteral("Page %1").arg(n)},
      {QStringLiteral("Image"), thumb},
      {QStringLiteral("AppHeight"), appHeight()},
      {QStringLiteral("imageUrl"),
       QUrl::fromLocalFile(QString::fromStdString(storage().WorkingFile(thumb.toStdString()).string()))},
  });
  pop_new_page_ = false;
  Reset_Editdisplay();
  save_enabled_ = true;
  Q_EMIT photoListChanged();
  notify();
}

void PaperMultiPageScan::DeleteAndAddPage() {
  if (!pageInEditor()) return;
  --PageNum_;
  pop_new_page_ = false;
  Reset_Editdisplay();
  notify();
}

void PaperMultiPageScan::ClosePopNewPage() {
  pop_new_page_ = false;
  notify();
}

void PaperMultiPageScan::SaveCamera() {
  if (pageInEditor()) {
    pop_new_page_ = true;
    notify();
    return;
  }
  if (PageNum_Saved_ == 0) return;  // disabled until a page has been stored
  DeleteThumbnails(storage(), PageNum_);
  pushSaveScreen(scan_width_, scan_height_, QStringLiteral("Multi"), PageNum_);
}

}  // namespace quarvel::app
