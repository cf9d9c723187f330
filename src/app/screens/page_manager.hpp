#pragma once
// PageManager, the page-management screen of a saved document: its pages as a grid of
// thumbnails (decoded off the UI thread at a reduced DCT scale) that the user reorders by
// dragging, turns left or right, deletes (never the last one) and adds to from the multi-page
// scan. Nothing is written until Done, which makes all the changes in one rewrite of the
// document; Cancel and the back key leave the document as it was.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <string>
#include <vector>

#include "document/document_pages.hpp"
#include "screens/screen_controller.hpp"
#include "store/document_fields.hpp"

namespace quarvel::app {

// A screen that takes the pages a multi-page scan made for an existing document: the scan
// screen, pushed with "appendTo" in its data, hands them to the screen below it.
class ScannedPagesReceiver {
 public:
  virtual ~ScannedPagesReceiver() = default;
  // The pages' JPEG bytes in scan order.
  virtual void pagesScanned(std::vector<std::string> jpegs) = 0;
};

// The pages as the screen shows them, in their new order.
class PageGridModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
 public:
  enum Role { KeyRole = Qt::UserRole + 1, LabelRole, RotationRole, ImageRole, AddedRole, LoadedRole };
  struct Page {
    int key = 0;         // stable while the screen is open
    int old_index = -1;  // the page in the document, or -1 for a page scanned meanwhile
    int added = -1;      // its index in the scanned pages, for a new page
    int rotate = 0;      // the page's /Rotate as stored (0 for a new page)
    int turns = 0;       // quarter turns clockwise added here
    int width = 0, height = 0;
    QImage thumbnail;
  };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<Page>& pages() const { return pages_; }
  void reset(std::vector<Page> pages);
  void append(Page page);
  bool move(int from, int to);
  bool turn(int row, int quarter_turns);
  bool remove(int row);
  // The page of that key gets its thumbnail.
  void setThumbnail(int key, const QImage& image);

 private:
  std::vector<Page> pages_;
};

class PageManager : public ScreenController, public ScannedPagesReceiver {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString documentName READ documentName NOTIFY changed)
  Q_PROPERTY(quarvel::app::PageGridModel* pages READ pages CONSTANT)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
  // The pages are being read, or the change is being written.
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The pages have been read (the thumbnails may still be on their way).
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  // Anything to write: the order, a turn, a deletion or a new page differs from the document.
  Q_PROPERTY(bool modified READ modified NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
  // The delete confirmation, for the page at deleteRow.
  Q_PROPERTY(bool PopDeletePage_open READ popDeleteOpen NOTIFY changed)
  Q_PROPERTY(QString lb_DeletePage_note READ deleteNote NOTIFY changed)
  Q_PROPERTY(int cellSize READ cellSize NOTIFY changed)
  Q_PROPERTY(int columns READ columns NOTIFY changed)
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY changed)

 public:
  explicit PageManager(QObject* parent = nullptr);
  ~PageManager() override;

  QString screenName() const { return QStringLiteral("PageManagerWin"); }
  QString documentName() const;
  PageGridModel* pages() { return &model_; }
  int pageCount() const { return static_cast<int>(model_.pages().size()); }
  bool busy() const { return listing_ || thumbnails_ || writing_; }
  bool loaded() const { return loaded_; }
  bool modified() const;
  QString status() const { return status_; }
  QString statusColor() const { return status_color_; }
  bool popDeleteOpen() const { return delete_row_ >= 0; }
  QString deleteNote() const { return delete_note_; }
  int cellSize() const { return cell_size_; }
  int columns() const { return columns_; }
  int paddingSize() const { return app_height_ / 100; }
  const DocumentRecord& document() const { return doc_; }
  // The pages in their new order, as the one edit Done makes.
  std::vector<PageSource> edit() const;

  void creationComplete() override;
  void pagesScanned(std::vector<std::string> jpegs) override;

  // Drag: the page at `from` goes to `to`, the pages between move up or down.
  Q_INVOKABLE bool movePage(int from, int to);
  Q_INVOKABLE bool turnLeft(int row);
  Q_INVOKABLE bool turnRight(int row);
  // The confirmation for deleting the page at `row`; refused for the only page left.
  Q_INVOKABLE bool deletePage(int row);
  Q_INVOKABLE bool deletePageConfirm();
  Q_INVOKABLE void deletePageCancel();
  // The multi-page scan, whose Save hands its pages back here.
  Q_INVOKABLE bool addPages();
  // Writes every change in one rewrite of the document, then goes back to the viewer.
  Q_INVOKABLE bool done();
  // Back to the viewer, the document as it was.
  Q_INVOKABLE void cancel();
  void backKey() override { cancel(); }

 Q_SIGNALS:
  void changed();
  // Done finished: written (ok) or refused with the message in status.
  void doneFinished(bool ok);

 private:
  void setStatus(const QString& text, const QString& color);
  void onListed();
  void decodeThumbnails(std::vector<std::pair<int, std::string>> jpegs);
  void onWritten();
  void showChangedDocument();

  DocumentRecord doc_;
  PageGridModel model_;
  std::vector<std::string> added_;  // the scanned pages' JPEGs, by PageGridModel::Page::added
  int next_key_ = 0;
  int original_count_ = 0;
  int delete_row_ = -1;
  QString delete_note_, status_, status_color_ = QStringLiteral("#444444");
  int app_height_ = 0, cell_size_ = 0, columns_ = 2;
  bool loaded_ = false, writing_ = false;
  struct Listed {
    std::optional<std::vector<DocumentPage>> pages;
    std::string why;
  };
  QFutureWatcher<Listed>* listing_ = nullptr;
  QFutureWatcher<QImage>* thumbnails_ = nullptr;
  QFutureWatcher<PagesResult>* writer_ = nullptr;
  std::vector<int> thumbnail_keys_;
  std::vector<std::pair<int, std::string>> pending_thumbnails_;
};

// The thumbnail of a page's JPEG: decoded at the largest DCT scale that keeps it within
// about side × side pixels (a damaged page gives a null image).
QImage DecodePageThumbnail(const std::string& jpeg, int side);

}  // namespace quarvel::app
