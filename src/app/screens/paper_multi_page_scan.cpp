/*
 * Collects edited pages one by one, using two counts: pages placed and pages stored. A placed
 * picture raises the first, storing it raises the second, and discarding it lowers the first
 * again; a first count exactly one ahead means a page is in the editor. Save then either passes
 * the page size and count to the save screen or reads the page files back and gives their bytes to
 * the screen below.
 */
#include "screens/paper_multi_page_scan.hpp"

#include <QUrl>

#include "document/working_files.hpp"
#include "screens/page_manager.hpp"
#include "store/files.hpp"

namespace quarvel::app {

PaperMultiPageScan::PaperMultiPageScan(QObject* parent)
    : ScanScreen(EditorKind::PaperMulti, QStringLiteral("PaperMultiPageScanWin"),
                 QStringLiteral("A4 Scan ( Multi Page )"), parent) {}

// The counts and the list restart with the new editor, so page files are numbered from 1 again.
void PaperMultiPageScan::initApp() {
  ScanScreen::initApp();
  PageNum_ = PageNum_Saved_ = 0;
  PhotoList_Array_.clear();
  Q_EMIT pageCountChanged();
  Q_EMIT photoListChanged();
}

QString PaperMultiPageScan::addCaption() const {
  return pageInEditor() ? QStringLiteral("Save Page") : QStringLiteral("Add Page");
}

bool PaperMultiPageScan::AddNewPage() {
  if (!pageInEditor()) {
    FileOpenPop();
    return false;
  }
  setPopup(pop_new_page_, true);
  return true;
}

void PaperMultiPageScan::FileOpenPop() { setPopup(pop_open_photo_, true); }

// Runs from placePicture when the picture is on the page. The size kept is that of the last page
// placed, and SaveCamera passes it on for the whole document.
void PaperMultiPageScan::placed() {
  ++PageNum_;
  scan_width_ = editor_->scan_width;
  scan_height_ = editor_->scan_height;
  Q_EMIT pageCountChanged();
}

// Stores the page under the number PageNum_ and counts it as stored only after the write
// succeeded. With two pages stored and a third in the editor the counts are 3 and 2; success makes
// them 3 and 3, and the editor is emptied for the next picture.
void PaperMultiPageScan::SaveAndAddPage() {
  if (!pageInEditor() || !hasPage()) return;
  const Changes changes(*this);
  const int n = PageNum_;
  WorkingFileResult written;
  {
    const Bitmap render = editor_->RenderCanvas();
    written = WritePageFiles(storage(), n, render, appHeight());
  }
  if (!written.ok) {
    // Nothing is counted; the page stays in the editor for another try.
    setPopup(pop_new_page_, false);
    setStatus(QString::fromStdString(written.message), acquisition_status::kFailureColor);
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
  setPopup(pop_new_page_, false);
  Reset_Editdisplay();
  setSaveEnabled(true);
  Q_EMIT pageCountChanged();
  Q_EMIT photoListChanged();
}

void PaperMultiPageScan::DeleteAndAddPage() {
  if (!pageInEditor()) return;
  const Changes changes(*this);
  // The number is given back: counts of 3 and 2 become 2 and 2, so the next picture is page 3
  // again.
  --PageNum_;
  setPopup(pop_new_page_, false);
  Reset_Editdisplay();
  Q_EMIT pageCountChanged();
}

void PaperMultiPageScan::ClosePopNewPage() { setPopup(pop_new_page_, false); }

void PaperMultiPageScan::SaveCamera() {
  // The pop-up asks first, since the page in the editor is counted but has no file yet.
  if (pageInEditor()) {
    setPopup(pop_new_page_, true);
    return;
  }
  if (PageNum_Saved_ == 0) return;  // disabled until a page has been stored
  if (appending()) {
    handOverPages();
    return;
  }
  DeleteThumbnails(storage(), PageNum_);
  pushSaveScreen(scan_width_, scan_height_, QStringLiteral("Multi"), PageNum_);
}

bool PaperMultiPageScan::appending() const { return data_.contains(QStringLiteral("appendTo")); }

void PaperMultiPageScan::handOverPages() {
  if (!app_) return;
  // This screen is the top one, so depth minus 2 is the index just below it: 1 for a depth of 3.
  // The cast gives null when that screen takes no pages.
  auto* receiver = dynamic_cast<ScannedPagesReceiver*>(app_->screenAt(app_->stackDepth() - 2));
  if (!receiver) {
    const Changes changes(*this);
    setStatus(QStringLiteral("The document to add the pages to is closed"), acquisition_status::kFailureColor);
    return;
  }
  std::vector<std::string> jpegs;
  for (int n = 1; n <= PageNum_; ++n) {
    auto bytes = files::ReadWhole(storage().WorkingFile(PageFileName(n)));
    if (!bytes) {
      // Every page file stays, so the user can try again.
      const Changes changes(*this);
      setStatus(QStringLiteral("Page %1 cannot be read").arg(n), acquisition_status::kFailureColor);
      return;
    }
    jpegs.push_back(std::move(*bytes));
  }
  // The pages are the document's now; the working files go, after the list that shows
  // their thumbnails has let go of them (it would load them again while the screen leaves).
  PhotoList_Array_.clear();
  Q_EMIT photoListChanged();
  DeleteThumbnails(storage(), PageNum_);
  for (int n = 1; n <= PageNum_; ++n) files::Remove(storage().WorkingFile(PageFileName(n)));
  // From the pop on only locals are used, the receiver and the page bytes, and none of this
  // screen's members.
  app_->popScreen();
  receiver->pagesScanned(std::move(jpegs));
}

}  // namespace quarvel::app
