#pragma once
// Thumbnails of the documents' first pages for the document list. Each is made once from the
// document's JPEG copy (a DCT-scaled decode, then reduced to kThumbnailSide) and kept in the
// private storage as "Thumbs/<name>.jpg", named as the copy is. The folder is derived and
// can go at any time: a thumbnail records the size and modification time of the copy it was
// made from (in a comment segment of its own JPEG) and is made again when the copy is no
// longer that file; a thumbnail whose copy is gone is removed by TidyThumbnails.
//
// The work runs on pool threads; DocumentThumbnail is what a list row binds to.
#include <QtQml/qqmlregistration.h>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>

namespace quarvel::app {

class Quarvel;

// The longest side of a thumbnail, in pixels.
inline constexpr int kThumbnailSide = 240;
// The folder of the thumbnails, in the private storage.
inline constexpr const char* kThumbnailFolder = "Thumbs";

struct ThumbnailResult {
  QImage image;       // null when none can be made
  bool made = false;  // made (and written) now rather than read from the folder
  QString error;      // why there is none
};

// On any thread: the thumbnail of the JPEG copy `copy`, read from `thumb` when it was made
// from the copy as it is now, else made from the copy and written to `thumb` (its folder is
// created). No copy, or one that does not decode: no image, and `thumb` is removed.
ThumbnailResult LoadThumbnail(const std::filesystem::path& copy, const std::filesystem::path& thumb);

// Removes the thumbnails in `thumbs` whose JPEG copy of the same name is gone from `copies`,
// and temporaries left by processes that no longer run. Answers how many files went.
int TidyThumbnails(const std::filesystem::path& thumbs, const std::filesystem::path& copies);

// The thumbnail's file for the JPEG copy named `jpg_name` in this app's private storage.
std::filesystem::path ThumbnailPath(const Quarvel& app, const QString& jpg_name);

// A list row's thumbnail: set app and jpgName (the row's File_JPG); image follows. Decoded
// off the UI thread; a name that names no file (empty, 0, no number) has none.
class DocumentThumbnail : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quarvel::app::Quarvel* app READ app WRITE setApp NOTIFY sourceChanged)
  Q_PROPERTY(QString jpgName READ jpgName WRITE setJpgName NOTIFY sourceChanged)
  Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY imageChanged)
  // The picture's width over its height (1 while there is none).
  Q_PROPERTY(double aspect READ aspect NOTIFY imageChanged)
  // Done, with no thumbnail: the row shows its icon.
  Q_PROPERTY(bool failed READ failed NOTIFY imageChanged)

 public:
  explicit DocumentThumbnail(QObject* parent = nullptr);
  ~DocumentThumbnail() override;

  Quarvel* app() const { return app_; }
  void setApp(Quarvel* app);
  QString jpgName() const { return jpg_name_; }
  void setJpgName(const QString& name);
  QImage image() const { return image_; }
  bool ready() const { return !image_.isNull(); }
  double aspect() const { return image_.isNull() ? 1.0 : double(image_.width()) / image_.height(); }
  bool failed() const { return failed_; }
  bool loading() const { return watcher_ != nullptr; }

  // Thumbnails made (written) by all rows of this process since it started.
  static int madeCount();

 Q_SIGNALS:
  void sourceChanged();
  void imageChanged();

 private:
  void start();
  void onFinished();
  void stop();

  QPointer<Quarvel> app_;
  QString jpg_name_;
  QImage image_;
  bool failed_ = false;
  QFutureWatcher<ThumbnailResult>* watcher_ = nullptr;
};

}  // namespace quarvel::app
