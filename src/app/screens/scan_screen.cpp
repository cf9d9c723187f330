/*
 * Takes a picture from the gallery or camera through decoding, optional corner picking and the
 * edit steps to a rendered page for the save screen. initApp comes first, as it builds the editor
 * and the session the other steps work on. An acquisition goes from source to media handle to
 * loader, then either to placePicture directly or by way of corner detection and flattening on
 * workers. Setters mark what changed with touch, and the signals go out together once no Changes
 * guard is open. Worker answers carry a generation number and are dropped when it is outdated.
 */
#include "screens/scan_screen.hpp"

#include <QPointF>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/working_files.hpp"
#include "exif/orientation_probe.hpp"
#include "qt_bridge.hpp"
#include "raster/resample.hpp"
#include "scanner/display.hpp"

namespace quarvel::app {

namespace {

// The whole picture shrunk so that its long side is at most kCornersPreviewSide, laid over
// white. Runs on a worker.
QImage CornersPreview(ConstBitmapView picture) {
  const int w = picture.width(), h = picture.height();
  const int side = std::max(w, h);
  const double k = side > kCornersPreviewSide ? static_cast<double>(kCornersPreviewSide) / side : 1.0;
  // The short side of a very thin picture can round to 0, so each side keeps at least one pixel.
  Bitmap small(std::max(1, static_cast<int>(std::lround(w * k))), std::max(1, static_cast<int>(std::lround(h * k))));
  // The scales come from the rounded size and not from k, so the picture fills the small bitmap
  // exactly on both axes.
  ShrinkOverWhite(small, picture, static_cast<double>(small.width()) / w, static_cast<double>(small.height()) / h, 0, 0,
                  nullptr);
  return ToQImage(std::move(small), QImage::Format_RGB32);
}

// A point of a w x h picture in the picture turned `turns` quarter turns clockwise,
// normalised to it; and back.
QPointF ToShown(detect::Point p, int w, int h, int turns) {
  // Normalised before turning, so the turn needs no sizes. One turn sends the top left corner (0,
  // 0) to (1, 0), the top right, and the point (0.2, 0.3) to (0.7, 0.2).
  const double u = p.x / w, v = p.y / h;
  switch (turns) {
    case 1: return {1 - v, u};
    case 2: return {1 - u, 1 - v};
    case 3: return {v, 1 - u};
    default: return {u, v};
  }
}

detect::Point FromShown(double nx, double ny, int w, int h, int turns) {
  // Undoes ToShown: with one turn (0.7, 0.2) becomes (0.2, 0.3) again, and is then scaled to
  // pixels of the unturned picture.
  double u = nx, v = ny;
  switch (turns) {
    case 1: u = ny, v = 1 - nx; break;
    case 2: u = 1 - nx, v = 1 - ny; break;
    case 3: u = 1 - ny, v = nx; break;
    default: break;
  }
  return {u * w, v * h};
}

// What a detection run gives back to the UI thread.
struct Detected {
  detect::PageDetection detection;
  QImage preview;  // null when the step has its preview already
};

}  // namespace

ScanScreen::ScanScreen(EditorKind kind, QString screen_name, QString start_status, QObject* parent)
    : ScreenController(parent),
      kind_(kind),
      screen_name_(std::move(screen_name)),
      start_status_(std::move(start_status)) {
  // HDRWorking runs the filter on the UI thread. The delay lets the event loop show the busy state
  // first and gathers quick changes into one run.
  magic_timer_.setSingleShot(true);
  magic_timer_.setInterval(100);
  connect(&magic_timer_, &QTimer::timeout, this, &ScanScreen::HDRWorking);
}

ScanScreen::~ScanScreen() {
  if (source_) endSourceSubscriptions();
}

QString ScanScreen::statusColor() const { return QStringLiteral("#%1").arg(status_color_, 6, 16, QLatin1Char('0')); }

Storage ScanScreen::storage() const { return app_ ? app_->config().storage : Storage{}; }

void ScanScreen::initApp() {
  // Keeps the signals back until editor, session and status line are all in place.
  const Changes changes(*this);
  const int w = app_ ? static_cast<int>(app_->laidOutWidth()) : 480;
  const int h = app_ ? static_cast<int>(app_->laidOutHeight()) : 800;
  editor_ = std::make_unique<PageEditor>(kind_, w, h);
  session_ = std::make_unique<EditSession>(*editor_);
  // Made only when none is set, so a sources object given earlier stays in use, also when initApp
  // runs again.
  if (!sources_) {
    // The shared sources object lives as long as any screen uses it.
    struct Borrowed : PictureSources {
      PictureSources& inner = PictureSources::Current();
      PictureSource* createGallery(QObject* p) override { return inner.createGallery(p); }
      PictureSource* createCamera(QObject* p) override { return inner.createCamera(p); }
    };
    sources_ = std::make_shared<Borrowed>();
  }
  // A new editor: everything the screen shows is new.
  touch(kPage | kStatus | kPopups | kBusy | kLayout | kAcquisition | kCorners);
  Reset_Editdisplay();
  setStatus(start_status_, status::kStepColor);
}

// ---- what changed ----

void ScanScreen::touch(unsigned groups) {
  touched_ |= groups;
  // Inside a Changes guard the groups only collect, so several touches of kPage give one
  // pageChanged; outside one they are announced at once.
  if (changes_depth_ == 0) publish();
}

void ScanScreen::publish() {
  static constexpr std::pair<Group, void (ScanScreen::*)()> kSignals[] = {
      {kLayout, &ScanScreen::layoutChanged},   {kPage, &ScanScreen::pageChanged},
      {kStatus, &ScanScreen::statusChanged},   {kPopups, &ScanScreen::popupsChanged},
      {kBusy, &ScanScreen::busyChanged},       {kAcquisition, &ScanScreen::acquisitionChanged},
      {kCorners, &ScanScreen::cornersChanged},
  };
  // Cleared first: a receiver may change the screen again.
  const unsigned groups = std::exchange(touched_, 0u);
  // The table order is the order of the signals: with kBusy and kPage both marked, pageChanged
  // comes before busyChanged.
  for (const auto& [group, signal] : kSignals)
    if (groups & group) (this->*signal)();
}

void ScanScreen::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  touch(kBusy);
}

void ScanScreen::setPopup(bool& popup, bool shown) {
  if (popup == shown) return;
  popup = shown;
  touch(kPopups);
}

void ScanScreen::setSaveEnabled(bool enabled) {
  if (enabled == save_enabled_) return;
  save_enabled_ = enabled;
  touch(kPage);
}

void ScanScreen::setOrientation(int orientation) {
  if (orientation == Orientation_) return;
  Orientation_ = orientation;
  touch(kAcquisition);
}

// ---- status line ----

void ScanScreen::setStatus(const QString& text, unsigned color) {
  if (text == status_text_ && color == status_color_) return;
  status_text_ = text;
  status_color_ = color;
  touch(kStatus);
}

void ScanScreen::setStatusText(const QString& text) { setStatus(text, status_color_); }

void ScanScreen::takeSessionStatus() {
  if (!session_) return;
  setStatus(Q(session_->status_text()), session_->status_color());
}

bool ScanScreen::needPage() {
  if (hasPage()) return true;
  setStatusText(Q(status::kNoImage));
  return false;
}

void ScanScreen::refreshCanvas() {
  if (!editor_) return;
  display_ = ToQImage(RenderDisplay(*editor_), QImage::Format_RGB32);
  // Goes up with each render, so it differs even when the new picture looks the same.
  ++revision_;
  touch(kPage);
}

// The common path for edits that show at once. Without a page the change is not called and the
// status line says so; with one, the change and the redrawn canvas are announced together.
void ScanScreen::editPage(const std::function<void(EditSession&)>& change) {
  const Changes changes(*this);
  if (!needPage()) return;
  change(*session_);
  refreshCanvas();
}

// Ends a step only while the session is in it, so a done button pressed out of turn returns false
// and closes nothing. SetCropFun, for example, closes the crop pop-up and opens the filters;
// `opens` is null where no pop-up follows.
bool ScanScreen::finishStep(EditStep step, void (EditSession::*done)(), bool& closes, bool* opens) {
  if (!needPage() || session_->step() != step) return false;
  (session_.get()->*done)();
  setPopup(closes, false);
  if (opens) setPopup(*opens, true);
  takeSessionStatus();
  return true;
}

void ScanScreen::Reset_Editdisplay() {
  if (!editor_) return;
  const Changes changes(*this);
  // A magic-filter run still waiting for its timer finds no page: it is called off.
  magic_timer_.stop();
  editor_->Reset_Editdisplay();
  refreshCanvas();
}

// The canvas is rendered before the page's bitmap is released. The caller then holds only the
// render while it writes the file, and the page cannot be edited afterwards.
Bitmap ScanScreen::renderAndReleasePage() {
  Bitmap render = editor_->RenderCanvas();
  editor_->EditdisplayBitmap.reset();
  return render;
}

// ---- acquisition ----

void ScanScreen::FileOpenPop() { setPopup(pop_open_photo_, !pop_open_photo_); }

void ScanScreen::ClosePopOpenPhoto() { setPopup(pop_open_photo_, false); }

void ScanScreen::SelectPhoto() { startAcquisition(PictureMethod::Gallery); }

void ScanScreen::CameraUIStillImage() { startAcquisition(PictureMethod::Camera); }

void ScanScreen::startAcquisition(PictureMethod method) {
  if (!editor_) return;
  PictureSource* source = nullptr;
  {
    const Changes changes(*this);
    // One acquisition at a time: one still choosing is dropped, one still decoding is ignored.
    if (source_) {
      endSourceSubscriptions();
    }
    if (loader) {
      // The old loader is left to finish alone: nothing on this screen hears it any more, and it
      // deletes itself when it completes.
      disconnect(loader, nullptr, this, nullptr);
      connect(loader, &ImageLoader::complete, loader, &QObject::deleteLater);
      loader = nullptr;
    }
    releaseMedia();
    // A picture still in the Corners step is dropped with it.
    leaveCorners();
    if (CamMethod_ != method) {
      CamMethod_ = method;
      touch(kAcquisition);
    }
    setBusy(true);
    acquiring_ = true;
    // The old page goes before a new picture is chosen, so a cancelled choice leaves an empty
    // canvas.
    if (hasPage()) Reset_Editdisplay();
    setStatus(QString::fromLatin1(acquisition_status::kLoading), acquisition_status::kLoadingColor);

    const bool gallery = method == PictureMethod::Gallery;
    source = sources_->create(method, this);
    if (!source) {
      // Also takes back the busy and acquiring states set above, which no later signal would
      // clear.
      acquisitionFailed(gallery ? acquisition_status::kBrowsingUnsupported : acquisition_status::kCameraUnsupported);
      return;
    }
    source_ = source;
    // The two kinds of source report success by different signals; from mediaEventSELECT on they
    // share one path.
    connect(source, gallery ? &PictureSource::select : &PictureSource::captured, this, &ScanScreen::mediaEventSELECT);
    connect(source, &PictureSource::cancel, this, &ScanScreen::browseCanceled);
    connect(source, &PictureSource::error, this, &ScanScreen::cameraError);
    connect(source, &PictureSource::browseRequested, this, &ScanScreen::galleryBrowseRequested);
    connect(source, &PictureSource::captureRequested, this, &ScanScreen::cameraCaptureRequested);
  }
  // Launched with every signal connected, so even an answer given from within launch() arrives,
  // and after the block, so the loading status is not held back by its guard.
  source->launch();
}

void ScanScreen::galleryAnswered(const QUrl& file) {
  // An answer that comes after the gallery source was dropped, or replaced by a camera one, is
  // ignored.
  if (!source_ || source_->method() != PictureMethod::Gallery) return;
  source_->answer(file.isEmpty() ? QString() : (file.isLocalFile() ? file.toLocalFile() : file.toString()));
}

void ScanScreen::cameraAnswered(const QString& path) {
  if (!source_ || source_->method() != PictureMethod::Camera) return;
  source_->answer(path);
}

void ScanScreen::cameraFailed() {
  if (source_) source_->fail();
}

// The slots for select, cancel and error come here while the source is still emitting, so it must
// not be deleted on the spot. It is parked in dropped_source_, and only the one parked before it
// is sent to deletion.
void ScanScreen::endSourceSubscriptions() {
  PictureSource* s = source_.data();
  if (!s) return;
  disconnect(s, nullptr, this, nullptr);
  source_ = nullptr;
  // Dropped: deleted when the next acquisition starts (or with the screen).
  if (dropped_source_ && dropped_source_ != s) dropped_source_->deleteLater();
  dropped_source_ = s;
}

// Can be called at any time, as it returns at once without a handle. It uses deleteLater because
// onFileLoadedCOMPLETE and imageLoadFailed get here from the handle's own signals.
void ScanScreen::releaseMedia() {
  if (!mediaPromise) return;
  disconnect(mediaPromise, nullptr, this, nullptr);
  if (mediaPromise->isOpen()) mediaPromise->close();
  mediaPromise->deleteLater();
  mediaPromise = nullptr;
}

// An asynchronous handle is opened and its bytes awaited; a direct one is probed for its
// orientation and then decoded from its path. A file no longer than kExifProbeSize is not probed,
// which leaves Orientation_ as it was.
void ScanScreen::mediaEventSELECT(MediaHandle* media) {
  if (!media) return;
  const Changes changes(*this);
  // The handle outlives its source, which is dropped below.
  media->setParent(this);
  mediaPromise = media;
  bool ok = true;
  if (media->isAsync()) {
    // Connected before open(), so a completion signalled during the call is not missed. If opening
    // fails both are cut again, and a late signal cannot interfere with the load from the path.
    connect(media, &MediaHandle::readError, this, &ScanScreen::imageLoadFailed);
    connect(media, &MediaHandle::complete, this, &ScanScreen::onFileLoadedCOMPLETE);
    ok = media->open();
    if (!ok) disconnect(media, nullptr, this, nullptr);
  } else {
    ok = media->open();
    if (ok && media->bytesAvailable() > static_cast<qint64>(kExifProbeSize)) {
      const QByteArray head = media->read(static_cast<qint64>(kExifProbeSize));
      // A short read counts as failed and its bytes are not parsed, but the picture is still
      // decoded from its path.
      ok = head.size() == static_cast<qsizetype>(kExifProbeSize);
      if (ok) parse(head);
    }
  }
  const bool started_async = ok && media->isAsync();
  // Decoded straight from the handle (also when opening or reading it failed).
  if (!started_async) newLoader()->loadFile(media->filePath());
  endSourceSubscriptions();
}

void ScanScreen::parse(const QByteArray& head) {
  setOrientation(ParseOrientation(std::as_bytes(std::span(head.constData(), static_cast<size_t>(head.size())))));
}

void ScanScreen::onFileLoadedCOMPLETE() {
  MediaHandle* media = mediaPromise.data();
  if (!media) return;
  disconnect(media, nullptr, this, nullptr);
  // Read before releaseMedia closes the handle; from here on the loader works from these bytes
  // alone.
  QByteArray all = media->readAll();
  if (all.size() > static_cast<qsizetype>(kExifProbeSize)) parse(all.left(static_cast<qsizetype>(kExifProbeSize)));
  releaseMedia();
  newLoader()->loadBytes(std::move(all));
}

// Only one loader is tracked: startAcquisition has let go of the earlier one before a new picture
// can lead here.
ImageLoader* ScanScreen::newLoader() {
  auto* l = new ImageLoader(kind_, this, cornersWanted() ? kCornersDecodeCover : 1);
  loader = l;
  connect(l, &ImageLoader::complete, this, &ScanScreen::loaderCompleted);
  return l;
}

// The common end of the failure paths. The acquire pop-up is left as it is, so one still open can
// be used for another try.
void ScanScreen::acquisitionFailed(const char* status) {
  const Changes changes(*this);
  setStatus(QString::fromLatin1(status), acquisition_status::kFailureColor);
  setBusy(false);
  acquiring_ = false;
}

void ScanScreen::imageLoadFailed() {
  releaseMedia();
  acquisitionFailed(acquisition_status::kLoadFailed);
}

void ScanScreen::browseCanceled() {
  endSourceSubscriptions();
  acquisitionFailed(acquisition_status::kCanceled);
}

void ScanScreen::cameraError() {
  endSourceSubscriptions();
  acquisitionFailed(acquisition_status::kSourceError);
}

void ScanScreen::loaderCompleted(const std::shared_ptr<EditorPicture>& picture) {
  {
    const Changes changes(*this);
    if (loader) {
      // The loader is emitting this very signal, so it is cut off now and deleted later.
      disconnect(loader, nullptr, this, nullptr);
      loader->deleteLater();
      loader = nullptr;
    }
    releaseMedia();
    if (!picture || !picture->ok() || picture->bitmap.empty()) {
      // Nothing is placed: the canvas stays empty. The photo screen forgets the orientation of
      // the failed picture too, so a later small (unprobed) picture is not turned by it.
      if (kind_ == EditorKind::Photo) setOrientation(0);
      acquisitionFailed(acquisition_status::kLoadFailed);
      return;
    }
    if (cornersWanted()) {
      // The acquisition is over, but the screen stays busy because enterCorners starts a detection
      // at once.
      acquiring_ = false;
      enterCorners(picture);
      return;
    }
    // Only photos are turned here; a paper picture that skips the corners step is placed as it was
    // decoded.
    placePicture(*picture, kind_ == EditorKind::Photo ? Orientation_ : 0);
  }
  // Emitted after the block, so its guard no longer holds back the news of the page; the failure
  // and corners paths return before it.
  Q_EMIT pagePlaced();
}

void ScanScreen::placePicture(EditorPicture& picture, int orientation) {
  setBusy(false);
  acquiring_ = false;
  // The decoded picture is given over, and released at once unless it became the page.
  editor_->loaderCompleted(std::move(picture.bitmap), orientation, picture.original_width, picture.original_height);
  if (kind_ == EditorKind::Photo) setOrientation(0);
  picture.bitmap = Bitmap();
  setPopup(pop_open_photo_, false);
  // The session is told once the editor has the bitmap, and its status is read after that. A photo
  // then starts with the filters and a paper page with the crop. The subclass's placed() runs
  // before the redraw, so what it sets is announced with the new canvas.
  session_->Placed();
  setPopup(kind_ == EditorKind::Photo ? pop_hdr_ : pop_crop_, true);
  takeSessionStatus();
  placed();
  refreshCanvas();
}

// ---- corners ----

bool ScanScreen::cornersWanted() const { return kind_ != EditorKind::Photo && (!app_ || app_->detectPageEdges()); }

void ScanScreen::setCornersBusy(bool busy) {
  if (busy == corners_busy_) return;
  corners_busy_ = busy;
  touch(kCorners);
}

void ScanScreen::enterCorners(std::shared_ptr<EditorPicture> picture) {
  // The size is kept apart from the picture: cornersConfirm gives the picture away while
  // cornersPoints still needs the size to place the handles.
  corners_width_ = picture->bitmap.width();
  corners_height_ = picture->bitmap.height();
  corners_picture_ = std::move(picture);
  // The corners enclose the whole picture until the detection answers.
  corners_quad_ = detect::WholePicture(corners_width_, corners_height_);
  // The picture is shown upright as the camera held it (its Exif orientation); the turn
  // stays the user's to change. The orientation is used up with it, so a later picture
  // that is not probed is not turned by it.
  corners_turns_ = PhotoQuarterTurns(Orientation_);
  setOrientation(0);
  corners_found_ = false;
  corners_confidence_ = 0;
  corners_preview_ = corners_shown_ = QImage();
  setPopup(pop_open_photo_, false);
  setPopup(pop_corners_, true);
  touch(kCorners);
  startDetection(true);
}

bool ScanScreen::leaveCorners() {
  // Both are tested because during flattening the picture is already with the worker and only the
  // pop-up shows that the step is open. The result tells BackBtn whether there was a step to
  // leave.
  if (!pop_corners_ && !corners_picture_) return false;
  ++corners_generation_;  // whatever a worker still answers is dropped
  // A picture of many megabytes takes milliseconds to give back: a worker does it.
  if (corners_picture_) QThreadPool::globalInstance()->start([picture = std::exchange(corners_picture_, nullptr)] {});
  corners_preview_ = corners_shown_ = QImage();
  setCornersBusy(false);
  setPopup(pop_corners_, false);
  touch(kCorners);
  return true;
}

void ScanScreen::startDetection(bool with_preview) {
  // Raised before the run starts, so the answer of an earlier run no longer matches.
  const int generation = ++corners_generation_;
  setCornersBusy(true);
  setBusy(true);
  setStatus(QString::fromLatin1(corners_status::kFinding), corners_status::kFindingColor);
  // The worker shares ownership of the picture and has its own copy of the detector, so it can
  // finish even if the step is left meanwhile. The continuation is bound to this screen: it runs
  // on the screen's thread, and not at all once the screen is gone.
  QtConcurrent::run([picture = corners_picture_, with_preview, detector = detector_] {
    Detected out;
    if (with_preview) out.preview = CornersPreview(picture->bitmap);
    out.detection = detector(picture->bitmap);
    return out;
  }).then(this, [this, generation](Detected out) {
    cornersDetected(generation, out.detection, std::move(out.preview));
  });
}

void ScanScreen::cornersDetected(int generation, detect::PageDetection detection, QImage preview) {
  // If run 4 is under way when the user leaves the step, the counter goes to 5 and the answer
  // carrying 4 is dropped, so it cannot alter a later picture's corners.
  if (generation != corners_generation_ || !pop_corners_) return;
  const Changes changes(*this);
  // A repeated detection brings no preview, and the one already shown stays.
  if (!preview.isNull()) {
    corners_preview_ = std::move(preview);
    showTurnedPreview();
  }
  // Only a quad the handles can work on is taken; anything else counts as nothing found.
  if (detection.found && (!detect::IsConvex(detection.quad) || !detect::IsClockwise(detection.quad))) {
    detection.found = false;
    detection.confidence = 0;
  }
  // Corners the user has moved are replaced too: a repeated detection that finds nothing goes back
  // to the whole picture.
  corners_quad_ = detection.found ? detection.quad : detect::WholePicture(corners_width_, corners_height_);
  corners_found_ = detection.found;
  corners_confidence_ = detection.confidence;
  setCornersBusy(false);
  setBusy(false);
  setStatus(QString::fromLatin1(detection.found ? corners_status::kFound : corners_status::kNotFound),
            corners_status::kColor);
  touch(kCorners);
}

void ScanScreen::showTurnedPreview() {
  // Turned from the unturned preview each time, so turns do not add up in the image: three turns
  // are one rotation by 270 degrees.
  corners_shown_ =
      corners_turns_ == 0 ? corners_preview_ : corners_preview_.transformed(QTransform().rotate(90.0 * corners_turns_));
}

QVariantList ScanScreen::cornersPoints() const {
  QVariantList out;
  if (!pop_corners_ || corners_width_ <= 0 || corners_height_ <= 0) return out;
  // The quad stays in pixels of the unturned picture. Its corners are reordered to match the turn,
  // and each is then converted to a position in the picture as shown.
  for (const detect::Point& p : detect::TurnCorners(corners_quad_, corners_turns_))
    out.append(ToShown(p, corners_width_, corners_height_, corners_turns_));
  return out;
}

void ScanScreen::moveCorner(int index, double nx, double ny) {
  // Values that are not finite are refused here because the clamp below would let a NaN through.
  if (!cornersReady() || index < 0 || index > 3 || !std::isfinite(nx) || !std::isfinite(ny)) return;
  const Changes changes(*this);
  // A corner may lie outside the picture by up to a quarter of its side, so 1.4 becomes 1.25.
  nx = std::clamp(nx, -0.25, 1.25);
  ny = std::clamp(ny, -0.25, 1.25);
  // The shown corner `index` is this corner of the unturned page.
  const auto corner = static_cast<size_t>(detect::NormalizeTurns(index - corners_turns_));
  // Shown corner 0 under one turn is stored corner 3, as 0 - 1 wraps round. The move is tried on a
  // copy, so a refused one leaves the quad as it was.
  detect::Quad moved = corners_quad_;
  moved[corner] = FromShown(nx, ny, corners_width_, corners_height_, corners_turns_);
  if (detect::IsConvex(moved) && detect::IsClockwise(moved)) corners_quad_ = moved;
  // Announced when refused too: a dragged handle goes back to its corner.
  touch(kCorners);
}

void ScanScreen::cornersWholePicture() {
  if (!cornersReady()) return;
  corners_quad_ = detect::WholePicture(corners_width_, corners_height_);
  touch(kCorners);
}

void ScanScreen::cornersDetectAgain() {
  if (!cornersReady()) return;
  const Changes changes(*this);
  // No new preview is needed, since the picture has not changed.
  startDetection(false);
}

void ScanScreen::cornersRotateLeft() { turnCorners(-1); }

void ScanScreen::cornersRotateRight() { turnCorners(1); }

void ScanScreen::turnCorners(int by) {
  if (!cornersReady()) return;
  // Only the turn count changes and the quad stays untouched. A left turn from 0 gives 3.
  corners_turns_ = detect::NormalizeTurns(corners_turns_ + by);
  showTurnedPreview();
  touch(kCorners);
}

void ScanScreen::cornersConfirm() {
  if (!cornersReady()) return;
  const Changes changes(*this);
  // Leaving the step while the worker flattens raises the counter again, and the finished page is
  // then dropped instead of placed.
  const int generation = ++corners_generation_;
  setCornersBusy(true);
  setBusy(true);
  setStatus(QString::fromLatin1(acquisition_status::kImageProcessing), corners_status::kColor);
  // The worker takes the decoded picture over; it is released as soon as it is flattened.
  QtConcurrent::run([picture = std::exchange(corners_picture_, nullptr), quad = corners_quad_, turns = corners_turns_] {
    return std::make_shared<EditorPicture>(FlattenForPlacing(std::move(*picture), quad, turns));
  }).then(this, [this, generation](std::shared_ptr<EditorPicture> flattened) {
    cornersFlattened(generation, std::move(flattened));
  });
}

void ScanScreen::cornersFlattened(int generation, std::shared_ptr<EditorPicture> flattened) {
  if (generation != corners_generation_ || !pop_corners_) return;
  {
    const Changes changes(*this);
    // The step is closed before the page is placed, so the corners pop-up goes as the crop one
    // opens. It also clears corners_busy_ when flattening gave nothing.
    leaveCorners();
    if (!flattened || flattened->bitmap.empty()) {
      acquisitionFailed(acquisition_status::kLoadFailed);
      return;
    }
    // Orientation 0, because the turns were already given to FlattenForPlacing; passing one here
    // would turn the page twice.
    placePicture(*flattened, 0);
  }
  Q_EMIT pagePlaced();
}

// ---- crop ----

void ScanScreen::cropSliderReleased(double v) {
  editPage([v](EditSession& s) { s.CropSliderReleased(v); });
}

void ScanScreen::cropEdgeChosen(int edge) {
  editPage([edge](EditSession& s) { s.CropEdgeChosen(edge); });
}

void ScanScreen::SetCropFun() {
  const Changes changes(*this);
  if (!finishStep(EditStep::Crop, &EditSession::CropDone, pop_crop_, &pop_hdr_)) return;
  // Starts the timer only if ending the crop left a filter run scheduled in the session.
  scheduleMagicRun();
  refreshCanvas();
}

// ---- magic filters ----

void ScanScreen::magicChosen(int index) {
  changeMagic([index](EditSession& s) { s.MagicChosen(index); });
}

void ScanScreen::magicSliderReleased(double v) {
  changeMagic([v](EditSession& s) { s.MagicSliderReleased(v); });
}

void ScanScreen::changeMagic(const std::function<void(EditSession&)>& change) {
  // Unlike editPage this does not redraw: the canvas keeps its old picture until HDRWorking has
  // run the filter.
  const Changes changes(*this);
  if (!needPage()) return;
  change(*session_);
  touch(kPage);  // the filter, its strength, and the controls waiting for the run
  scheduleMagicRun();
  takeSessionStatus();
}

void ScanScreen::scheduleMagicRun() {
  // A running timer is not started again, so a stream of changes cannot put the run off: changes
  // at 0, 30 and 60 ms share one run at about 100 ms.
  if (!session_->magic_scheduled() || magic_timer_.isActive()) return;
  setBusy(true);
  magic_timer_.start();
}

void ScanScreen::HDRWorking() {
  if (!session_ || !session_->magic_scheduled() || !hasPage()) return;
  const Changes changes(*this);
  session_->RunScheduledMagic();
  setBusy(false);
  takeSessionStatus();
  refreshCanvas();
}

void ScanScreen::cmd_HDROK() {
  const Changes changes(*this);
  if (hasPage() && session_->magic_scheduled()) return;  // the run is still due
  if (finishStep(EditStep::MagicFilters, &EditSession::HDROK, pop_hdr_, &pop_size_)) refreshCanvas();
}

// ---- scale ----

void ScanScreen::sizeSlidersReleased(double width_percent, double height_percent) {
  editPage([=](EditSession& s) { s.ScaleReleased(width_percent, height_percent); });
}

void ScanScreen::sizeDone() {
  const Changes changes(*this);
  finishStep(EditStep::Scale, &EditSession::ScaleDone, pop_size_, nullptr);
}

// ---- colour effects ----

void ScanScreen::ColorOpenPop() {
  const Changes changes(*this);
  // No step is checked, so the effects can be opened whenever a page is there; a second call
  // closes them.
  if (needPage()) setPopup(pop_color_, !pop_color_);
}

void ScanScreen::colorEffectChosen(int index) {
  editPage([index](EditSession& s) { s.ColorChosen(index); });
}

void ScanScreen::colorSlidersReleased(double v, double c) {
  editPage([v, c](EditSession& s) { s.ColorSlidersReleased(v, c); });
}

void ScanScreen::colorClose() { setPopup(pop_color_, false); }

// ---- leaving ----

void ScanScreen::saveToWorkingPhoto(const QString& file_type) {
  if (!hasPage()) return;
  // Read now because the page is released below. A photo is saved with its own size, a paper page
  // with the scan size.
  const int width = kind_ == EditorKind::Photo ? static_cast<int>(editor_->Editdisplay.width) : editor_->scan_width;
  const int height = kind_ == EditorKind::Photo ? static_cast<int>(editor_->Editdisplay.height) : editor_->scan_height;
  {
    const Changes changes(*this);
    setBusy(true);
    setStatusText(QString::fromLatin1(acquisition_status::kImageProcessing));
    WorkingFileResult written;
    {
      // The render lives only in this block, so its memory is free again before the canvas is
      // redrawn.
      const Bitmap render = renderAndReleasePage();
      written = WriteWorkingPhoto(storage(), render);
    }
    for (bool* popup : {&pop_crop_, &pop_hdr_, &pop_size_, &pop_color_, &pop_open_photo_}) setPopup(*popup, false);
    setBusy(false);
    refreshCanvas();
    if (!written.ok) {
      // The page is gone already; the user can load the picture again.
      setStatus(Q(written.message), acquisition_status::kFailureColor);
      return;
    }
  }
  // Reached only when the file has been written, and after the guard has ended, so the save screen
  // does not open over changes still held back.
  pushSaveScreen(width, height, file_type, 0);
}

void ScanScreen::pushSaveScreen(int scan_width, int scan_height, const QString& file_type, int page_num) {
  // Starts from this screen's own data, so entries it was pushed with travel on; the four set here
  // replace entries of the same name.
  QVariantMap record = data_;
  record.insert(QStringLiteral("scan_width"), scan_width);
  record.insert(QStringLiteral("scan_height"), scan_height);
  record.insert(QStringLiteral("File_Type"), file_type);
  record.insert(QStringLiteral("PageNum"), page_num);
  if (app_) app_->pushScreen(QStringLiteral("SaveToDatabase"), record);
}

void ScanScreen::BackBtn() {
  {
    const Changes changes(*this);
    // Leaving the step drops the worker's answer that would have ended the busy state, so it is
    // ended here.
    if (leaveCorners()) setBusy(false);
  }
  Reset_Editdisplay();
  if (app_) app_->popScreen();
}

}  // namespace quarvel::app
