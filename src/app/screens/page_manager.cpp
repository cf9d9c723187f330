/*
 * Edits a document's pages in memory and writes them back in one go. creationComplete lists the
 * pages on a worker thread and onListed makes them rows of model_. Moving, turning, deleting and
 * adding change only model_ and added_. done compares the rows with the original listing and, if
 * they differ, gives the result of edit to another worker, whose answer arrives in onWritten.
 * Thumbnails are decoded separately and matched to rows by key, because rows can move or vanish
 * meanwhile.
 */
#include "screens/page_manager.hpp"

#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <span>

#include "codec/image_decode.hpp"
#include "models/document_item.hpp"
#include "qt_bridge.hpp"
#include "store/library.hpp"

namespace quarvel::app {

// ---- the grid's model ----

int PageGridModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent, which would be one of the pages, has no children.
  return parent.isValid() ? 0 : static_cast<int>(pages_.size());
}

QVariant PageGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Page& p = pages_[static_cast<size_t>(index.row())];
  switch (role) {
    case KeyRole: return p.key;
    case LabelRole: return QString::number(index.row() + 1);
    // The page's stored rotation and the quarter turns made here add up: 270 with two turns is
    // 450, shown as 90.
    case RotationRole: return (p.rotate + p.turns * 90) % 360;
    case ImageRole: return p.thumbnail;
    case AddedRole: return p.old_index < 0;
    case LoadedRole: return !p.thumbnail.isNull();
    default: return {};
  }
}

QHash<int, QByteArray> PageGridModel::roleNames() const {
  return {{KeyRole, "pageKey"},     {LabelRole, "label"}, {RotationRole, "pageRotation"},
          {ImageRole, "thumbnail"}, {AddedRole, "added"}, {LoadedRole, "loaded"}};
}

void PageGridModel::reset(std::vector<Page> pages) {
  beginResetModel();
  pages_ = std::move(pages);
  endResetModel();
}

void PageGridModel::append(Page page) {
  const int row = rowCount();
  beginInsertRows({}, row, row);
  pages_.push_back(std::move(page));
  endInsertRows();
}

bool PageGridModel::move(int from, int to) {
  const int n = rowCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
  // Qt's destination is the row the page goes before, counted before the move.
  beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
  // Rotating shifts the pages in between by one place. With A B C D E, moving 1 to 3 announces
  // destination 4 and rotates places 1 to 3 into A C D B E; moving 3 to 1 takes the other branch
  // and restores the order.
  const auto first = pages_.begin();
  if (to > from)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
  endMoveRows();
  // The numbers under the pages follow their places.
  const int lo = std::min(from, to), hi = std::max(from, to);
  Q_EMIT dataChanged(index(lo), index(hi), {LabelRole});
  return true;
}

bool PageGridModel::turn(int row, int quarter_turns) {
  if (row < 0 || row >= rowCount()) return false;
  Page& p = pages_[static_cast<size_t>(row)];
  // Keeps turns within 0 to 3 for negative steps too, since % keeps the sign in C++: 0 turned left
  // gives -1, then 3, which is the same as three turns right.
  p.turns = ((p.turns + quarter_turns) % 4 + 4) % 4;
  Q_EMIT dataChanged(index(row), index(row), {RotationRole});
  return true;
}

bool PageGridModel::remove(int row) {
  if (row < 0 || row >= rowCount()) return false;
  beginRemoveRows({}, row, row);
  pages_.erase(pages_.begin() + row);
  endRemoveRows();
  // The pages after the gap move up and need new numbers. When the last page was removed there are
  // none, and the range would be invalid.
  if (row < rowCount()) Q_EMIT dataChanged(index(row), index(rowCount() - 1), {LabelRole});
  return true;
}

void PageGridModel::setThumbnail(int key, const QImage& image) {
  // A page deleted before its thumbnail was ready has no matching key any more, and the image is
  // dropped.
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].key != key) continue;
    pages_[i].thumbnail = image;
    const QModelIndex at = index(static_cast<int>(i));
    Q_EMIT dataChanged(at, at, {ImageRole, LoadedRole});
    return;
  }
}

// ---- decoding ----

QImage DecodePageThumbnail(const std::string& jpeg, int side) {
  // The limit is computed in 64 bits so that squaring the side cannot overflow an int. A side of
  // 540 allows 583200 pixels; a side of 0 still leaves a limit of 1.
  DecodeOptions options;
  // The decoder takes the largest n/8 scale within the limit: at most about twice the side.
  options.max_pixels = std::max<std::int64_t>(std::int64_t{side} * side * 2, 1);
  DecodedImage d = DecodeImage(std::as_bytes(std::span(jpeg.data(), jpeg.size())), options);
  // A page that cannot be decoded yields a null image, so its LoadedRole stays false.
  if (!d.ok()) return {};
  return ToQImage(std::move(d.bitmap), QImage::Format_RGB32);
}

// ---- the screen ----

PageManager::PageManager(QObject* parent) : ScreenController(parent), model_(this) {}

PageManager::~PageManager() {
  // Running work owns only copies; a thumbnail decode still queued is not waited for.
  if (thumbnails_) thumbnails_->future().cancel();
  // A rewrite under way ends on its own and leaves the document whole either way; waiting for
  // it keeps its result from arriving at a controller that is gone.
  if (writer_) writer_->waitForFinished();
  if (listing_) listing_->waitForFinished();
}

QString PageManager::documentName() const { return Q(doc_.File_Name); }

void PageManager::setStatus(const QString& text, const QString& color) {
  status_ = text;
  status_color_ = color;
}

void PageManager::creationComplete() {
  if (!app_) return;
  // Without a usable record in data_ the document is an empty one, and its empty id goes to the
  // listing.
  doc_ = DocumentOfScreenData(data_).value_or(DocumentRecord{});
  app_height_ = static_cast<int>(app_->laidOutHeight());
  // Before the stage has been laid out, the device's stage stands for it.
  const int width = app_->laidOutWidth() > 0 ? static_cast<int>(app_->laidOutWidth()) : app_->stageWidth();
  if (app_height_ <= 0) app_height_ = app_->stageHeight();
  // Two pages a row upright, four on a stage wider than high.
  columns_ = app_height_ > 0 && width > app_height_ ? 4 : 2;
  // A stage 1080 wide and 1920 high gives two columns of 540; turned on its side it gives four of
  // 480. The lower bound of 1 keeps the cell size positive.
  cell_size_ = std::max(width / columns_, 1);
  setStatus(QStringLiteral("Reading the pages..."), QStringLiteral("#444444"));
  listing_ = new QFutureWatcher<Listed>(this);
  // Connected before setFuture, so a listing that ends at once is not missed.
  connect(listing_, &QFutureWatcherBase::finished, this, &PageManager::onListed);
  // Storage and id are captured by value, so the worker does not read members of this object.
  listing_->setFuture(QtConcurrent::run([storage = app_->config().storage, id = doc_.File_ID] {
    Listed out;
    out.pages = ListDocumentPages(storage, id, &out.why);
    return out;
  }));
  Q_EMIT changed();
}

void PageManager::onListed() {
  if (!listing_) return;
  Listed listed = listing_->future().result();
  listing_->deleteLater();
  listing_ = nullptr;
  // loaded_ stays false here, which makes addPages refuse and done leave the screen without
  // writing.
  if (!listed.pages) {
    setStatus(QStringLiteral("The pages cannot be read: ") + Q(listed.why), QStringLiteral("#ff4444"));
    Q_EMIT changed();
    return;
  }
  std::vector<PageGridModel::Page> pages;
  std::vector<std::pair<int, std::string>> jpegs;
  pages.reserve(listed.pages->size());
  for (size_t i = 0; i < listed.pages->size(); ++i) {
    DocumentPage& listed_page = (*listed.pages)[i];
    PageGridModel::Page p;
    // The key identifies the row for its thumbnail wherever it moves. old_index is the page's
    // place in the stored document, which modified and edit rely on, so it must not change with a
    // move.
    p.key = next_key_++;
    p.old_index = static_cast<int>(i);
    p.rotate = listed_page.rotate;
    p.width = listed_page.width;
    p.height = listed_page.height;
    jpegs.emplace_back(p.key, std::move(listed_page.jpeg));
    pages.push_back(std::move(p));
  }
  // The count modified compares with; it is taken from the listing and not from the grid, which
  // changes.
  original_count_ = static_cast<int>(pages.size());
  model_.reset(std::move(pages));
  loaded_ = true;
  setStatus({}, QStringLiteral("#444444"));
  decodeThumbnails(std::move(jpegs));
  Q_EMIT changed();
}

void PageManager::decodeThumbnails(std::vector<std::pair<int, std::string>> jpegs) {
  // One decode at a time: pages added meanwhile wait for the running one to end.
  for (auto& j : jpegs) pending_thumbnails_.push_back(std::move(j));
  // While a batch is running, new pages only join the queue. The finished handler calls this
  // method again with an empty list to start on whatever has gathered.
  if (thumbnails_ || pending_thumbnails_.empty()) return;
  thumbnail_keys_.clear();
  std::vector<std::string> bytes;
  // Keys and bytes go into two lists in the same order, because result i of the mapped call
  // belongs to input i even when the decodes end in a different order.
  for (auto& [key, jpeg] : pending_thumbnails_) {
    thumbnail_keys_.push_back(key);
    bytes.push_back(std::move(jpeg));
  }
  pending_thumbnails_.clear();
  thumbnails_ = new QFutureWatcher<QImage>(this);
  connect(thumbnails_, &QFutureWatcherBase::resultReadyAt, this, [this](int i) {
    if (i >= 0 && static_cast<size_t>(i) < thumbnail_keys_.size())
      model_.setThumbnail(thumbnail_keys_[static_cast<size_t>(i)], thumbnails_->resultAt(i));
  });
  connect(thumbnails_, &QFutureWatcherBase::finished, this, [this] {
    // deleteLater is used because the watcher is still emitting its signal. The pointer must be
    // null before the next call, which would otherwise take the batch for a running one and start
    // nothing.
    thumbnails_->deleteLater();
    thumbnails_ = nullptr;
    decodeThumbnails({});
    Q_EMIT changed();
  });
  // A local copy, so the worker threads do not read cell_size_.
  const int side = cell_size_;
  thumbnails_->setFuture(QtConcurrent::mapped(
      std::move(bytes), [side](const std::string& jpeg) { return DecodePageThumbnail(jpeg, side); }));
}

bool PageManager::modified() const {
  const auto& pages = model_.pages();
  // A different count settles it. Otherwise every page must still stand at its old place without a
  // turn: the order 1, 0, 2 differs at the first row, while four turns in one direction bring
  // turns back to 0 and count as no change.
  if (static_cast<int>(pages.size()) != original_count_) return true;
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].old_index != static_cast<int>(i) || pages[i].turns != 0) return true;
  return false;
}

std::vector<PageSource> PageManager::edit() const {
  std::vector<PageSource> out;
  for (const auto& p : model_.pages()) {
    // Original pages are named by their place in the stored document, added ones by their scanned
    // bytes. Rows are taken in grid order, which becomes the order of the new document.
    if (p.old_index >= 0)
      out.push_back(PageSource::Existing(p.old_index, p.turns));
    else
      out.push_back(PageSource::Added(added_[static_cast<size_t>(p.added)], p.turns));
  }
  return out;
}

bool PageManager::movePage(int from, int to) {
  // writing_ is tested first, so the model is left alone during a rewrite, which works on the list
  // that edit made when it began.
  if (writing_ || !model_.move(from, to)) return false;
  Q_EMIT changed();
  return true;
}

bool PageManager::turnLeft(int row) {
  if (writing_ || !model_.turn(row, -1)) return false;
  Q_EMIT changed();
  return true;
}

bool PageManager::turnRight(int row) {
  if (writing_ || !model_.turn(row, 1)) return false;
  Q_EMIT changed();
  return true;
}

bool PageManager::deletePage(int row) {
  if (writing_ || row < 0 || row >= pageCount()) return false;
  if (pageCount() == 1) {
    setStatus(QStringLiteral("A document keeps at least one page"), QStringLiteral("#ff4444"));
    Q_EMIT changed();
    return false;
  }
  // Only remembers the row and words the question; deletePageConfirm does the removal. The note
  // counts from 1, so row 2 of 5 reads "Delete page 3 of 5?".
  delete_row_ = row;
  delete_note_ = QStringLiteral("Delete page %1 of %2?").arg(row + 1).arg(pageCount());
  Q_EMIT changed();
  return true;
}

bool PageManager::deletePageConfirm() {
  const int row = delete_row_;
  delete_row_ = -1;
  // With no question open the row is -1 and nothing is removed. The count is tested again so that
  // the last page cannot go.
  const bool removed = row >= 0 && pageCount() > 1 && model_.remove(row);
  Q_EMIT changed();
  return removed;
}

void PageManager::deletePageCancel() {
  delete_row_ = -1;
  Q_EMIT changed();
}

bool PageManager::addPages() {
  if (!app_ || writing_ || !loaded_) return false;
  return app_->pushScreen(QStringLiteral("PaperMultiPageScan"), {{QStringLiteral("appendTo"), Q(doc_.File_ID)}});
}

void PageManager::pagesScanned(std::vector<std::string> jpegs) {
  std::vector<std::pair<int, std::string>> to_decode;
  for (auto& jpeg : jpegs) {
    PageGridModel::Page p;
    p.key = next_key_++;
    p.added = static_cast<int>(added_.size());
    // The bytes are copied for decoding before the original is moved into added_; in the other
    // order the decoder would get a moved-from string. Removing an added page later leaves its
    // entry in added_, so the indexes held by other rows stay right.
    to_decode.emplace_back(p.key, jpeg);
    added_.push_back(std::move(jpeg));
    model_.append(std::move(p));
  }
  decodeThumbnails(std::move(to_decode));
  Q_EMIT changed();
}

bool PageManager::done() {
  // Also refused while the listing is running, since there are no rows yet to compare or write.
  if (!app_ || writing_ || listing_) return false;
  if (!loaded_) {
    cancel();
    return false;
  }
  if (!modified()) {
    // Emitted while the screen is still on the stack, before the pop; onWritten keeps the same
    // order.
    Q_EMIT doneFinished(true);
    app_->popScreen();
    return true;
  }
  writing_ = true;
  // Drops an open delete question. deletePageConfirm does not look at writing_, but with -1 it
  // removes nothing.
  delete_row_ = -1;
  setStatus(QStringLiteral("Writing the document..."), QStringLiteral("#444444"));
  writer_ = new QFutureWatcher<PagesResult>(this);
  connect(writer_, &QFutureWatcherBase::finished, this, &PageManager::onWritten);
  // edit runs here, on the calling thread, as the lambda is built; the worker receives the
  // finished list and does not touch the model.
  writer_->setFuture(QtConcurrent::run([storage = app_->config().storage, id = doc_.File_ID, pages = edit()] {
    return EditDocumentPages(storage, id, pages);
  }));
  Q_EMIT changed();
  return true;
}

void PageManager::onWritten() {
  if (!writer_) return;
  const PagesResult result = writer_->future().result();
  writer_->deleteLater();
  writer_ = nullptr;
  writing_ = false;
  if (!result.ok) {
    // The document is as it was; the changes stay here for another try or a cancel.
    setStatus(QStringLiteral("The pages were not changed: ") + Q(result.message), QStringLiteral("#ff4444"));
    Q_EMIT changed();
    Q_EMIT doneFinished(false);
    return;
  }
  // Recognition is told only after a successful rewrite, as a failed one returned above.
  if (app_) app_->recognition()->documentsChanged({Q(doc_.File_ID)});
  Q_EMIT changed();
  Q_EMIT doneFinished(true);
  showChangedDocument();
}

void PageManager::showChangedDocument() {
  if (!app_) return;
  // The row as the rewrite left it (its size and page count follow the pages).
  DocumentRecord updated = doc_;
  // If the folder's listing no longer has this id, updated keeps the record the screen was opened
  // with.
  for (const DocumentRecord& row : LoadTaskData(app_->store(), doc_.File_Folder).items)
    if (row.File_ID == doc_.File_ID) updated = row;
  app_->popScreen();
  // The viewer below read the pages when it opened: a new one shows them as they are now.
  const int top = app_->stackDepth() - 1;
  // Looks at what is on top after this screen's own pop. Index 0, the bottom of the stack, is left
  // alone, and so is a top screen of another type.
  if (top >= 1 && app_->screenTypeAt(top) == QLatin1String("FileView")) {
    app_->popScreen();
    app_->pushScreen(QStringLiteral("FileView"), DocumentScreenData(updated));
  }
}

void PageManager::cancel() {
  if (writing_) return;  // the rewrite decides; its end leaves the screen
  if (app_) app_->popScreen();
}

}  // namespace quarvel::app
