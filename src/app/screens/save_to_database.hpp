#pragma once
// SaveToDatabase, the save-document screen: the document's name and folder, and the save
// that writes the JPEG copy, the PDF and the document row (DocumentSaver), then returns home.
#include <QStringList>
#include <functional>
#include <memory>

#include "document/document_saver.hpp"
#include "screens/screen_controller.hpp"

namespace quarvel::app {

class SaveToDatabase : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString File_name_input READ fileName WRITE setFileName NOTIFY changed)
  Q_PROPERTY(QStringList Folder_List READ folderNames NOTIFY changed)
  Q_PROPERTY(int folderIndex READ folderIndex WRITE setFolderIndex NOTIFY changed)
  Q_PROPERTY(bool cmd_add_enabled READ addEnabled NOTIFY changed)
  Q_PROPERTY(QString lb_Completion READ completionText NOTIFY changed)
  Q_PROPERTY(QString lb_Completion_color READ completionColor NOTIFY changed)
  Q_PROPERTY(QString lb_PageNum READ pageNumText NOTIFY changed)
  Q_PROPERTY(QString lb_dir_save READ dirSaveText NOTIFY changed)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY changed)
  Q_PROPERTY(int SpinnerMaxSize READ spinnerMaxSize NOTIFY changed)

 public:
  explicit SaveToDatabase(QObject* parent = nullptr);

  QString screenName() const { return QStringLiteral("SaveToDatabaseWin"); }
  QString fileName() const { return file_name_; }
  void setFileName(const QString& name);
  QStringList folderNames() const;
  int folderIndex() const { return folder_index_; }
  void setFolderIndex(int index);
  bool addEnabled() const { return saver_ && saver_->cmd_add_enabled(); }
  QString completionText() const;
  QString completionColor() const;
  QString pageNumText() const;
  QString dirSaveText() const;
  int paddingSize() const { return padding_; }
  int spinnerMaxSize() const { return spinner_max_; }
  const ScanResult& scan() const { return scan_; }
  // The clock of the document ids; tests replace it.
  void setClock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

  // addHandler, then initApp.
  void creationComplete() override;
  // cmd_add: the save. False when the name was refused.
  Q_INVOKABLE bool cmd_next();
  // The action button: back to the first screen of the stack.
  Q_INVOKABLE void BackBtn();
  // The navigation button: the stack cleared and a new home screen.
  Q_INVOKABLE void ScanWin();

 Q_SIGNALS:
  void changed();
  // The name input takes the focus (a refused name).
  void focusNameInput();

 private:
  void addHandler();

  ScanResult scan_;
  std::unique_ptr<DocumentSaver> saver_;
  std::function<std::int64_t()> now_ms_;
  QString file_name_;
  int folder_index_ = 0;
  int padding_ = 0, spinner_max_ = 0;
};

}  // namespace quarvel::app
