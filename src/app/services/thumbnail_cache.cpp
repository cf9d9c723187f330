/*
 * Makes, keeps and shows small previews of JPEG copies. When a DocumentThumbnail gets a new app or
 * name, it drops the load under way, clears its image and queues LoadThumbnail on a pool thread;
 * the watcher then hands the result back through onFinished. LoadThumbnail reuses the kept file
 * while the stamp inside it equals the copy's present size and time, and otherwise decodes, scales
 * and writes anew. Row state stays out of the pool jobs, which get only paths; the count of
 * thumbnails made is shared as an atomic.
 */
#include "services/thumbnail_cache.hpp"

#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <mutex>
#include <set>
#include <span>
#include <system_error>

#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "qt_bridge.hpp"
#include "quarvel.hpp"
#include "store/files.hpp"
#include "store/record_text.hpp"

namespace quarvel::app {
namespace {

namespace fs = std::filesystem;

// Raised on pool threads and read through madeCount, hence atomic.
std::atomic<int> g_made{0};

constexpr int kThumbnailQuality = 85;
// A copy larger than this is no page of ours; it is not read.
constexpr std::uintmax_t kMaxCopyBytes = 256u * 1024 * 1024;

// What the thumbnail says it was made from: the copy's size and modification time.
std::optional<std::string> StampOf(const fs::path& copy) {
  std::error_code ec;
  const auto size = fs::file_size(copy, ec);
  if (ec) return std::nullopt;
  const auto time = fs::last_write_time(copy, ec);
  if (ec) return std::nullopt;
  // The time is a raw tick count of the file clock, so stamps are only good for testing equality.
  return "quarvel-thumbnail " + std::to_string(size) + " " + std::to_string(time.time_since_epoch().count());
}

// The JPEG with a comment segment holding the stamp right after its start marker.
std::string WithStamp(const std::string& jpeg, const std::string& stamp) {
  // The length field counts its own two bytes but not the marker: a 40-byte stamp gives 42,
  // written as 0x00 0x2A. The input must hold at least its two-byte start marker, or the append
  // from position 2 throws.
  const std::size_t length = stamp.size() + 2;
  std::string out;
  out.reserve(jpeg.size() + length + 2);
  out.append(jpeg, 0, 2);
  out += '\xFF';
  out += '\xFE';
  out += static_cast<char>((length >> 8) & 0xFF);
  out += static_cast<char>(length & 0xFF);
  out += stamp;
  out.append(jpeg, 2);
  return out;
}

// The stamp of a thumbnail written by WithStamp; empty for anything else.
std::string_view StampIn(std::string_view thumb) {
  if (thumb.size() < 6 || thumb.substr(0, 4) != std::string_view("\xFF\xD8\xFF\xFE", 4)) return {};
  const std::size_t length = (static_cast<unsigned char>(thumb[4]) << 8) | static_cast<unsigned char>(thumb[5]);
  // The segment ends 4 + length bytes into the file, so a length of 42 needs 46 bytes and yields
  // the 40 from offset 6. The result is a view into thumb and must not outlive it.
  if (length < 2 || 4 + length > thumb.size()) return {};
  return thumb.substr(6, length - 2);
}

QImage Decoded(std::string_view bytes, std::int64_t max_pixels, QString* why) {
  DecodeOptions options;
  options.max_pixels = max_pixels;
  DecodedImage d = DecodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())), options);
  if (!d.ok()) {
    if (why) *why = Q(d.error);
    return {};
  }
  return ToQImage(std::move(d.bitmap), QImage::Format_RGB32);
}

}  // namespace

ThumbnailResult LoadThumbnail(const fs::path& copy, const fs::path& thumb) {
  ThumbnailResult result;
  // Taken before the copy is read: if the copy changes in between, the thumbnail carries the older
  // stamp and is made again next time.
  const std::optional<std::string> stamp = StampOf(copy);
  if (!stamp) {
    files::Remove(thumb);
    result.error = QStringLiteral("The document has no JPEG copy.");
    return result;
  }
  // A matching stamp is not enough: a kept file that no longer decodes falls through and is made
  // anew.
  if (const auto kept = files::ReadWhole(thumb, kMaxCopyBytes); kept && StampIn(*kept) == *stamp) {
    result.image = Decoded(*kept, kMaxDecodedPixels, nullptr);
    if (!result.image.isNull()) return result;
  }
  const std::optional<std::string> bytes = files::ReadWhole(copy, kMaxCopyBytes);
  if (!bytes) {
    files::Remove(thumb);
    result.error = Q(kDecodeErrorUnreadable);
    return result;
  }
  // The DCT scale brings the page near the thumbnail's size without decoding it whole.
  QImage page = Decoded(*bytes, std::int64_t{4} * kThumbnailSide * kThumbnailSide, &result.error);
  if (page.isNull()) {
    files::Remove(thumb);
    return result;
  }
  // Only shrinks: 480 x 360 becomes 240 x 180, while a smaller page keeps its size.
  if (page.width() > kThumbnailSide || page.height() > kThumbnailSide)
    page = page.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Scaling may change the pixel format, and the view below needs four bytes a pixel. It borrows
  // the page's memory and takes its stride in pixels, hence the division by 4.
  page = page.convertToFormat(QImage::Format_RGB32);
  const ConstBitmapView view(reinterpret_cast<const Pixel*>(page.constBits()), page.width(), page.height(),
                             page.bytesPerLine() / 4);
  // The thumbnail is shown even when it cannot be kept; it is made again next time.
  files::MakeDirs(thumb.parent_path());
  if (files::WriteWhole(thumb, WithStamp(EncodeJpeg(view, kThumbnailQuality), *stamp))) {
    result.made = true;
    g_made.fetch_add(1);
  }
  result.image = page;
  return result;
}

int TidyThumbnails(const fs::path& thumbs, const fs::path& copies) {
  int removed = 0;
  std::error_code ec;
  // Collected first and removed after the loop, since deleting entries while a directory is being
  // iterated may or may not show in the iteration.
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(thumbs, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    // Tested before the copy lookup, so that a temporary still being written by a running process
    // is kept.
    if (const auto owner = files::TemporaryOwner(name)) {
      if (!files::ProcessRuns(*owner)) gone.push_back(p);
      continue;
    }
    if (!files::Exists(copies / p.filename())) gone.push_back(p);
  }
  for (const fs::path& p : gone) removed += files::Remove(p) ? 1 : 0;
  return removed;
}

fs::path ThumbnailPath(const Quarvel& app, const QString& jpg_name) {
  return app.store().PrivatePath(kThumbnailFolder) / (jpg_name.toStdString() + ".jpg");
}

DocumentThumbnail::DocumentThumbnail(QObject* parent) : QObject(parent) {}

DocumentThumbnail::~DocumentThumbnail() { stop(); }

int DocumentThumbnail::madeCount() { return g_made.load(); }

void DocumentThumbnail::setApp(Quarvel* app) {
  if (app_ == app) return;
  app_ = app;
  Q_EMIT sourceChanged();
  start();
}

void DocumentThumbnail::setJpgName(const QString& name) {
  if (jpg_name_ == name) return;
  jpg_name_ = name;
  Q_EMIT sourceChanged();
  start();
}

// A load that already runs cannot be interrupted by cancel; disconnecting makes sure its result
// never reaches this object.
void DocumentThumbnail::stop() {
  if (!watcher_) return;
  watcher_->disconnect(this);
  watcher_->future().cancel();
  watcher_->deleteLater();
  watcher_ = nullptr;
}

void DocumentThumbnail::start() {
  stop();
  const bool had = !image_.isNull() || failed_;
  image_ = QImage();
  failed_ = false;
  if (!app_ || jpg_name_.isEmpty()) {
    if (had) Q_EMIT imageChanged();
    return;
  }
  if (!(records::ParseNumber(jpg_name_.toStdString()) > 0)) {
    // No JPEG copy named: the icon.
    failed_ = true;
    Q_EMIT imageChanged();
    return;
  }
  const RecordStore store = app_->store();
  const fs::path copy = store.JpgPath(jpg_name_.toStdString());
  const fs::path thumb = ThumbnailPath(*app_, jpg_name_);
  {
    // Once a process for each library: thumbnails of documents gone since are removed.
    static std::mutex mutex;
    // The insert succeeds only for a folder not seen before, so later rows of the same library
    // skip the tidying.
    static std::set<fs::path> tidied;
    const std::lock_guard lock(mutex);
    if (tidied.insert(thumb.parent_path()).second)
      (void)QtConcurrent::run(
          [thumbs = thumb.parent_path(), copies = copy.parent_path()] { TidyThumbnails(thumbs, copies); });
  }
  if (had) Q_EMIT imageChanged();
  watcher_ = new QFutureWatcher<ThumbnailResult>(this);
  // Connected before the future is set, so that a load that ends at once is not missed.
  connect(watcher_, &QFutureWatcherBase::finished, this, &DocumentThumbnail::onFinished);
  watcher_->setFuture(QtConcurrent::run([copy, thumb] { return LoadThumbnail(copy, thumb); }));
}

void DocumentThumbnail::onFinished() {
  if (!watcher_) return;
  const QFuture<ThumbnailResult> future = watcher_->future();
  watcher_->deleteLater();
  watcher_ = nullptr;
  // A cancelled or failed run can finish without a result, and asking for one then is not allowed.
  if (future.isValid() && future.resultCount() > 0) image_ = future.result().image;
  failed_ = image_.isNull();
  Q_EMIT imageChanged();
}

}  // namespace quarvel::app
