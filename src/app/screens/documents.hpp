#pragma once
// Documents, the folders screen: every folder with its share of the space all documents
// take and its own size; a folder opens its document list.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>

#include "models/folder_list_model.hpp"
#include "models/search_result_model.hpp"
#include "screens/screen_controller.hpp"

namespace quarvel::app {

class Documents : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString lb_title READ lbTitle NOTIFY changed)
  Q_PROPERTY(bool myBusyIndicator READ busy NOTIFY changed)
  Q_PROPERTY(double TotalUsedSpace READ totalUsedSpace NOTIFY changed)
  Q_PROPERTY(int AppHeight READ appHeight NOTIFY changed)
  Q_PROPERTY(int App_width READ appWidth NOTIFY changed)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY changed)
  Q_PROPERTY(quarvel::app::FolderListModel* FolderArray READ folderArray CONSTANT)
  // The folder row's icons (geticon_dip) and title font.
  Q_PROPERTY(QUrl date_icon READ dateIcon NOTIFY changed)
  Q_PROPERTY(QUrl go_icon READ goIcon NOTIFY changed)
  Q_PROPERTY(int titleFontSize READ titleFontSize NOTIFY fontsChanged)
  // The search field's results: the whole library's documents that match.
  Q_PROPERTY(quarvel::app::SearchResultModel* SearchResults READ searchResults CONSTANT)
  // The document rows' icons and fonts, for the results.
  Q_PROPERTY(QUrl document_icon READ documentIcon NOTIFY changed)
  Q_PROPERTY(int smallFontSize READ smallFontSize NOTIFY fontsChanged)

 public:
  explicit Documents(QObject* parent = nullptr);

  QString screenName() const { return QStringLiteral("DocumentsWin"); }
  QString lbTitle() const { return title_; }
  bool busy() const { return busy_; }
  double totalUsedSpace() const { return total_; }
  int appHeight() const { return app_height_; }
  int appWidth() const { return app_width_; }
  int paddingSize() const { return app_height_ / 100; }
  FolderListModel* folderArray() { return &folders_; }
  SearchResultModel* searchResults() { return &search_; }
  QUrl documentIcon() const;
  int smallFontSize() const;
  QUrl dateIcon() const;
  QUrl goIcon() const;
  int titleFontSize() const;

  // initApp: the folders and their sizes, read from the tables.
  void creationComplete() override;
  // Shown again (after a document list): the folders and their sizes are read afresh.
  void reactivated() override;
  // Opens the document list of the folder at that row; false for no row.
  Q_INVOKABLE bool selectFolder(int index);
  // Opens the viewer with the search result at that row, as the document list does; false
  // for no row.
  Q_INVOKABLE bool selectResult(int index);
  Q_INVOKABLE void cmd_home();
  Q_INVOKABLE bool cmd_manage();

 Q_SIGNALS:
  void changed();
  void fontsChanged();

 private:
  FolderListModel folders_;
  SearchResultModel search_;
  QString title_;
  bool busy_ = true;
  double total_ = 0;
  int app_height_ = 0, app_width_ = 0;
};

}  // namespace quarvel::app
