#include "screens/scan_screen.hpp"

#include "document/working_files.hpp"
#include "exif/orientation_probe.hpp"
#include "qt_bridge.hpp"
#include "scanner/display.hpp"

namespace quarvel::app {

ScanScreen::ScanScreen(EditorKind kind, QString screen_name, QObject* parent)
    : ScreenController(parent), kind_(kind), screen_name_(std::move(screen_name)) {
  magic_timer_.setSingleShot(true);
  magic_timer_.setInterval(100);
  connect(&magic_timer_, &QTimer::timeout, this, &ScanScreen::HDRWorking);
}

ScanScreen::~ScanScreen() {
  if (source_) endSourceSubscriptions();
}

QString ScanScreen::statusColor() const {
  return QStringLiteral("#%1").arg(status_color_, 6, 16, QLatin1Char('0'));
}

Storage ScanScreen::storage() const { return app_ ? app_->config().storage : Storage{}; }

void ScanScreen::initApp() {
  const int w = app_ ? static_cast<int>(app_->laidOutWidth()) : 480;
  const int h = app_ ? static_cast<int>(app_->laidOutHeight()) : 800;
  editor_ = std::make_unique<PageEditor>(kind_, w, h);
  session_ = std::make_unique<EditSession>(*editor_);
  if (!sources_) {
    // The shared sources object lives as long as any screen uses it.
    struct Borrowed : PictureSources {
      PictureSources& inner = PictureSources::Current();
      PictureSource* createGallery(QObject* p) override { return inner.createGallery(p); }
      PictureSource* createCamera(QObject* p) override { return inner.createCamera(p); }
    };
    sources_ = std::make_shared<Borrowed>();
  }
  Reset_Editdisplay();
}

// ---- status line ----

void ScanScreen::setStatus(const QString& text, unsigned color) {
  status_text_ = text;
  status_color_ = color;
}

void ScanScreen::setStatusText(const QString& text) { status_text_ = text; }

void ScanScreen::takeSessionStatus() {
  if (!session_) return;
  setStatus(Q(session_->status_text()), session_->status_color());
}

bool ScanScreen::needPage() {
  if (hasPage()) return true;
  setStatusText(Q(status::kNoImage));
  notify();
  return false;
}

void ScanScreen::refreshCanvas() {
  if (!editor_) return;
  display_ = ToQImage(RenderDisplay(*editor_), QImage::Format_RGB32);
  ++revision_;
  Q_EMIT canvasChanged();
  notify();
}

void ScanScreen::Reset_Editdisplay() {
  if (!editor_) return;
  // A magic-filter run still waiting for its timer finds no page: it is called off.
  magic_timer_.stop();
  editor_->Reset_Editdisplay();
  refreshCanvas();
}

Bitmap ScanScreen::renderAndReleasePage() {
  Bitmap render = editor_->RenderCanvas();
  editor_->EditdisplayBitmap.reset();
  return render;
}

// ---- acquisition ----

void ScanScreen::FileOpenPop() {
  pop_open_photo_ = !pop_open_photo_;
  notify();
}

void ScanScreen::ClosePopOpenPhoto() {
  pop_open_photo_ = false;
  notify();
}

void ScanScreen::SelectPhoto() { startAcquisition(1); }

void ScanScreen::CameraUIStillImage() { startAcquisition(2); }

void ScanScreen::startAcquisition(int method) {
  if (!editor_) return;
  // One acquisition at a time: one still choosing is dropped, one still decoding is ignored.
  if (source_) {
    endSourceSubscriptions();
  }
  if (loader) {
    disconnect(loader, nullptr, this, nullptr);
    connect(loader, &ImageLoader::complete, loader, &QObject::deleteLater);
    loader = nullptr;
  }
  releaseMedia();
  CamMethod_ = method;
  busy_ = true;
  acquiring_ = true;
  if (hasPage()) Reset_Editdisplay();
  setStatus(QString::fromLatin1(acquisition_status::kLoading), acquisition_status::kLoadingColor);

  PictureSource* source = method == 1 ? sources_->createGallery(this) : sources_->createCamera(this);
  if (!source) {
    setStatus(QString::fromLatin1(method == 1 ? acquisition_status::kBrowsingUnsupported
                                              : acquisition_status::kCameraUnsupported),
              acquisition_status::kFailureColor);
    busy_ = false;
    acquiring_ = false;
    notify();
    return;
  }
  source_ = source;
  if (method == 1)
    connect(source, &PictureSource::select, this, &ScanScreen::mediaEventSELECT);
  else
    connect(source, &PictureSource::captured, this, &ScanScreen::mediaEventSELECT);
  connect(source, &PictureSource::cancel, this, &ScanScreen::browseCanceled);
  connect(source, &PictureSource::error, this, &ScanScreen::cameraError);
  connect(source, &PictureSource::browseRequested, this, &ScanScreen::galleryBrowseRequested);
  connect(source, &PictureSource::captureRequested, this, &ScanScreen::cameraCaptureRequested);
  notify();
  source->launch();
}

void ScanScreen::galleryAnswered(const QUrl& file) {
  if (!source_ || source_->kind() != PictureSource::Kind::Gallery) return;
  source_->answer(file.isEmpty() ? QString() : (file.isLocalFile() ? file.toLocalFile() : file.toString()));
}

void ScanScreen::cameraAnswered(const QString& path) {
  if (!source_ || source_->kind() != PictureSource::Kind::Camera) return;
  source_->answer(path);
}

void ScanScreen::cameraFailed() {
  if (source_) source_->fail();
}

void ScanScreen::endSourceSubscriptions() {
  PictureSource* s = source_.data();
  if (!s) return;
  disconnect(s, nullptr, this, nullptr);
  source_ = nullptr;
  // Dropped: deleted when the next acquisition starts (or with the screen).
  if (dropped_source_ && dropped_source_ != s) dropped_source_->deleteLater();
  dropped_source_ = s;
}

void ScanScreen::releaseMedia() {
  if (!mediaPromise) return;
  disconnect(mediaPromise, nullptr, this, nullptr);
  if (mediaPromise->isOpen()) mediaPromise->close();
  mediaPromise->deleteLater();
  mediaPromise = nullptr;
}

void ScanScreen::mediaEventSELECT(MediaHandle* media) {
  if (!media) return;
  // The handle outlives its source, which is dropped below.
  media->setParent(this);
  mediaPromise = media;
  bool ok = true;
  if (media->isAsync()) {
    connect(media, &MediaHandle::readError, this, &ScanScreen::imageLoadFailed);
    connect(media, &MediaHandle::complete, this, &ScanScreen::onFileLoadedCOMPLETE);
    ok = media->open();
    if (!ok) disconnect(media, nullptr, this, nullptr);
  } else {
    ok = media->open();
    if (ok && media->bytesAvailable() > static_cast<qint64>(kExifProbeSize)) {
      const QByteArray head = media->read(static_cast<qint64>(kExifProbeSize));
      ok = head.size() == static_cast<qsizetype>(kExifProbeSize);
      if (ok) parse(head);
    }
  }
  const bool started_async = ok && media->isAsync();
  if (!started_async) {
    // Decoded straight from the handle (also when opening or reading it failed).
    auto* l = new ImageLoader(kind_, this);
    loader = l;
    connect(l, &ImageLoader::complete, this, &ScanScreen::loaderCompleted);
    l->loadFile(media->filePath());
  }
  endSourceSubscriptions();
  notify();
}

void ScanScreen::parse(const QByteArray& head) {
  Orientation_ = ParseOrientation(std::as_bytes(std::span(head.constData(), static_cast<size_t>(head.size()))));
}

void ScanScreen::onFileLoadedCOMPLETE() {
  MediaHandle* media = mediaPromise.data();
  if (!media) return;
  disconnect(media, nullptr, this, nullptr);
  QByteArray all = media->readAll();
  if (all.size() > static_cast<qsizetype>(kExifProbeSize)) parse(all.left(static_cast<qsizetype>(kExifProbeSize)));
  releaseMedia();
  auto* l = new ImageLoader(kind_, this);
  loader = l;
  connect(l, &ImageLoader::complete, this, &ScanScreen::loaderCompleted);
  l->loadBytes(std::move(all));
}

void ScanScreen::imageLoadFailed() {
  releaseMedia();
  setStatus(QString::fromLatin1(acquisition_status::kLoadFailed), acquisition_status::kFailureColor);
  busy_ = false;
  acquiring_ = false;
  notify();
}

void ScanScreen::browseCanceled() {
  endSourceSubscriptions();
  setStatus(QString::fromLatin1(acquisition_status::kCanceled), acquisition_status::kFailureColor);
  busy_ = false;
  acquiring_ = false;
  notify();
}

void ScanScreen::cameraError() {
  endSourceSubscriptions();
  setStatus(QString::fromLatin1(acquisition_status::kSourceError), acquisition_status::kFailureColor);
  busy_ = false;
  acquiring_ = false;
  notify();
}

void ScanScreen::loaderCompleted(const std::shared_ptr<EditorPicture>& picture) {
  if (loader) {
    disconnect(loader, nullptr, this, nullptr);
    loader->deleteLater();
    loader = nullptr;
  }
  releaseMedia();
  busy_ = false;
  acquiring_ = false;
  if (!picture || !picture->ok() || picture->bitmap.empty()) {
    // Nothing is placed: the canvas stays empty. The photo screen forgets the orientation of
    // the failed picture too, so a later small (unprobed) picture is not turned by it.
    if (kind_ == EditorKind::Photo) Orientation_ = 0;
    setStatus(QString::fromLatin1(acquisition_status::kLoadFailed), acquisition_status::kFailureColor);
    notify();
    return;
  }
  const int orientation = kind_ == EditorKind::Photo ? Orientation_ : 0;
  editor_->loaderCompleted(picture->bitmap, orientation, picture->original_width, picture->original_height);
  if (kind_ == EditorKind::Photo) Orientation_ = 0;
  picture->bitmap = Bitmap();  // the decoded picture is released at once
  pop_open_photo_ = false;
  session_->Placed();
  if (kind_ == EditorKind::Photo)
    pop_hdr_ = true;
  else
    pop_crop_ = true;
  takeSessionStatus();
  placed();
  refreshCanvas();
  Q_EMIT pagePlaced();
}

// ---- crop ----

void ScanScreen::cropSliderReleased(double v) {
  if (!needPage()) return;
  session_->CropSliderReleased(v);
  refreshCanvas();
}

void ScanScreen::cropEdgeChosen(int edge) {
  if (!needPage()) return;
  session_->CropEdgeChosen(edge);
  refreshCanvas();
}

void ScanScreen::SetCropFun() {
  if (!needPage() || session_->step() != EditStep::Crop) return;
  session_->CropDone();
  pop_crop_ = false;
  pop_hdr_ = true;
  if (session_->magic_scheduled()) {
    busy_ = true;
    magic_timer_.start();
  }
  takeSessionStatus();
  refreshCanvas();
}

// ---- magic filters ----

void ScanScreen::magicChosen(int index) {
  if (!needPage()) return;
  session_->MagicChosen(index);
  if (session_->magic_scheduled() && !magic_timer_.isActive()) {
    busy_ = true;
    magic_timer_.start();
  }
  takeSessionStatus();
  notify();
}

void ScanScreen::magicSliderReleased(double v) {
  if (!needPage()) return;
  session_->MagicSliderReleased(v);
  if (session_->magic_scheduled() && !magic_timer_.isActive()) {
    busy_ = true;
    magic_timer_.start();
  }
  takeSessionStatus();
  notify();
}

void ScanScreen::HDRWorking() {
  if (!session_ || !session_->magic_scheduled() || !hasPage()) return;
  session_->RunScheduledMagic();
  busy_ = false;
  takeSessionStatus();
  refreshCanvas();
}

void ScanScreen::cmd_HDROK() {
  if (!needPage() || session_->step() != EditStep::MagicFilters || session_->magic_scheduled()) return;
  session_->HDROK();
  pop_hdr_ = false;
  pop_size_ = true;
  takeSessionStatus();
  refreshCanvas();
}

// ---- scale ----

void ScanScreen::sizeSlidersReleased(double width_percent, double height_percent) {
  if (!needPage()) return;
  session_->ScaleReleased(width_percent, height_percent);
  refreshCanvas();
}

void ScanScreen::sizeDone() {
  if (!needPage() || session_->step() != EditStep::Scale) return;
  session_->ScaleDone();
  pop_size_ = false;
  takeSessionStatus();
  notify();
}

// ---- colour effects ----

void ScanScreen::ColorOpenPop() {
  if (!hasPage()) {
    setStatusText(Q(status::kNoImage));
    notify();
    return;
  }
  pop_color_ = !pop_color_;
  notify();
}

void ScanScreen::colorEffectChosen(int index) {
  if (!needPage()) return;
  session_->ColorChosen(index);
  refreshCanvas();
}

void ScanScreen::colorSlidersReleased(double v, double c) {
  if (!needPage()) return;
  session_->ColorSlidersReleased(v, c);
  refreshCanvas();
}

void ScanScreen::colorClose() {
  pop_color_ = false;
  notify();
}

// ---- leaving ----

void ScanScreen::saveToWorkingPhoto(const QString& file_type) {
  if (!hasPage()) return;
  busy_ = true;
  setStatusText(QString::fromLatin1(acquisition_status::kImageProcessing));
  notify();
  const int width = kind_ == EditorKind::Photo ? static_cast<int>(editor_->Editdisplay.width) : editor_->scan_width;
  const int height = kind_ == EditorKind::Photo ? static_cast<int>(editor_->Editdisplay.height) : editor_->scan_height;
  WorkingFileResult written;
  {
    const Bitmap render = renderAndReleasePage();
    written = WriteWorkingPhoto(storage(), render);
  }
  pop_crop_ = pop_hdr_ = pop_size_ = pop_color_ = pop_open_photo_ = false;
  busy_ = false;
  refreshCanvas();
  if (!written.ok) {
    // The page is gone already; the user can load the picture again.
    setStatus(Q(written.message), acquisition_status::kFailureColor);
    notify();
    return;
  }
  pushSaveScreen(width, height, file_type, 0);
}

void ScanScreen::pushSaveScreen(int scan_width, int scan_height, const QString& file_type, int page_num) {
  QVariantMap record = data_;
  record.insert(QStringLiteral("scan_width"), scan_width);
  record.insert(QStringLiteral("scan_height"), scan_height);
  record.insert(QStringLiteral("File_Type"), file_type);
  record.insert(QStringLiteral("PageNum"), page_num);
  if (app_) app_->pushScreen(QStringLiteral("SaveToDatabase"), record);
}

void ScanScreen::BackBtn() {
  Reset_Editdisplay();
  if (app_) app_->popScreen();
}

}  // namespace quarvel::app
