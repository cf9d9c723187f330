/*
 * Turns the data the screen was pushed with into a saved document by driving a DocumentSaver and
 * showing its texts. creationComplete has to run first, as it reads the data and creates the
 * saver; until then the texts are empty and cmd_next returns false. The name and the folder index
 * are held here and handed over at the save.
 */
#include "screens/save_to_database.hpp"

#include "qt_bridge.hpp"
#include "store/library.hpp"

namespace quarvel::app {

SaveToDatabase::SaveToDatabase(QObject* parent) : ScreenController(parent), now_ms_(SystemClockMs) {}

void SaveToDatabase::setFileName(const QString& name) {
  if (name == file_name_) return;
  file_name_ = name;
  Q_EMIT changed();
}

QStringList SaveToDatabase::folderNames() const {
  QStringList out;
  if (saver_)
    for (const FolderItem& f : saver_->FolderArray()) out.append(Q(f.name));
  return out;
}

void SaveToDatabase::setFolderIndex(int index) {
  if (index == folder_index_) return;
  folder_index_ = index;
  Q_EMIT changed();
}

QString SaveToDatabase::completionText() const { return saver_ ? Q(saver_->lb_Completion().text) : QString(); }

QString SaveToDatabase::completionColor() const {
  const auto c = saver_ ? saver_->lb_Completion().color : std::nullopt;
  // Padded to six hex digits, so 0x00ff00 gives "#00ff00" and not "#ff00". Without a saver or a
  // colour of its own the text is dark grey.
  return QStringLiteral("#%1").arg(c.value_or(0x444444), 6, 16, QLatin1Char('0'));
}

QString SaveToDatabase::pageNumText() const { return saver_ ? Q(saver_->lb_PageNum()) : QString(); }

QString SaveToDatabase::dirSaveText() const { return saver_ ? Q(saver_->lb_dir_save()) : QString(); }

// An entry missing from the data reads as 0 or as empty text, and a negative page count becomes 0.
void SaveToDatabase::addHandler() {
  scan_ = {};
  if (data_.isEmpty()) return;
  scan_.scan_width = data_.value(QStringLiteral("scan_width")).toInt();
  scan_.scan_height = data_.value(QStringLiteral("scan_height")).toInt();
  scan_.File_Type = data_.value(QStringLiteral("File_Type")).toString().toStdString();
  scan_.PageNum = std::max(0, data_.value(QStringLiteral("PageNum")).toInt());
}

void SaveToDatabase::creationComplete() {
  addHandler();
  const int height = app_ ? static_cast<int>(app_->laidOutHeight()) : 800;
  padding_ = height / 100;
  // An eleventh of the height but at least 70: a height of 800 gives 72, while 700 would give 63
  // and so gets 70.
  spinner_max_ = std::max(70, height / 11);
  saver_ = std::make_unique<DocumentSaver>(app_ ? app_->config().storage : Storage{}, scan_, now_ms_);
  // Set before initApp, so a status line it reports already reaches the view.
  saver_->on_status = [this](const StatusLine&) { Q_EMIT changed(); };
  saver_->initApp();
  folder_index_ = saver_->FolderArray().empty() ? -1 : 0;
  Q_EMIT changed();
}

bool SaveToDatabase::cmd_next() {
  if (!saver_) return false;
  const auto& folders = saver_->FolderArray();
  // An index outside the list, such as the -1 set when there are no folders, gives the saver a
  // null folder instead of reading past the list.
  const FolderItem* selected =
      folder_index_ >= 0 && folder_index_ < static_cast<int>(folders.size()) ? &folders[folder_index_] : nullptr;
  const auto out = saver_->cmd_next(file_name_.toStdString(), selected);
  Q_EMIT changed();
  // The new document's text is made in the background.
  if (out.saved && app_) app_->recognition()->wake();
  if (out.focus_name_input) Q_EMIT focusNameInput();
  if (out.return_home && app_) app_->popToFirstScreen();
  return out.accepted;
}

void SaveToDatabase::BackBtn() {
  if (app_) app_->popToFirstScreen();
}

void SaveToDatabase::ScanWin() {
  if (app_) app_->returnHome();
}

}  // namespace quarvel::app
