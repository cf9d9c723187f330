/*
 * Turns a request for a picture into bytes and then into a decoded picture. The current
 * PictureSources creates a source, whose launch() starts the request; the outcome arrives later as
 * select, captured, cancel or error. A delivered media handle reads its file directly or through a
 * background task, and ImageLoader decodes on a worker thread and emits complete. The set of
 * sources is shared by the process and can be replaced by one with scripted answers.
 */
#include "services/picture_source.hpp"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QMetaMethod>
#include <QTimer>
#include <QtConcurrent>
#include <mutex>

#include "codec/image_decode.hpp"

namespace quarvel::app {

// ---- media handles ----

FileMediaHandle::FileMediaHandle(QString path, QObject* parent)
    : MediaHandle(parent), path_(std::move(path)), file_(path_) {}

bool FileMediaHandle::open() {
  open_ = file_.open(QIODevice::ReadOnly);
  return open_;
}

qint64 FileMediaHandle::bytesAvailable() const { return open_ ? file_.bytesAvailable() : 0; }

QByteArray FileMediaHandle::read(qint64 n) { return open_ ? file_.read(n) : QByteArray(); }

void FileMediaHandle::close() {
  file_.close();
  open_ = false;
}

// The watcher reports on this object's thread, so the handler can fill data_ without a lock. The
// data is in place before complete is emitted, so a receiver can read at once.
AsyncMediaHandle::AsyncMediaHandle(QString path, QObject* parent) : MediaHandle(parent), path_(std::move(path)) {
  connect(&watcher_, &QFutureWatcherBase::finished, this, [this] {
    const auto bytes = watcher_.result();
    if (!bytes) {
      Q_EMIT readError();
      return;
    }
    data_ = *bytes;
    pos_ = 0;
    Q_EMIT complete();
  });
}

// Returns true before the file has been touched: a file that cannot be read shows up later as
// readError. A second call while open starts no second read.
bool AsyncMediaHandle::open() {
  if (open_) return true;
  open_ = true;
  // The task gets its own copy of the path and uses nothing of this object from the worker thread.
  watcher_.setFuture(QtConcurrent::run([path = path_]() -> std::optional<QByteArray> {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > ImageLoader::kMaxPictureBytes) return std::nullopt;
    QByteArray all = f.readAll();
    // A short read counts as an error, so half a picture is never delivered.
    if (all.size() != f.size()) return std::nullopt;
    return all;
  }));
  return true;
}

QByteArray AsyncMediaHandle::read(qint64 n) {
  // Asking for 8 bytes with 2 left returns those 2 and advances by 2; a negative count returns
  // nothing.
  const qint64 take = std::clamp<qint64>(n, 0, bytesAvailable());
  QByteArray out = data_.mid(pos_, take);
  pos_ += take;
  return out;
}

void AsyncMediaHandle::close() {
  data_.clear();
  pos_ = 0;
  open_ = false;
}

// ---- sources ----

int PictureSource::subscriptions() const {
  // SIGNAL() is matched as text, so the argument type must be spelled exactly as the signal was
  // registered, namespace included.
  return receivers(SIGNAL(select(quarvel::app::MediaHandle*))) +
         receivers(SIGNAL(captured(quarvel::app::MediaHandle*))) + receivers(SIGNAL(cancel())) +
         receivers(SIGNAL(error()));
}

void PictureSource::deliver(MediaHandle* media) {
  if (method_ == PictureMethod::Gallery)
    Q_EMIT select(media);
  else
    Q_EMIT captured(media);
}

void PictureSource::answer(const QString& path) {
  if (path.isEmpty()) {
    Q_EMIT cancel();
    return;
  }
  // The handle is a child of this source and is destroyed with it at the latest.
  deliver(new FileMediaHandle(path, this));
}

void PictureSource::fail() { Q_EMIT error(); }

void DialogPictureSource::launch() {
  if (method() == PictureMethod::Gallery)
    Q_EMIT browseRequested();
  else
    Q_EMIT captureRequested();
}

// "async:/a/b.png" becomes an AsyncFile with path "/a/b.png", the prefix being six characters;
// "/a/b.png" becomes a File. Empty text means that no answer was scripted, which differs from
// "cancel".
std::optional<PictureAnswer> PictureAnswer::Parse(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  if (text == QLatin1String("cancel")) return PictureAnswer{What::Cancel, {}};
  if (text == QLatin1String("error")) return PictureAnswer{What::Error, {}};
  if (text.startsWith(QLatin1String("async:"))) return PictureAnswer{What::AsyncFile, text.mid(6)};
  return PictureAnswer{What::File, text};
}

AnsweringPictureSource::AnsweringPictureSource(PictureMethod method, PictureAnswer answer, QObject* parent)
    : PictureSource(method, parent), answer_(std::move(answer)) {}

// This source is the timer's context, so destroying it first drops the answer.
void AnsweringPictureSource::launch() {
  // Like a real browser, the answer comes after launch has returned.
  QTimer::singleShot(0, this, [this] {
    switch (answer_.what) {
      case PictureAnswer::What::File: deliver(new FileMediaHandle(answer_.path, this)); break;
      case PictureAnswer::What::AsyncFile: deliver(new AsyncMediaHandle(answer_.path, this)); break;
      case PictureAnswer::What::Cancel: Q_EMIT cancel(); break;
      case PictureAnswer::What::Error: Q_EMIT error(); break;
    }
  });
}

namespace {
std::mutex g_sources_mutex;
std::shared_ptr<PictureSources> g_sources;
}  // namespace

// The lock covers the lookup, not the use of the reference. SetCurrent() gives up the previous
// set, so a reference should not be kept across it; after SetCurrent(nullptr) the next call
// creates the device set again.
PictureSources& PictureSources::Current() {
  std::lock_guard lock(g_sources_mutex);
  if (!g_sources) g_sources = std::make_shared<DevicePictureSources>();
  return *g_sources;
}

void PictureSources::SetCurrent(std::shared_ptr<PictureSources> sources) {
  std::lock_guard lock(g_sources_mutex);
  g_sources = std::move(sources);
}

PictureSource* DevicePictureSources::createGallery(QObject* parent) {
  if (auto a = PictureAnswer::Parse(qEnvironmentVariable("QUARVEL_GALLERY_ANSWER")))
    return new AnsweringPictureSource(PictureMethod::Gallery, *a, parent);
  return new DialogPictureSource(PictureMethod::Gallery, parent);
}

// Answers nullptr when there is no camera, so callers must test the result.
PictureSource* DevicePictureSources::createCamera(QObject* parent) {
  if (!HasCamera()) return nullptr;
  return new DialogPictureSource(PictureMethod::Camera, parent);
}

bool DevicePictureSources::HasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

PictureSource* ScriptedPictureSources::createGallery(QObject* parent) {
  if (!gallery_supported) return nullptr;
  return next(PictureMethod::Gallery, gallery, parent);
}

PictureSource* ScriptedPictureSources::createCamera(QObject* parent) {
  if (!camera_supported) return nullptr;
  // The camera page takes the place of a scripted answer, so the queue stays untouched.
  if (camera_page) {
    ++created;
    return new DialogPictureSource(PictureMethod::Camera, parent);
  }
  return next(PictureMethod::Camera, camera, parent);
}

PictureSource* ScriptedPictureSources::next(PictureMethod method, std::deque<PictureAnswer>& answers, QObject* parent) {
  ++created;
  // Once the queue is empty, this default-constructed answer is used.
  PictureAnswer a;
  if (!answers.empty()) {
    a = answers.front();
    answers.pop_front();
  }
  return new AnsweringPictureSource(method, a, parent);
}

// ---- decoder ----

ImageLoader::ImageLoader(EditorKind kind, QObject* parent, double cover) : QObject(parent), kind_(kind), cover_(cover) {
  connect(&watcher_, &QFutureWatcherBase::finished, this, [this] { Q_EMIT complete(watcher_.result()); });
}

// Waits for the decode being watched, so destroying a loader can block until it ends.
ImageLoader::~ImageLoader() { watcher_.waitForFinished(); }

void ImageLoader::loadFile(const QString& path) {
  // A new load replaces the watched future: an earlier decode may run on, but its result is no
  // longer announced.
  watcher_.setFuture(QtConcurrent::run([path, kind = kind_, cover = cover_] {
    auto out = std::make_shared<EditorPicture>();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureBytes) {
      // The failure travels inside the picture, so complete is emitted for it as well.
      out->error = kDecodeErrorUnreadable;
      return out;
    }
    const QByteArray all = f.readAll();
    *out = DecodeForEditor(std::as_bytes(std::span(all.constData(), static_cast<size_t>(all.size()))), kind, cover);
    return out;
  }));
}

void ImageLoader::loadBytes(QByteArray bytes) {
  // The bytes move into the task, which keeps the buffer alive while the span points into it.
  watcher_.setFuture(QtConcurrent::run([bytes = std::move(bytes), kind = kind_, cover = cover_] {
    return std::make_shared<EditorPicture>(
        DecodeForEditor(std::as_bytes(std::span(bytes.constData(), static_cast<size_t>(bytes.size()))), kind, cover));
  }));
}

}  // namespace quarvel::app
