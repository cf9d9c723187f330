/*
 * Keeps every page's encoded JPEG but decoded pictures only for the current page and its two
 * neighbours. Changes of source, count or current page end in schedule(), which drops what is out
 * of reach and starts missing decodes on a small thread pool. Each decode has a watcher in jobs_,
 * keyed by page, whose finished signal leads to onDecoded() to store the picture or the error. The
 * view size is read when a decode starts, so it should be set before the sources.
 */
#include "models/page_list_model.hpp"

#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <span>

#include "codec/image_decode.hpp"
#include "codec/image_probe.hpp"
#include "ocr/text_layer.hpp"
#include "qt_bridge.hpp"
#include "store/files.hpp"

namespace quarvel::app {

PageImage DecodePageImage(const QByteArray& jpeg, int rotate, QSize fit) {
  const auto span = std::as_bytes(std::span(jpeg.constData(), static_cast<size_t>(jpeg.size())));
  // Brings any turn into 0..359, negative ones too: -90 becomes 270 and 450 becomes 90.
  const int turn = ((rotate % 360) + 360) % 360;
  DecodeOptions options;
  if (const auto header = ProbeImage(span); header && fit.width() > 0 && fit.height() > 0 && header->pixels() > 0) {
    // Fitting the turned page into `fit` scales it by s; the smallest n/8 >= s keeps every
    // shown pixel.
    const bool sideways = turn == 90 || turn == 270;
    const double w = static_cast<double>(sideways ? header->height : header->width);
    const double h = static_cast<double>(sideways ? header->width : header->height);
    const double s = std::min(fit.width() / w, fit.height() / h);
    // A 2000x3000 page fitted into 500x600 has s = 0.2, so s * 8 = 1.6 and n = 2, which caps the
    // decode at 500 * 750 pixels. The 1e-9 keeps a rounding error in an exact eighth from raising
    // n by one.
    const auto n = static_cast<std::int64_t>(std::clamp(std::ceil(s * 8 - 1e-9), 1.0, 8.0));
    if (n < 8)
      options.max_pixels = std::min(((header->width * n + 7) / 8) * ((header->height * n + 7) / 8), kMaxDecodedPixels);
  }
  DecodedImage d = DecodeImage(span, options);
  if (!d.ok()) return {{}, Q(d.error)};
  QImage image = ToQImage(std::move(d.bitmap));
  if (turn != 0) image = image.transformed(QTransform().rotate(turn));
  return {image, {}};
}

// Writes to why only on failure, and why may be null.
std::optional<std::vector<PageSource>> ReadPdfPages(const QString& path, QString* why) {
  const std::optional<std::string> bytes = files::ReadWhole(path.toStdString());
  if (!bytes) {
    if (why) *why = QStringLiteral("The PDF cannot be read.");
    return std::nullopt;
  }
  std::string reason;
  auto pages = ocr::ReadPageImages(*bytes, &reason);
  if (!pages) {
    if (why) *why = Q(reason);
    return std::nullopt;
  }
  std::vector<PageSource> out;
  out.reserve(pages->size());
  // QByteArray copies the data here, so the sources stay valid after bytes is gone.
  for (const auto& p : *pages)
    out.push_back({QByteArray(p.jpeg.data(), static_cast<qsizetype>(p.jpeg.size())), p.rotate});
  return out;
}

PageListModel::PageListModel(QObject* parent) : QAbstractListModel(parent) {
  // The shown page and the next decode side by side.
  pool_.setMaxThreadCount(2);
}

PageListModel::~PageListModel() {
  // Nothing is told any more: the decodes not started are dropped, the running ones awaited.
  for (auto& [page, watcher] : jobs_) {
    watcher->disconnect(this);
    watcher->future().cancel();
  }
  // The watchers are children of this model, so clearing the map leaves their deletion to the
  // QObject destructor.
  jobs_.clear();
  pool_.waitForDone();
}

int PageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PageListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Page& p = pages_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ImageRole: return p.image;
    case NumberRole: return index.row() + 1;
    case HeldRole: return !p.image.isNull();
    default: return {};
  }
}

QHash<int, QByteArray> PageListModel::roleNames() const {
  return {{ImageRole, "pageImage"}, {NumberRole, "pageNumber"}, {HeldRole, "pageHeld"}};
}

void PageListModel::reset(int count) {
  // Must come before the reset begins: it reports dropped pictures by row, and those rows have to
  // exist still.
  release();
  beginResetModel();
  pages_.assign(static_cast<std::size_t>(std::max(count, 0)), Page{});
  current_ = 0;
  endResetModel();
  Q_EMIT countChanged();
  Q_EMIT currentChanged();
}

void PageListModel::setCount(int count) {
  count = std::max(count, 0);
  if (count == this->count()) return;
  if (count > this->count()) {
    // Both row bounds are inclusive: growing from 3 to 5 pages inserts rows 3 to 4.
    beginInsertRows({}, this->count(), count - 1);
    pages_.resize(static_cast<std::size_t>(count));
    endInsertRows();
  } else {
    beginRemoveRows({}, count, this->count() - 1);
    pages_.resize(static_cast<std::size_t>(count));
    endRemoveRows();
    if (current_ >= count) {
      // With no pages left the current page is 0, the same as after a reset.
      current_ = std::max(count - 1, 0);
      Q_EMIT currentChanged();
    }
  }
  Q_EMIT countChanged();
  schedule();
}

void PageListModel::setSource(int page, PageSource source) {
  if (page < 0 || page >= count()) return;
  Page& p = pages_[static_cast<std::size_t>(page)];
  p.source = std::move(source);
  // schedule() passes over pages with an error, so clearing it lets a failed page be tried again.
  p.error.clear();
  schedule();
}

void PageListModel::setDecoded(int page, PageSource source, QImage image) {
  if (page < 0 || page >= count()) return;
  // A decode still under way for this page is cut off first, or its later result would replace the
  // picture given here.
  if (auto it = jobs_.find(page); it != jobs_.end()) {
    it->second->disconnect(this);
    it->second->future().cancel();
    it->second->deleteLater();
    jobs_.erase(it);
  }
  Page& p = pages_[static_cast<std::size_t>(page)];
  p.source = std::move(source);
  p.error.clear();
  // Outside the window only the source is kept; schedule() decodes it once the page comes near.
  p.image = wanted(page) ? std::move(image) : QImage();
  changedAt(page);
}

// Tests distance only: the result may be true for -1 or count(), so callers check the range
// themselves.
bool PageListModel::wanted(int page) const { return page >= current_ - 1 && page <= current_ + 1; }

void PageListModel::setCurrent(int page) {
  if (page < 0 || page >= count() || page == current_) return;
  current_ = page;
  Q_EMIT currentChanged();
  schedule();
}

void PageListModel::schedule() {
  // Drop what is no longer near: pictures at once, decodes not yet started.
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (wanted(it->first)) {
      ++it;
      continue;
    }
    it->second->disconnect(this);
    it->second->future().cancel();
    it->second->deleteLater();
    // erase() returns the next entry, which keeps the loop valid while it removes jobs.
    it = jobs_.erase(it);
  }
  for (int i = 0; i < count(); ++i) {
    Page& p = pages_[static_cast<std::size_t>(i)];
    if (!wanted(i) && !p.image.isNull()) {
      p.image = QImage();
      changedAt(i);
    }
  }
  // The shown page first, then the one a swipe forward brings, then the one behind.
  for (const int i : {current_, current_ + 1, current_ - 1}) {
    if (i < 0 || i >= count()) continue;
    const Page& p = pages_[static_cast<std::size_t>(i)];
    // Skips pages that are already held, have failed, have no source yet or are being decoded, so
    // repeated calls start no second decode.
    if (!p.image.isNull() || !p.error.isEmpty() || p.source.jpeg.isEmpty() || jobs_.count(i)) continue;
    auto* watcher = new QFutureWatcher<PageImage>(this);
    // Connected before setFuture(), so that even a decode that ends at once is reported.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, i] { onDecoded(i); });
    jobs_[i] = watcher;
    watcher->setFuture(QtConcurrent::run(&pool_, DecodePageImage, p.source.jpeg, p.source.rotate, fit_));
  }
}

void PageListModel::onDecoded(int page) {
  auto it = jobs_.find(page);
  if (it == jobs_.end()) return;
  QFutureWatcher<PageImage>* watcher = it->second;
  jobs_.erase(it);
  watcher->deleteLater();
  const QFuture<PageImage> future = watcher->future();
  // A cancelled or throwing decode leaves no result to take. The count is tested as well because
  // wanted() can accept a removed page: with 4 pages left and page 3 current, page 4 still passes
  // it.
  if (!future.isValid() || future.resultCount() == 0 || !wanted(page) || page >= count()) return;
  PageImage result = future.result();
  Page& p = pages_[static_cast<std::size_t>(page)];
  if (result.image.isNull()) {
    // The text is never left empty, since an empty error means "not failed" to schedule() and
    // failed().
    p.error = result.error.isEmpty() ? QStringLiteral("The page cannot be decoded.") : result.error;
    return;
  }
  p.image = std::move(result.image);
  changedAt(page);
}

void PageListModel::changedAt(int page) {
  const QModelIndex i = index(page);
  // The page number follows from the row, so only the picture and the held flag are announced.
  Q_EMIT dataChanged(i, i, {ImageRole, HeldRole});
  Q_EMIT pageChanged(page);
}

// Affects only decodes started later; pictures already held keep their size. With a zero side,
// DecodePageImage leaves the default pixel limit.
void PageListModel::setViewSize(int width, int height) { fit_ = QSize(std::max(width, 0), std::max(height, 0)); }

// Sources and errors stay, so the next schedule() can decode the pages near the current one again.
void PageListModel::release() {
  for (auto& [page, watcher] : jobs_) {
    watcher->disconnect(this);
    watcher->future().cancel();
    watcher->deleteLater();
  }
  jobs_.clear();
  for (int i = 0; i < count(); ++i) {
    Page& p = pages_[static_cast<std::size_t>(i)];
    if (p.image.isNull()) continue;
    p.image = QImage();
    changedAt(i);
  }
}

QImage PageListModel::image(int page) const {
  return page >= 0 && page < count() ? pages_[static_cast<std::size_t>(page)].image : QImage();
}

int PageListModel::heldCount() const {
  int n = 0;
  for (const Page& p : pages_) n += p.image.isNull() ? 0 : 1;
  return n;
}

// False also for a page that is still waiting or outside the list.
bool PageListModel::failed(int page) const {
  return page >= 0 && page < count() && !pages_[static_cast<std::size_t>(page)].error.isEmpty();
}

}  // namespace quarvel::app
