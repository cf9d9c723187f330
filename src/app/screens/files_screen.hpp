#pragma once
// Files, the document list: one folder's documents with their count and total size, in
// the order the sort spinner chooses; a document opens the viewer.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>

#include "models/document_list_model.hpp"
#include "models/search_result_model.hpp"
#include "screens/screen_controller.hpp"

namespace quarvel::app {

class Files : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString Folder_name READ folderName NOTIFY changed)
  Q_PROPERTY(QString Folder_iddir READ folderIddir NOTIFY changed)
  Q_PROPERTY(QString lb_title READ lbTitle NOTIFY changed)
  Q_PROPERTY(QString lb_title_color READ lbTitleColor NOTIFY changed)
  Q_PROPERTY(QString lb_Totalfiles READ lbTotalfiles NOTIFY changed)
  Q_PROPERTY(QString lb_TotalSize READ lbTotalSize NOTIFY changed)
  Q_PROPERTY(bool Sort_List_enabled READ sortEnabled NOTIFY changed)
  Q_PROPERTY(int Sort_List_index READ sortIndex NOTIFY changed)
  Q_PROPERTY(QStringList Sort_List_labels READ sortLabels CONSTANT)
  Q_PROPERTY(bool myBusyIndicator READ busy NOTIFY changed)
  Q_PROPERTY(int Totalfiles READ totalFiles NOTIFY changed)
  Q_PROPERTY(double TotalSize READ totalSize NOTIFY changed)
  Q_PROPERTY(int AppHeight READ appHeight NOTIFY changed)
  Q_PROPERTY(int App_width READ appWidth NOTIFY changed)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY changed)
  Q_PROPERTY(quarvel::app::DocumentListModel* File_Array READ fileArray CONSTANT)
  Q_PROPERTY(QUrl date_icon READ dateIcon NOTIFY changed)
  Q_PROPERTY(QUrl go_icon READ goIcon NOTIFY changed)
  Q_PROPERTY(int titleFontSize READ titleFontSize NOTIFY fontsChanged)
  Q_PROPERTY(int smallFontSize READ smallFontSize NOTIFY fontsChanged)
  // The search field's results: this folder's documents that match.
  Q_PROPERTY(quarvel::app::SearchResultModel* SearchResults READ searchResults CONSTANT)

 public:
  explicit Files(QObject* parent = nullptr);

  QString screenName() const { return QStringLiteral("FilesListWin"); }
  QString folderName() const { return folder_name_; }
  QString folderIddir() const { return folder_iddir_; }
  QString lbTitle() const { return title_; }
  QString lbTitleColor() const { return title_color_; }
  QString lbTotalfiles() const { return lb_totalfiles_; }
  QString lbTotalSize() const { return lb_totalsize_; }
  bool sortEnabled() const { return sort_enabled_; }
  int sortIndex() const { return sort_index_; }
  QStringList sortLabels() const;
  bool busy() const { return busy_; }
  int totalFiles() const { return total_files_; }
  double totalSize() const { return total_size_; }
  int appHeight() const { return app_height_; }
  int appWidth() const { return app_width_; }
  int paddingSize() const { return app_height_ / 100; }
  DocumentListModel* fileArray() { return &files_; }
  SearchResultModel* searchResults() { return &search_; }
  QUrl dateIcon() const;
  QUrl goIcon() const;
  int titleFontSize() const;
  int smallFontSize() const;

  // initApp with LoadTaskData.
  void creationComplete() override;
  // Shown again after the viewer renamed or deleted a document: the listing is read afresh,
  // in table order as on a new list.
  void reactivated() override;
  // Sort_List_changeHandler: the spinner's selection changed to this index.
  Q_INVOKABLE void Sort_List_changeHandler(int index);
  // Opens the viewer with the document at that row; false for no row.
  Q_INVOKABLE bool selectDocument(int index);
  // Opens the viewer with the search result at that row; false for no row.
  Q_INVOKABLE bool selectResult(int index);
  Q_INVOKABLE void BackBtn();

 Q_SIGNALS:
  void changed();
  void fontsChanged();

 private:
  DocumentListModel files_;
  SearchResultModel search_;
  QString folder_name_, folder_iddir_, title_, title_color_ = QStringLiteral("#FFFFFF");
  QString lb_totalfiles_ = QStringLiteral("Files: 0"), lb_totalsize_ = QStringLiteral("Size: 0MB");
  bool sort_enabled_ = false, busy_ = true;
  int sort_index_ = 0, total_files_ = 0, app_height_ = 0, app_width_ = 0;
  double total_size_ = 0;
};

}  // namespace quarvel::app
