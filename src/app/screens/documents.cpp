/*
 * Fills the folders screen from the record store and turns a picked row into a pushed screen.
 * creationComplete loads folders, total and search model, then signals the bindings; reactivated
 * runs it again, so it has to be repeatable. Until app_ is set, the icon and font getters give an
 * empty URL or 0, and the commands do nothing or return false.
 */
#include "screens/documents.hpp"

#include "listing/row_rules.hpp"
#include "models/document_item.hpp"

namespace quarvel::app {

Documents::Documents(QObject* parent) : ScreenController(parent) {}

void Documents::creationComplete() {
  if (!app_) return;
  // This runs again on each reactivation; without UniqueConnection one font change would emit
  // fontsChanged several times.
  connect(app_, &Quarvel::fontSizeChanged, this, &Documents::fontsChanged, Qt::UniqueConnection);
  app_height_ = static_cast<int>(app_->laidOutHeight());
  app_width_ = static_cast<int>(app_->laidOutWidth());
  RecordStore store = app_->store();
  auto folders = library::FoldersWithSizes(store, app_height_);
  title_ = QStringLiteral("My Documents");
  // The total is read from the first row, so this must come before the list is moved into the
  // model. With no folders there is no row to ask, and the store gives the figure.
  total_ = folders.empty() ? store.GetDocsSize() : folders.front().TotalUsedSpace;
  folders_.setFolders(std::move(folders));
  search_.attach(app_->recognition(), std::nullopt, app_height_);
  busy_ = false;
  Q_EMIT changed();
  Q_EMIT fontsChanged();
}

QUrl Documents::dateIcon() const { return app_ ? app_->listIcon(QStringLiteral("Folder.png")) : QUrl(); }
void Documents::reactivated() {
  creationComplete();
  search_.refresh();  // a document renamed or deleted above may match no more
}

QUrl Documents::documentIcon() const { return app_ ? app_->listIcon(QStringLiteral("Photo_Scanner.png")) : QUrl(); }
int Documents::smallFontSize() const { return app_ ? library::RowSmallFontSize(app_->fontSize()) : 0; }

QUrl Documents::goIcon() const { return app_ ? app_->listIcon(QStringLiteral("Next.png")) : QUrl(); }
int Documents::titleFontSize() const { return app_ ? library::RowTitleFontSize(app_->fontSize()) : 0; }

bool Documents::selectFolder(int index) {
  const FolderItem* f = folders_.at(index);
  if (!f || !app_) return false;
  return app_->pushScreen(QStringLiteral("Files"), FolderItemMap(*f));
}

bool Documents::selectResult(int index) {
  const DocumentRecord* item = search_.at(index);
  if (!item || !app_) return false;
  return app_->pushScreen(QStringLiteral("FileView"), DocumentScreenData(*item));
}

void Documents::cmd_home() {
  if (app_) app_->returnHome();
}

bool Documents::cmd_manage() { return app_ && app_->pushScreen(QStringLiteral("Manage")); }

}  // namespace quarvel::app
