#pragma once
// PageListModel: a document's pages as the viewer swipes through them, one row a page. Each
// page keeps its JPEG as stored (the compressed bytes and the quarter turn it is shown with);
// decoded pictures are held only for the page shown and its two neighbours. Moving to a page
// drops the pictures of the others and decodes the missing ones on the model's own threads,
// the shown page first, then the next, then the previous, so that a swipe forward finds its
// page decoded already.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <map>
#include <optional>
#include <vector>

namespace quarvel::app {

// One page's picture: its JPEG, and the clockwise turn it is shown with (0, 90, 180, 270).
struct PageSource {
  QByteArray jpeg;
  int rotate = 0;
};

// A decoded page, or the reason there is none.
struct PageImage {
  QImage image;
  QString error;  // empty on success
};

// Decodes a page's JPEG and turns it clockwise by `rotate` degrees (a multiple of 90). With a
// `fit` size the JPEG is decoded at the smallest DCT scale (n/8) at which the turned page
// still covers what fitting it into `fit` shows, never larger than it is.
PageImage DecodePageImage(const QByteArray& jpeg, int rotate, QSize fit = {});

// The pages of the PDF file at `path`, in page order, each with its /Rotate; nullopt, with
// why, when the file cannot be read or is no PDF of one JPEG a page.
std::optional<std::vector<PageSource>> ReadPdfPages(const QString& path, QString* why = nullptr);

class PageListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the document viewer")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int current READ current NOTIFY currentChanged)

 public:
  enum Role {
    ImageRole = Qt::UserRole + 1,  // pageImage: the decoded picture, null while not held
    NumberRole,                    // pageNumber: 1 for the first page
    HeldRole,                      // pageHeld: the picture is decoded and held
  };

  explicit PageListModel(QObject* parent = nullptr);
  ~PageListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(pages_.size()); }
  int current() const { return current_; }

  // `count` pages whose pictures are not known yet (no source, nothing decoded); drops
  // everything held before.
  void reset(int count);
  // Adds or removes pages at the end, keeping the others as they are.
  void setCount(int count);
  // The page's picture source; a page that is near the current one is decoded at once.
  void setSource(int page, PageSource source);
  // A picture decoded elsewhere (the first page, by the viewer) together with its source,
  // so that it can be decoded again after it was dropped.
  void setDecoded(int page, PageSource source, QImage image);
  // Moves to that page: keeps the pictures of it and its neighbours, drops the others and
  // starts decoding the missing ones. Out of range: nothing changes.
  Q_INVOKABLE void setCurrent(int page);
  // Drops every picture and stops the decodes not yet started.
  void release();
  // The size in device pixels the pages are shown at; the pages decoded from now on are
  // decoded no larger than needed for it. Empty: at their own size.
  Q_INVOKABLE void setViewSize(int width, int height);
  QSize viewSize() const { return fit_; }

  QImage image(int page) const;
  bool held(int page) const { return !image(page).isNull(); }
  // Pages whose pictures are held, and decodes under way (the tests and the benchmark
  // look at them).
  int heldCount() const;
  int decodingCount() const { return static_cast<int>(jobs_.size()); }
  // The decode of that page failed (the viewer shows no picture for it).
  bool failed(int page) const;

 Q_SIGNALS:
  void countChanged();
  void currentChanged();
  // A page's picture came in (or was dropped).
  void pageChanged(int page);

 private:
  struct Page {
    PageSource source;
    QImage image;
    QString error;
  };
  bool wanted(int page) const;
  void schedule();
  void onDecoded(int page);
  void changedAt(int page);

  std::vector<Page> pages_;
  int current_ = 0;
  QSize fit_;
  std::map<int, QFutureWatcher<PageImage>*> jobs_;
  QThreadPool pool_;
};

}  // namespace quarvel::app
