#pragma once
// Manage, the folder-management screen: creating a folder, deleting one with all its
// documents, and moving every document of one folder into another.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>
#include <functional>

#include "models/folder_list_model.hpp"
#include "screens/screen_controller.hpp"

namespace quarvel::app {

class Manage : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString status_text READ statusText NOTIFY changed)
  Q_PROPERTY(QString status_text_color READ statusTextColor NOTIFY changed)
  Q_PROPERTY(bool myBusyIndicator READ busy NOTIFY changed)
  Q_PROPERTY(quarvel::app::FolderListModel* Folder_category READ folderCategory CONSTANT)
  Q_PROPERTY(int galleryList_index READ galleryIndex WRITE selectFolder NOTIFY changed)
  Q_PROPERTY(bool DeleteButton_enabled READ deleteEnabled NOTIFY changed)
  Q_PROPERTY(int FolderListA_index READ sourceIndex WRITE setSourceIndex NOTIFY changed)
  Q_PROPERTY(int FolderListB_index READ targetIndex WRITE setTargetIndex NOTIFY changed)
  Q_PROPERTY(bool PopMove_open READ popMoveOpen NOTIFY changed)
  Q_PROPERTY(QString lb_PopMove_note READ moveNote NOTIFY changed)
  Q_PROPERTY(bool PopDelete_open READ popDeleteOpen NOTIFY changed)
  Q_PROPERTY(QString lb_Delete_note READ deleteNote NOTIFY changed)
  Q_PROPERTY(int AppHeight READ appHeight NOTIFY changed)
  Q_PROPERTY(int App_width READ appWidth NOTIFY changed)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY changed)
  Q_PROPERTY(QUrl date_icon READ dateIcon NOTIFY changed)

 public:
  explicit Manage(QObject* parent = nullptr);

  QString screenName() const { return QStringLiteral("ManageWin"); }
  QString statusText() const { return status_; }
  QString statusTextColor() const { return status_color_; }
  bool busy() const { return busy_; }
  FolderListModel* folderCategory() { return &folders_; }
  int galleryIndex() const { return gallery_index_; }
  bool deleteEnabled() const { return delete_enabled_; }
  int sourceIndex() const { return source_index_; }
  void setSourceIndex(int index);
  int targetIndex() const { return target_index_; }
  void setTargetIndex(int index);
  bool popMoveOpen() const { return pop_move_; }
  QString moveNote() const { return move_note_; }
  bool popDeleteOpen() const { return pop_delete_; }
  QString deleteNote() const { return delete_note_; }
  int appHeight() const { return app_height_; }
  int appWidth() const { return app_width_; }
  int paddingSize() const { return app_height_ / 100; }
  QUrl dateIcon() const;

  // The clock that names new folders (milliseconds since 1970 UTC); tests replace it.
  void setClock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

  // initApp.
  void creationComplete() override;
  // A selection in the folder list (-1: none).
  Q_INVOKABLE void selectFolder(int index);
  // NewFolder_Fun with the input's text; true when the folder was written.
  Q_INVOKABLE bool NewFolder_Fun(const QString& name);
  // DeleteButton: asks to confirm; the delete pop-up's buttons.
  Q_INVOKABLE void DeleteFolder_Fun();
  Q_INVOKABLE bool DeleteFolderConfirm();
  Q_INVOKABLE void DeleteFolderCancel();
  // The move button, and the move pop-up's buttons.
  Q_INVOKABLE void MoveFilesFun();
  Q_INVOKABLE bool MoveFilesConfirm();
  Q_INVOKABLE void MoveFilesCancel();
  Q_INVOKABLE void cmd_home();
  Q_INVOKABLE bool cmd_documents();

 Q_SIGNALS:
  void changed();
  // The folder list is to scroll to its end (scrollToBottom).
  void scrollToBottomRequested();
  // The new-folder input is to take the focus; the input is to be emptied.
  void nameInputFocusRequested();
  void nameInputCleared();

 private:
  void reloadFolders();
  // Both spinners on one entry: the message, and true.
  bool sameFolder();

  FolderListModel folders_;
  std::function<std::int64_t()> now_ms_;
  QString status_ = QStringLiteral("Manage"), status_color_ = QStringLiteral("#444444");
  QString move_note_, delete_note_;
  bool busy_ = true, delete_enabled_ = false, pop_move_ = false, pop_delete_ = false;
  int gallery_index_ = -1, source_index_ = -1, target_index_ = -1;
  int app_height_ = 0, app_width_ = 0;
};

}  // namespace quarvel::app
