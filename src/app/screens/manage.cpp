/*
 * Creates and deletes folders and moves all documents of one folder to another. Delete and move
 * take two steps: the first method writes a question and raises pop_delete_ or pop_move_, and the
 * matching confirm method does nothing unless that flag is set. The chosen folders are held as row
 * numbers in folders_, so they must be reset whenever the list is replaced. Both confirmed actions
 * collect the document ids beforehand and pass them to recognition afterwards.
 */
#include "screens/manage.hpp"

#include "qt_bridge.hpp"
#include "store/library.hpp"

namespace quarvel::app {
namespace {

// The ids of a folder's documents, before a delete or a move changes them.
QStringList DocumentIds(const RecordStore& store, const std::string& iddir) {
  QStringList ids;
  for (const DocumentRecord& d : LoadTaskData(store, iddir).items) ids.append(Q(d.File_ID));
  return ids;
}

}  // namespace

Manage::Manage(QObject* parent) : ScreenController(parent), now_ms_(SystemClockMs) {}

void Manage::creationComplete() {
  if (!app_) return;
  app_height_ = static_cast<int>(app_->laidOutHeight());
  app_width_ = static_cast<int>(app_->laidOutWidth());
  auto folders = app_->store().Get_Folder_category();
  for (auto& f : folders) f.AppHeight = app_height_;
  folders_.setFolders(std::move(folders));
  source_index_ = target_index_ = folders_.count() > 0 ? 0 : -1;  // the spinners start on their first entry
  busy_ = false;
  Q_EMIT changed();
}

QUrl Manage::dateIcon() const {
  return app_ ? app_->listIcon(QStringLiteral("Folder.png"), /*folder_management=*/true) : QUrl();
}

// Uses app_ without a check, so callers test it first.
void Manage::reloadFolders() {
  auto folders = app_->store().Get_Folder_category();
  for (auto& f : folders) f.AppHeight = app_height_;
  folders_.setFolders(std::move(folders));
  // The new list replaces the old one in the folder list and both spinners.
  gallery_index_ = -1;
  source_index_ = folders_.count() > 0 ? 0 : -1;
  target_index_ = folders_.count() > 0 ? 0 : -1;
  Q_EMIT changed();
  Q_EMIT scrollToBottomRequested();
}

void Manage::selectFolder(int index) {
  // A row outside the list clears the selection instead of being ignored.
  if (index < -1 || index >= folders_.count()) index = -1;
  gallery_index_ = index;
  if (index >= 0) delete_enabled_ = true;  // and it stays enabled
  Q_EMIT changed();
}

void Manage::setSourceIndex(int index) {
  source_index_ = index >= 0 && index < folders_.count() ? index : -1;
  Q_EMIT changed();
}

void Manage::setTargetIndex(int index) {
  target_index_ = index >= 0 && index < folders_.count() ? index : -1;
  Q_EMIT changed();
}

bool Manage::NewFolder_Fun(const QString& name) {
  if (!app_) return false;
  // The name is checked before the library is touched. On either failure nameInputCleared is not
  // emitted, so the typed text stays there to be corrected.
  if (CheckName(name.toStdString()) != NameCheck::kOk) {
    status_ = QString::fromUtf8(kInvalidFolderName.data(), static_cast<qsizetype>(kInvalidFolderName.size()));
    status_color_ = QStringLiteral("#ff4444");
    Q_EMIT changed();
    Q_EMIT nameInputFocusRequested();
    return false;
  }
  status_ = QStringLiteral("Manage");
  status_color_ = QStringLiteral("#444444");
  Library library(app_->config().storage, now_ms_);
  const LibraryResult r = library.CreateFolder(name.toStdString());
  if (!r.ok) {
    status_ = Q(r.message);
    status_color_ = QStringLiteral("#994444");
    Q_EMIT changed();
    return false;
  }
  reloadFolders();
  Q_EMIT nameInputCleared();
  return true;
}

void Manage::DeleteFolder_Fun() {
  const FolderItem* f = folders_.at(gallery_index_);
  // The delete button stays enabled after its selection is gone, for instance after a reload, so a
  // missing folder has to be caught here.
  if (!f || !app_) return;
  const int n = app_->store().GetNumRowByField(kDocumentTable, "File_Folder", f->iddir);
  delete_note_ = Q(Library::DeleteFolderQuestion(*f, n));
  pop_delete_ = true;
  Q_EMIT changed();
}

bool Manage::DeleteFolderConfirm() {
  const FolderItem* selected = folders_.at(gallery_index_);
  if (!pop_delete_ || !selected || !app_) return false;
  // A copy, so that nothing below depends on a pointer obtained from folders_, whose contents
  // reloadFolders replaces.
  const FolderItem folder = *selected;
  busy_ = true;
  Q_EMIT changed();
  const QStringList ids = DocumentIds(app_->store(), folder.iddir);
  Library library(app_->config().storage, now_ms_);
  const LibraryResult r = library.DeleteFolder(folder);
  // This and the reload run whatever the result is, so recognition and the list are also brought
  // up to date after a delete that failed.
  app_->recognition()->documentsChanged(ids);
  reloadFolders();
  busy_ = false;
  pop_delete_ = false;
  Q_EMIT changed();
  if (!r.ok) MsgBox_Open(Q(r.message));
  return r.ok;
}

void Manage::DeleteFolderCancel() {
  pop_delete_ = false;
  // Cancelling also drops the selection, whereas MoveFilesCancel leaves both spinners where they
  // are.
  gallery_index_ = -1;
  Q_EMIT changed();
}

bool Manage::sameFolder() {
  // Compares rows, not folder ids. Both callers have already made sure that each spinner stands on
  // a folder.
  if (source_index_ != target_index_) return false;
  MsgBox_Open(QStringLiteral("You can not move files to the same folder as their source !"));
  return true;
}

void Manage::MoveFilesFun() {
  const FolderItem* from = folders_.at(source_index_);
  const FolderItem* to = folders_.at(target_index_);
  if (!from || !to || !app_) return;
  if (sameFolder()) return;
  const int n = app_->store().GetNumRowByField(kDocumentTable, "File_Folder", from->iddir);
  move_note_ = Q(Library::MoveQuestion(n, *from, *to));
  pop_move_ = true;
  Q_EMIT changed();
  // With no documents to move, the flag just raised is lowered again after the message, so a later
  // MoveFilesConfirm returns false.
  if (n == 0) {
    MsgBox_Open(QStringLiteral("The ") + Q(from->name) +
                QStringLiteral(" Folder Is empty ! You can not move files from empty folder."));
    pop_move_ = false;
    Q_EMIT changed();
  }
}

bool Manage::MoveFilesConfirm() {
  const FolderItem* from_p = folders_.at(source_index_);
  const FolderItem* to_p = folders_.at(target_index_);
  if (!pop_move_ || !from_p || !to_p || !app_) return false;
  // Tested again because the spinner setters leave pop_move_ alone: both could have been put on
  // one folder after the question was asked.
  if (sameFolder()) return false;
  const FolderItem from = *from_p, to = *to_p;
  busy_ = true;
  Q_EMIT changed();
  const QStringList ids = DocumentIds(app_->store(), from.iddir);
  Library library(app_->config().storage, now_ms_);
  const LibraryResult r = library.MoveDocuments(from, to, false);
  app_->recognition()->documentsChanged(ids);
  busy_ = false;
  pop_move_ = false;
  Q_EMIT changed();
  // Shown on success as well, unlike the delete, which reports only a failure.
  MsgBox_Open(Q(r.message));
  return r.ok;
}

void Manage::MoveFilesCancel() {
  pop_move_ = false;
  Q_EMIT changed();
}

void Manage::cmd_home() {
  if (app_) app_->returnHome();
}

bool Manage::cmd_documents() { return app_ && app_->pushScreen(QStringLiteral("Documents")); }

}  // namespace quarvel::app
