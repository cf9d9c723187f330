/*
 * Shows one folder's documents and opens the viewer for a chosen one. creationComplete takes the
 * folder's name and id from data_, loads the listing from the store, gives its rows to files_ and
 * attaches search_ to the same folder. The title, labels and totals are all set before changed is
 * emitted, so a binding that rereads them gets one consistent set.
 */
#include "screens/files_screen.hpp"

#include "listing/row_rules.hpp"
#include "models/document_item.hpp"
#include "models/folder_list_model.hpp"

namespace quarvel::app {

Files::Files(QObject* parent) : ScreenController(parent) {}

QStringList Files::sortLabels() const {
  return {QStringLiteral("Sort by"), QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Newest")};
}

void Files::creationComplete() {
  if (!app_) return;
  // reactivated runs this method again, so a plain connect would add one more connection on each
  // return and emit fontsChanged several times for one font change.
  connect(app_, &Quarvel::fontSizeChanged, this, &Files::fontsChanged, Qt::UniqueConnection);
  folder_name_ = data_.value(QStringLiteral("name")).toString();
  folder_iddir_ = data_.value(QStringLiteral("iddir")).toString();
  app_height_ = static_cast<int>(app_->laidOutHeight());
  app_width_ = static_cast<int>(app_->laidOutWidth());
  // Title, colour and labels start from their defaults on every run. A folder that was empty last
  // time thus loses its suffix and colour once it holds documents.
  title_ = folder_name_;
  title_color_ = QStringLiteral("#FFFFFF");
  lb_totalfiles_ = QStringLiteral("Files: 0");
  lb_totalsize_ = QStringLiteral("Size: 0MB");
  total_files_ = 0;
  total_size_ = 0;

  FolderListing listing = LoadTaskData(app_->store(), folder_iddir_.toStdString());
  total_files_ = listing.Totalfiles;
  total_size_ = listing.TotalSize;
  files_.setItems(std::move(listing.items), app_height_);
  search_.attach(app_->recognition(), folder_iddir_, app_height_);
  if (total_files_ == 0) {
    title_ = folder_name_ + QString::fromUtf8(library::kEmptySuffix.data());
    title_color_ = QStringLiteral("#994444");
    sort_enabled_ = false;
  } else {
    lb_totalfiles_ = QStringLiteral("Files: ") + QString::number(total_files_);
    lb_totalsize_ = QStringLiteral("Size: ") + MegabytesText(total_size_) + QStringLiteral("MB");
    sort_enabled_ = true;
  }
  busy_ = false;
  Q_EMIT changed();
  Q_EMIT fontsChanged();
}

void Files::reactivated() {
  sort_index_ = 0;  // as on a new list: table order, the spinner on its first entry
  creationComplete();
  search_.refresh();  // a document renamed or deleted in the viewer may match no more
}

void Files::Sort_List_changeHandler(int index) {
  // The range matches the four entries of sortLabels. Index 0, the "Sort by" entry, is passed on
  // to the model like the others.
  if (index < 0 || index > 3) return;
  sort_index_ = index;
  files_.sort(index);
  Q_EMIT changed();
}

bool Files::selectDocument(int index) {
  const DocumentRecord* item = files_.at(index);
  if (!item || !app_) return false;
  return app_->pushScreen(QStringLiteral("FileView"), DocumentScreenData(*item));
}

bool Files::selectResult(int index) {
  const DocumentRecord* item = search_.at(index);
  if (!item || !app_) return false;
  return app_->pushScreen(QStringLiteral("FileView"), DocumentScreenData(*item));
}

void Files::BackBtn() {
  if (app_) app_->popScreen();
}

// Without app_ these give an empty URL or 0. The signals at the end of creationComplete make
// bindings read them again.
QUrl Files::dateIcon() const { return app_ ? app_->listIcon(QStringLiteral("Photo_Scanner.png")) : QUrl(); }
QUrl Files::goIcon() const { return app_ ? app_->listIcon(QStringLiteral("Next.png")) : QUrl(); }
int Files::titleFontSize() const { return app_ ? library::RowTitleFontSize(app_->fontSize()) : 0; }
int Files::smallFontSize() const { return app_ ? library::RowSmallFontSize(app_->fontSize()) : 0; }

}  // namespace quarvel::app
