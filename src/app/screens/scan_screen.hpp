#pragma once
// What the three scan screens share: the page editor with its step flow (EditSession), the
// picture acquisition from gallery or camera, the status line and busy indicator of the
// action bar, the pop-ups of the editing steps and the canvas shown at its display scale.
// PaperOnePageScan, PaperMultiPageScan and PhotoOnePageScan add their own buttons and save.
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>

#include "detect/page_detect.hpp"
#include "scanner/edit_session.hpp"
#include "scanner/page_editor.hpp"
#include "screens/screen_controller.hpp"
#include "services/picture_source.hpp"

namespace quarvel::app {

class ScanScreen : public ScreenController {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the base of the scan screens")
  // Each property notifies with the signal of its group: the page (pageChanged), the status
  // line (statusChanged), the pop-ups (popupsChanged), the busy indicator (busyChanged), the
  // layout metrics (layoutChanged) and the acquisition fields (acquisitionChanged).
  Q_PROPERTY(QString screenName READ screenName CONSTANT)
  Q_PROPERTY(QString status_text READ statusText NOTIFY statusChanged)
  Q_PROPERTY(QString status_color READ statusColor NOTIFY statusChanged)
  Q_PROPERTY(bool myBusyIndicator READ busy NOTIFY busyChanged)
  // Pop-ups, shown or hidden.
  Q_PROPERTY(bool PopOpenPhoto READ popOpenPhoto NOTIFY popupsChanged)
  Q_PROPERTY(bool PopCrop READ popCrop NOTIFY popupsChanged)
  Q_PROPERTY(bool PopHDR READ popHDR NOTIFY popupsChanged)
  Q_PROPERTY(bool PopSizePhoto READ popSizePhoto NOTIFY popupsChanged)
  Q_PROPERTY(bool PopColor READ popColor NOTIFY popupsChanged)
  // The Corners step of the paper screens (with "Detect page edges" on): between the decoded
  // picture and the placed page, the user sets the page's four corners on a preview. Its
  // panel shows while PopCorners holds; the rest notifies with cornersChanged.
  Q_PROPERTY(bool PopCorners READ popCorners NOTIFY popupsChanged)
  // Detection or flattening is running: the handles and buttons wait.
  Q_PROPERTY(bool cornersBusy READ cornersBusy NOTIFY cornersChanged)
  Q_PROPERTY(bool cornersFound READ cornersFound NOTIFY cornersChanged)
  Q_PROPERTY(double cornersConfidence READ cornersConfidence NOTIFY cornersChanged)
  // Quarter turns clockwise chosen so far (0..3).
  Q_PROPERTY(int cornersTurns READ cornersTurns NOTIFY cornersChanged)
  // The whole decoded picture, small (long side at most kCornersPreviewSide), turned by
  // cornersTurns.
  Q_PROPERTY(QImage cornersPicture READ cornersPicture NOTIFY cornersChanged)
  // Four QPointF, clockwise from the turned page's top-left, normalised to the shown preview:
  // (0, 0) its top-left, (1, 1) its bottom-right (a corner out of frame lies outside).
  Q_PROPERTY(QVariantList cornersPoints READ cornersPoints NOTIFY cornersChanged)
  // The page: whether there is one and can be saved; the canvas with its logical size, display
  // scale and placeholder, and a counter that moves whenever its picture changed.
  Q_PROPERTY(bool hasPage READ hasPage NOTIFY pageChanged)
  Q_PROPERTY(bool cmd_Save_enabled READ saveEnabled NOTIFY pageChanged)
  Q_PROPERTY(double canvasWidth READ canvasWidth NOTIFY pageChanged)
  Q_PROPERTY(double canvasHeight READ canvasHeight NOTIFY pageChanged)
  Q_PROPERTY(double displayScale READ displayScale NOTIFY pageChanged)
  Q_PROPERTY(int canvasRevision READ canvasRevision NOTIFY pageChanged)
  // The canvas as last rendered, at its display scale with the colour effect.
  Q_PROPERTY(QImage displayPicture READ displayImage NOTIFY pageChanged)
  Q_PROPERTY(bool a4_text READ hasPlaceholder NOTIFY pageChanged)
  Q_PROPERTY(double a4FontSize READ placeholderFontSize NOTIFY pageChanged)
  // The editing steps' settings, part of the page. Crop.
  Q_PROPERTY(int PopCrop_List READ cropEdge NOTIFY pageChanged)
  Q_PROPERTY(double PopCrop_Slider READ cropSlider NOTIFY pageChanged)
  // Magic filters.
  Q_PROPERTY(int PopHDR_List READ magicIndex NOTIFY pageChanged)
  Q_PROPERTY(double PopHDR_Slider READ magicSlider NOTIFY pageChanged)
  Q_PROPERTY(bool hdrControlsEnabled READ hdrControlsEnabled NOTIFY pageChanged)
  // Scale.
  Q_PROPERTY(double sizeSliderMin READ sizeMin NOTIFY pageChanged)
  Q_PROPERTY(double SizePhotoWSliderMax READ sizeWMax NOTIFY pageChanged)
  Q_PROPERTY(double SizePhotoWSlider READ sizeW NOTIFY pageChanged)
  Q_PROPERTY(double SizePhotoHSliderMax READ sizeHMax NOTIFY pageChanged)
  Q_PROPERTY(double SizePhotoHSlider READ sizeH NOTIFY pageChanged)
  // Colour effects.
  Q_PROPERTY(int List_EffectsColorMatrixFilter READ colorIndex NOTIFY pageChanged)
  Q_PROPERTY(double colorValueMin READ colorValueMin NOTIFY pageChanged)
  Q_PROPERTY(double colorValueMax READ colorValueMax NOTIFY pageChanged)
  Q_PROPERTY(double colorValueStep READ colorValueStep NOTIFY pageChanged)
  Q_PROPERTY(double ColorMatrixFilter_value READ colorValue NOTIFY pageChanged)
  Q_PROPERTY(double ColorMatrixFilter_contrast READ colorContrast NOTIFY pageChanged)
  // Layout metrics.
  Q_PROPERTY(int paddingSize READ paddingSize NOTIFY layoutChanged)
  Q_PROPERTY(int AppHeight READ appHeight NOTIFY layoutChanged)
  Q_PROPERTY(int AppWidth READ appWidth NOTIFY layoutChanged)
  Q_PROPERTY(int SpinnerMaxSize READ spinnerMaxSize NOTIFY layoutChanged)
  Q_PROPERTY(double canvasAreaWidth READ canvasAreaWidth NOTIFY layoutChanged)
  Q_PROPERTY(double canvasAreaHeight READ canvasAreaHeight NOTIFY layoutChanged)
  // Acquisition fields.
  Q_PROPERTY(int Orientation READ orientation NOTIFY acquisitionChanged)
  Q_PROPERTY(quarvel::app::picture_method::PictureMethod CamMethod READ camMethod NOTIFY acquisitionChanged)

 public:
  // `start_status` is the status line of a new screen.
  ScanScreen(EditorKind kind, QString screen_name, QString start_status, QObject* parent = nullptr);
  ~ScanScreen() override;

  // The picture sources this screen asks (default: PictureSources::Current()).
  void setPictureSources(std::shared_ptr<PictureSources> sources) { sources_ = std::move(sources); }
  // What finds the page in the Corners step, on a worker thread (default: detect::DetectPage);
  // tests replace it to hold a detection back.
  using PageDetector = std::function<detect::PageDetection(ConstBitmapView)>;
  void setPageDetector(PageDetector detector) { detector_ = std::move(detector); }

  QString screenName() const { return screen_name_; }
  QString statusText() const { return status_text_; }
  QString statusColor() const;
  unsigned statusColorValue() const { return status_color_; }
  bool busy() const { return busy_; }
  bool saveEnabled() const { return save_enabled_; }
  bool hasPage() const { return editor_ && editor_->has_page(); }
  bool popOpenPhoto() const { return pop_open_photo_; }
  bool popCrop() const { return pop_crop_; }
  bool popHDR() const { return pop_hdr_; }
  bool popSizePhoto() const { return pop_size_; }
  bool popColor() const { return pop_color_; }
  bool popCorners() const { return pop_corners_; }
  bool cornersBusy() const { return corners_busy_; }
  bool cornersFound() const { return corners_found_; }
  double cornersConfidence() const { return corners_confidence_; }
  int cornersTurns() const { return corners_turns_; }
  QImage cornersPicture() const { return corners_shown_; }
  QVariantList cornersPoints() const;
  // The corners in the decoded picture's pixels, clockwise from the unturned page's top-left.
  const detect::Quad& cornersQuad() const { return corners_quad_; }
  // The decoded picture of the Corners step (null outside the step and once flattening began).
  const EditorPicture* cornersSource() const { return corners_picture_.get(); }
  double canvasWidth() const { return editor_ ? editor_->Editdisplay.width : 0; }
  double canvasHeight() const { return editor_ ? editor_->Editdisplay.height : 0; }
  double displayScale() const { return editor_ ? editor_->Editdisplay.display_scale : 1; }
  int canvasRevision() const { return revision_; }
  bool hasPlaceholder() const { return editor_ && editor_->a4_text.has_value(); }
  double placeholderFontSize() const { return hasPlaceholder() ? editor_->a4_text->font_size : 0; }
  int cropEdge() const { return session_ ? session_->crop_edge() : 0; }
  double cropSlider() const { return session_ ? session_->crop_slider() : 0; }
  int magicIndex() const { return session_ ? session_->magic_index() : 1; }
  double magicSlider() const { return session_ ? session_->magic_slider() : 90; }
  bool hdrControlsEnabled() const { return session_ && session_->magic_controls_enabled(); }
  double sizeMin() const { return session_ ? session_->scale_sliders().minimum : 10; }
  double sizeWMax() const { return session_ ? session_->scale_sliders().width_max : 100; }
  double sizeW() const { return session_ ? session_->scale_sliders().width_value : 100; }
  double sizeHMax() const { return session_ ? session_->scale_sliders().height_max : 100; }
  double sizeH() const { return session_ ? session_->scale_sliders().height_value : 100; }
  int colorIndex() const { return session_ ? session_->color_index() : -1; }
  double colorValueMin() const { return session_ ? session_->color_value().minimum : 0; }
  double colorValueMax() const { return session_ ? session_->color_value().maximum : 100; }
  double colorValueStep() const { return session_ ? session_->color_value().step : 1; }
  double colorValue() const { return session_ ? session_->color_value().value : 0; }
  double colorContrast() const { return session_ ? session_->color_contrast().value : 0; }
  int paddingSize() const { return editor_ ? editor_->layout().paddingSize : 0; }
  int appHeight() const { return editor_ ? editor_->layout().AppHeight : 0; }
  int appWidth() const { return editor_ ? editor_->layout().AppWidth : 0; }
  int spinnerMaxSize() const { return editor_ ? editor_->layout().SpinnerMaxSize : 0; }
  double canvasAreaWidth() const { return editor_ ? editor_->layout().canvas_area_width : 0; }
  double canvasAreaHeight() const { return editor_ ? editor_->layout().canvas_area_height : 0; }
  int orientation() const { return Orientation_; }
  PictureMethod camMethod() const { return CamMethod_; }

  PageEditor* editor() { return editor_.get(); }
  EditSession* session() { return session_.get(); }
  // The canvas as shown: its display scale, the colour effect applied, opaque.
  const QImage& displayImage() const { return display_; }
  // The picture source of the acquisition in flight (none between acquisitions).
  PictureSource* pictureSource() const { return source_.data(); }
  // True while a picture is being read or decoded.
  bool acquiring() const { return acquiring_; }

  void creationComplete() override { initApp(); }
  virtual void initApp();

  // Acquisition.
  Q_INVOKABLE virtual void FileOpenPop();
  Q_INVOKABLE void ClosePopOpenPhoto();
  Q_INVOKABLE void SelectPhoto();
  Q_INVOKABLE void CameraUIStillImage();
  // The answers of the screen's FileDialog and camera page (an empty url/path: cancelled).
  Q_INVOKABLE void galleryAnswered(const QUrl& file);
  Q_INVOKABLE void cameraAnswered(const QString& path);
  Q_INVOKABLE void cameraFailed();

  // Crop (paper screens).
  Q_INVOKABLE void cropSliderReleased(double v);
  Q_INVOKABLE void cropEdgeChosen(int edge);
  Q_INVOKABLE void SetCropFun();
  // Magic filters (paper screens).
  Q_INVOKABLE void magicChosen(int index);
  Q_INVOKABLE void magicSliderReleased(double v);
  Q_INVOKABLE void cmd_HDROK();
  // Scale (paper screens).
  Q_INVOKABLE void sizeSlidersReleased(double width_percent, double height_percent);
  Q_INVOKABLE void sizeDone();
  // Colour effects.
  Q_INVOKABLE void ColorOpenPop();
  Q_INVOKABLE void colorEffectChosen(int index);
  Q_INVOKABLE void colorSlidersReleased(double v, double c);
  Q_INVOKABLE void colorClose();

  // The Corners step. Each acts only while the step is shown and not busy.
  // A handle dragged to (nx, ny) of the shown preview: clamped to -0.25..1.25; refused (the
  // corner stays) when the quad would no longer be convex.
  Q_INVOKABLE void moveCorner(int index, double nx, double ny);
  Q_INVOKABLE void cornersWholePicture();
  Q_INVOKABLE void cornersDetectAgain();
  Q_INVOKABLE void cornersRotateLeft();
  Q_INVOKABLE void cornersRotateRight();
  // Flattens the page inside the corners off the UI thread, then places it as a decoded
  // picture is placed.
  Q_INVOKABLE void cornersConfirm();

  Q_INVOKABLE virtual void SaveCamera() {}
  Q_INVOKABLE virtual void BackBtn();
  Q_INVOKABLE virtual void Reset_Editdisplay();

  // The run the 100 ms timer starts (HDRWorking); public for the benchmark.
  void HDRWorking();
  bool magicTimerActive() const { return magic_timer_.isActive(); }

 Q_SIGNALS:
  // The groups of properties.
  void pageChanged();
  void statusChanged();
  void popupsChanged();
  void busyChanged();
  void layoutChanged();
  void acquisitionChanged();
  void cornersChanged();
  // The screen opens its FileDialog / camera capture page; the answer comes back through
  // galleryAnswered / cameraAnswered / cameraFailed.
  void galleryBrowseRequested();
  void cameraCaptureRequested();
  // The page was placed on the canvas (after loaderCompleted).
  void pagePlaced();

 protected:
  // The groups, as bits of what a handler touched.
  enum Group : unsigned {
    kPage = 1u << 0,
    kStatus = 1u << 1,
    kPopups = 1u << 2,
    kBusy = 1u << 3,
    kLayout = 1u << 4,
    kAcquisition = 1u << 5,
    kCorners = 1u << 6,
  };
  // Held by a handler while it changes the screen: touch() only marks groups then, and when
  // the outermost Changes ends, each marked group's signal is emitted once. Without one,
  // touch() emits at once.
  class Changes {
   public:
    explicit Changes(ScanScreen& screen) : screen_(screen) { ++screen_.changes_depth_; }
    ~Changes() {
      if (--screen_.changes_depth_ == 0) screen_.publish();
    }
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;

   private:
    ScanScreen& screen_;
  };
  void touch(unsigned groups);
  void setBusy(bool busy);
  void setPopup(bool& popup, bool shown);
  void setSaveEnabled(bool enabled);
  void setOrientation(int orientation);

  // The steps of an acquisition.
  void startAcquisition(PictureMethod method);
  void mediaEventSELECT(MediaHandle* media);
  void onFileLoadedCOMPLETE();
  void parse(const QByteArray& head);
  void imageLoadFailed();
  void browseCanceled();
  void cameraError();
  // The acquisition ends without a page: the status says why.
  void acquisitionFailed(const char* status);
  void loaderCompleted(const std::shared_ptr<EditorPicture>& picture);
  // Puts a decoded (or flattened) picture on the canvas and opens the first step; the caller
  // holds a Changes and emits pagePlaced once it has ended.
  void placePicture(EditorPicture& picture, int orientation);
  // Whether a decoded picture goes through the Corners step first.
  bool cornersWanted() const;
  // The Corners step: entered with a decoded picture, left (its picture dropped, answers of
  // its workers ignored from then on).
  void enterCorners(std::shared_ptr<EditorPicture> picture);
  bool leaveCorners();  // false when the step was not on
  void startDetection(bool with_preview);
  void cornersDetected(int generation, detect::PageDetection detection, QImage preview);
  void cornersFlattened(int generation, std::shared_ptr<EditorPicture> flattened);
  bool cornersReady() const { return pop_corners_ && !corners_busy_ && corners_picture_; }
  void setCornersBusy(bool busy);
  void turnCorners(int by);
  void showTurnedPreview();
  void endSourceSubscriptions();
  void releaseMedia();
  // A decoder for the acquisition, reporting to loaderCompleted.
  ImageLoader* newLoader();
  // What the screen does once a picture is on the canvas (enable save, count pages...).
  virtual void placed() { setSaveEnabled(true); }

  void setStatus(const QString& text, unsigned color);
  void setStatusText(const QString& text);  // in the line's current colour
  void takeSessionStatus();
  void refreshCanvas();
  // Step controls act only while a page is there; otherwise the status says so.
  bool needPage();
  // A step's setting changed: with a page, the session takes it and the canvas shows it.
  void editPage(const std::function<void(EditSession&)>& change);
  // A step's done button, on a page in that step only: the session moves on, the step's
  // pop-up closes (and the next step's opens), the status names the new step.
  bool finishStep(EditStep step, void (EditSession::*done)(), bool& closes, bool* opens);
  // The magic filter or its strength changed: the run waits for the 100 ms timer, behind the
  // busy indicator.
  void changeMagic(const std::function<void(EditSession&)>& change);
  void scheduleMagicRun();
  // The render of the canvas at scale 1, with the page released afterwards.
  Bitmap renderAndReleasePage();
  // SaveCamera of the single-page screens: the canvas into "Photo.jpg", then the save screen
  // with the ScanResult.
  void saveToWorkingPhoto(const QString& file_type);
  void pushSaveScreen(int scan_width, int scan_height, const QString& file_type, int page_num);

  Storage storage() const;

  EditorKind kind_;
  QString screen_name_, start_status_;
  std::unique_ptr<PageEditor> editor_;
  std::unique_ptr<EditSession> session_;
  std::shared_ptr<PictureSources> sources_;
  QPointer<PictureSource> source_, dropped_source_;
  QPointer<MediaHandle> mediaPromise;
  QPointer<ImageLoader> loader;
  QImage display_;
  QTimer magic_timer_;
  QString status_text_;
  unsigned status_color_ = status::kStepColor;
  int revision_ = 0;
  PictureMethod CamMethod_ = PictureMethod::None;
  int Orientation_ = 0;
  bool busy_ = false;
  bool save_enabled_ = false;
  bool acquiring_ = false;
  bool pop_open_photo_ = false, pop_crop_ = false, pop_hdr_ = false, pop_size_ = false, pop_color_ = false;
  // The Corners step: the decoded picture, the corners in its pixels, the preview unturned and
  // as shown, and a generation that every entry, detection and flattening moves on, so that
  // a worker's late answer is recognised and dropped.
  PageDetector detector_ = [](ConstBitmapView picture) { return detect::DetectPage(picture); };
  std::shared_ptr<EditorPicture> corners_picture_;
  detect::Quad corners_quad_{};
  QImage corners_preview_, corners_shown_;
  int corners_width_ = 0, corners_height_ = 0;  // the decoded picture's size
  int corners_turns_ = 0;
  int corners_generation_ = 0;
  double corners_confidence_ = 0;
  bool corners_found_ = false;
  bool corners_busy_ = false;
  bool pop_corners_ = false;

 private:
  void publish();

  unsigned touched_ = 0;
  int changes_depth_ = 0;
};

// Acquisition status texts and their colour.
namespace acquisition_status {
inline constexpr const char* kLoading = " Loading...";
inline constexpr const char* kBrowsingUnsupported = "images Browsing Unsupported.";
inline constexpr const char* kCameraUnsupported = "Camera interface is not supported.";
inline constexpr const char* kCanceled = "Browsing canceled";
inline constexpr const char* kSourceError = "Image load failed 101";
inline constexpr const char* kLoadFailed = "Image load failed";
inline constexpr const char* kImageProcessing = "Image processing...";
inline constexpr unsigned kFailureColor = 0xff6666;
inline constexpr unsigned kLoadingColor = 0x444444;
}  // namespace acquisition_status

// The Corners step's status texts and colours, and the preview's size.
namespace corners_status {
inline constexpr const char* kFinding = "Finding the page...";
inline constexpr const char* kFound = "Page Corners";
inline constexpr const char* kNotFound = "No page found";
inline constexpr unsigned kFindingColor = 0x449944;
inline constexpr unsigned kColor = 0x444444;
}  // namespace corners_status
inline constexpr int kCornersPreviewSide = 1280;
// How much more of the page's size a reduced JPEG decode keeps when the page is flattened
// out of a part of the picture.
inline constexpr double kCornersDecodeCover = 1.5;

}  // namespace quarvel::app
