#pragma once
// Where the scan screens' pictures come from: the gallery browser and the camera's
// still-picture capture screen, each reporting exactly one of a picture (a media handle),
// a cancel or an error; the media handle that hands over the picture's bytes, now or later;
// and the decoder that turns them into a bitmap off the UI thread.
//
// A screen asks a PictureSources object for a new source for every acquisition. The
// device's sources (DevicePictureSources) open a FileDialog through the screen for the
// gallery and a Qt Multimedia capture page for the camera; when QUARVEL_GALLERY_ANSWER is
// set, the gallery answers from it instead of opening a dialog (for tests and for trying the
// app without a file dialog): a picture's path, "async:" + a path (bytes delivered later),
// "cancel" or "error".
#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

#include "scanner/placement.hpp"

namespace quarvel::app {

// Where a scan screen takes its picture from: the gallery or the camera (None before the
// first acquisition). QML names the values PictureMethod.Gallery and PictureMethod.Camera.
namespace picture_method {
Q_NAMESPACE
QML_NAMED_ELEMENT(PictureMethod)
enum class PictureMethod { None = 0, Gallery = 1, Camera = 2 };
Q_ENUM_NS(PictureMethod)
}  // namespace picture_method
using picture_method::PictureMethod;

// A picture a source delivered.
class MediaHandle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Asynchronous handles report complete or readError after open(); synchronous ones can be
  // read as soon as they are open.
  virtual bool isAsync() const = 0;
  // Opens the byte stream; false when it cannot be opened.
  virtual bool open() = 0;
  virtual qint64 bytesAvailable() const = 0;
  // Up to n bytes from the stream's current position.
  virtual QByteArray read(qint64 n) = 0;
  QByteArray readAll() { return read(bytesAvailable()); }
  // The local file the decoder reads when it is handed the handle itself ("" when none).
  virtual QString filePath() const = 0;
  virtual void close() = 0;
  bool isOpen() const { return open_; }

 Q_SIGNALS:
  void complete();
  void readError();

 protected:
  bool open_ = false;
};

// A picture in a local file, read synchronously.
class FileMediaHandle : public MediaHandle {
  Q_OBJECT
 public:
  explicit FileMediaHandle(QString path, QObject* parent = nullptr);
  bool isAsync() const override { return false; }
  bool open() override;
  qint64 bytesAvailable() const override;
  QByteArray read(qint64 n) override;
  QString filePath() const override { return path_; }
  void close() override;

 private:
  QString path_;
  QFile file_;
};

// A picture whose bytes arrive later: the file is read on a worker thread after open(), and
// complete (or readError) reports on the UI thread.
class AsyncMediaHandle : public MediaHandle {
  Q_OBJECT
 public:
  explicit AsyncMediaHandle(QString path, QObject* parent = nullptr);
  bool isAsync() const override { return true; }
  bool open() override;
  qint64 bytesAvailable() const override { return data_.size() - pos_; }
  QByteArray read(qint64 n) override;
  QString filePath() const override { return {}; }
  void close() override;

 private:
  QString path_;
  QByteArray data_;
  qint64 pos_ = 0;
  QFutureWatcher<std::optional<QByteArray>> watcher_;
};

// The gallery browser or the camera's capture screen, used for one acquisition. The gallery
// reports a picture as `select`, the camera as `captured` (its complete event).
class PictureSource : public QObject {
  Q_OBJECT
 public:
  // `method` is Gallery or Camera.
  PictureSource(PictureMethod method, QObject* parent) : QObject(parent), method_(method) {}
  PictureMethod method() const { return method_; }
  // Opens the browser for images, or launches the capture screen for a still image.
  virtual void launch() = 0;
  // The screen's answer from its dialog or capture page: a local file, "" for a cancel.
  virtual void answer(const QString& path);
  virtual void fail();
  // How many handlers are connected to the source's four events.
  int subscriptions() const;

 Q_SIGNALS:
  void select(quarvel::app::MediaHandle* media);
  void captured(quarvel::app::MediaHandle* media);
  void cancel();
  void error();
  // The screen shows its file dialog (gallery) or capture page (camera).
  void browseRequested();
  void captureRequested();

 protected:
  void deliver(MediaHandle* media);

 private:
  PictureMethod method_;
};

// A source answered by the screen's FileDialog or camera page.
class DialogPictureSource : public PictureSource {
  Q_OBJECT
 public:
  using PictureSource::PictureSource;
  void launch() override;
};

// A source that answers by itself, once the event loop runs: a file (synchronous or
// asynchronous handle), a cancel, or an error.
struct PictureAnswer {
  enum class What { File, AsyncFile, Cancel, Error };
  What what = What::Cancel;
  QString path;
  // "cancel", "error", "async:<path>" or a path; nullopt for an empty text.
  static std::optional<PictureAnswer> Parse(const QString& text);
};

class AnsweringPictureSource : public PictureSource {
  Q_OBJECT
 public:
  AnsweringPictureSource(PictureMethod method, PictureAnswer answer, QObject* parent);
  void launch() override;

 private:
  PictureAnswer answer_;
};

// What the device offers. A null source means the platform cannot browse the gallery, or
// has no capture screen.
class PictureSources {
 public:
  virtual ~PictureSources() = default;
  virtual PictureSource* createGallery(QObject* parent) = 0;
  virtual PictureSource* createCamera(QObject* parent) = 0;
  // The gallery or the camera, by the method.
  PictureSource* create(PictureMethod method, QObject* parent) {
    return method == PictureMethod::Gallery ? createGallery(parent) : createCamera(parent);
  }

  // The sources screens built from QML use; tests replace them (nullptr: the device's).
  static PictureSources& Current();
  static void SetCurrent(std::shared_ptr<PictureSources> sources);
};

// The device: FileDialog for the gallery (or QUARVEL_GALLERY_ANSWER), a Qt Multimedia
// capture page for the camera when the device has a video input.
class DevicePictureSources : public PictureSources {
 public:
  PictureSource* createGallery(QObject* parent) override;
  PictureSource* createCamera(QObject* parent) override;
  static bool HasCamera();
};

// Scripted answers, one per acquisition, in order; an empty queue answers a cancel.
class ScriptedPictureSources : public PictureSources {
 public:
  bool gallery_supported = true, camera_supported = true;
  // The camera answered by the screen's capture page instead of a scripted answer.
  bool camera_page = false;
  std::deque<PictureAnswer> gallery, camera;
  PictureSource* createGallery(QObject* parent) override;
  PictureSource* createCamera(QObject* parent) override;
  int created = 0;

 private:
  // The next scripted answer of a source that is there.
  PictureSource* next(PictureMethod method, std::deque<PictureAnswer>& answers, QObject* parent);
};

// The image decoder: decodes a file or a buffer on a worker thread for the page editor, and
// reports on the UI thread. `cover` goes to DecodeForEditor (above 1 when the page will be
// flattened out of a part of the picture).
class ImageLoader : public QObject {
  Q_OBJECT
 public:
  explicit ImageLoader(EditorKind kind, QObject* parent = nullptr, double cover = 1);
  ~ImageLoader() override;
  void loadFile(const QString& path);
  void loadBytes(QByteArray bytes);
  bool busy() const { return watcher_.isRunning(); }
  // Pictures larger than this are refused before they are read.
  static constexpr qint64 kMaxPictureBytes = qint64{256} << 20;

 Q_SIGNALS:
  void complete(std::shared_ptr<quarvel::EditorPicture> picture);

 private:
  EditorKind kind_;
  double cover_ = 1;
  QFutureWatcher<std::shared_ptr<EditorPicture>> watcher_;
};

}  // namespace quarvel::app
