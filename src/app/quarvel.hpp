#pragma once
// Quarvel, the application object: the screen stack, the global font size, the action bar
// height, the back key, the dialogs and the exit flow, the advert banner and window. The
// QML side (Main.qml) lays these out. The stack is kept here: Main.qml's StackView shows it
// (pushes, pops and clears when told) and reports which screen became current.
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "services/ad_service.hpp"
#include "services/recognition_service.hpp"
#include "services/share_service.hpp"
#include "store/record_store.hpp"
#include "store/storage.hpp"

class QQmlEngine;
class QJSEngine;

namespace quarvel::app {

class ADSHTML;
class ScreenController;

// What the device looks like: density and resolution of its screen, and the stage (the
// window the app fills) in pixels.
struct DeviceMetrics {
  double dpi = 160;
  int screenWidth = 480, screenHeight = 800;
  int stageWidth = 480, stageHeight = 800;
};

struct AppConfig {
  Storage storage;
  DeviceMetrics device;
  QString adAccountId;
  QString webAddress;
};

class Quarvel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
  // The setting "Detect page edges": read from its file when the app starts, stored as soon as
  // it is set. The paper scan screens read it when a picture has been decoded.
  Q_PROPERTY(bool detectPageEdges READ detectPageEdges WRITE setDetectPageEdges NOTIFY detectPageEdgesChanged)
  Q_PROPERTY(int actionBarHeight READ actionBarHeight NOTIFY actionBarHeightChanged)
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)
  Q_PROPERTY(bool screenActive READ screenActive NOTIFY activeScreenChanged)
  Q_PROPERTY(QString activeScreenName READ activeScreenName NOTIFY activeScreenChanged)
  Q_PROPERTY(int stackDepth READ stackDepth NOTIFY stackDepthChanged)
  Q_PROPERTY(double dpi READ dpi CONSTANT)
  Q_PROPERTY(int screenWidth READ screenWidth CONSTANT)
  Q_PROPERTY(int screenHeight READ screenHeight CONSTANT)
  Q_PROPERTY(int stageWidth READ stageWidth CONSTANT)
  Q_PROPERTY(int stageHeight READ stageHeight CONSTANT)
  Q_PROPERTY(double laidOutWidth READ laidOutWidth NOTIFY laidOutChanged)
  Q_PROPERTY(double laidOutHeight READ laidOutHeight NOTIFY laidOutChanged)
  Q_PROPERTY(int paddingSize READ paddingSize CONSTANT)
  Q_PROPERTY(QString densityFolder READ densityFolder CONSTANT)
  Q_PROPERTY(int skinPaddingSize READ skinPaddingSize CONSTANT)
  Q_PROPERTY(QUrl splashSource READ splashSource CONSTANT)
  Q_PROPERTY(QString arial READ arial CONSTANT)
  Q_PROPERTY(QString arialTrue READ arialTrue CONSTANT)
  Q_PROPERTY(QString DISCOTrue READ discoTrue CONSTANT)
  Q_PROPERTY(bool adsAvailable READ adsAvailable CONSTANT)
  Q_PROPERTY(bool bannerFollowsScreens READ bannerFollowsScreens NOTIFY bannerFollowsScreensChanged)
  Q_PROPERTY(quarvel::app::LocalAdService* localAds READ localAds CONSTANT)
  Q_PROPERTY(QObject* adswin READ adswin NOTIFY adswinChanged)
  Q_PROPERTY(QString webAddress READ webAddress CONSTANT)
  // Text recognition and the library search (services/recognition_service.hpp).
  Q_PROPERTY(quarvel::app::RecognitionService* recognition READ recognition NOTIFY recognitionChanged)

 public:
  // The screen types and the QML files that build them.
  static inline const QString kHome = QStringLiteral("QuarvelHomeView");

  explicit Quarvel(AppConfig config, QObject* parent = nullptr);
  ~Quarvel() override;

  // The engine's singleton: the object the launcher made for it (see ProvideForEngine).
  static Quarvel* create(QQmlEngine*, QJSEngine*);
  static void ProvideForEngine(Quarvel* app);

  // Platform services; the app keeps them for its lifetime.
  void setAdService(std::unique_ptr<AdService> service);
  void setShareService(std::unique_ptr<ShareService> service);
  AdService* adService() const { return ads_.get(); }
  ShareService* shareService() const { return share_.get(); }
  // The recognition service; null gives one that recognises nothing in this process.
  void setRecognitionService(std::unique_ptr<RecognitionService> service);
  RecognitionService* recognition() const { return recognition_.get(); }
  // Ending the process; tests replace it.
  void setEndProcess(std::function<void()> fn) { end_process_ = std::move(fn); }
  // The free bytes of the documents area; tests replace it.
  void setFreeSpaceProvider(std::function<std::optional<qint64>()> fn) { free_space_ = std::move(fn); }
  // The embedded faces' family names, set by the launcher once they are loaded.
  void setFontFamilies(QString arial, QString arial_true, QString disco);

  const AppConfig& config() const { return config_; }
  RecordStore store() const { return RecordStore(config_.storage); }
  std::optional<qint64> freeSpaceBytes() const;

  int fontSize() const { return font_size_; }
  void setFontSize(int size);
  bool detectPageEdges() const { return detect_page_edges_; }
  void setDetectPageEdges(bool on);
  int actionBarHeight() const { return action_bar_height_; }
  bool started() const { return started_; }
  bool screenActive() const { return screen_active_; }
  QString activeScreenName() const { return active_name_; }
  int stackDepth() const { return static_cast<int>(stack_.size()); }
  double dpi() const { return config_.device.dpi; }
  int screenWidth() const { return config_.device.screenWidth; }
  int screenHeight() const { return config_.device.screenHeight; }
  int stageWidth() const { return config_.device.stageWidth; }
  int stageHeight() const { return config_.device.stageHeight; }
  double laidOutWidth() const { return laid_out_w_; }
  double laidOutHeight() const { return laid_out_h_; }
  int paddingSize() const { return config_.device.stageHeight / 100; }
  QString densityFolder() const;
  int skinPaddingSize() const;
  QUrl splashSource() const;
  QString arial() const { return arial_; }
  QString arialTrue() const { return arial_true_; }
  QString discoTrue() const { return disco_; }
  bool adsAvailable() const { return ads_ && ads_->isAvailable(); }
  bool bannerFollowsScreens() const { return banner_follows_; }
  LocalAdService* localAds() const { return qobject_cast<LocalAdService*>(ads_.get()); }
  QObject* adswin() const;
  QString webAddress() const { return config_.webAddress; }

  // Start-up sequence; the stage is the window the app fills.
  Q_INVOKABLE void creationCompleteHandler(QQuickWindow* stage);
  Q_INVOKABLE int AppReadFontSize() const;
  Q_INVOKABLE bool AppSetFontSize(int size);
  // The back-key handler; answers true when it took the key (always, for the back key).
  Q_INVOKABLE void myExiting();

  // Screen stack. A pop shows the screen below again as it was, and runs its reactivated().
  Q_INVOKABLE bool screenExists(const QString& type) const;
  Q_INVOKABLE QUrl screenUrl(const QString& type) const;
  Q_INVOKABLE QString screenTypeAt(int index) const;
  Q_INVOKABLE QVariantMap screenDataAt(int index) const;
  // The controller of the screen at that place (null until one was built for it).
  ScreenController* screenAt(int index) const;
  Q_INVOKABLE bool pushScreen(const QString& type, const QVariantMap& data = {});
  Q_INVOKABLE void popScreen();
  Q_INVOKABLE void popToFirstScreen();
  Q_INVOKABLE void clearScreens();
  Q_INVOKABLE void returnHome();
  // A screen's controller has been built: it drives the top screen when that one is of its
  // type and has no controller yet (a push builds its screen at once).
  void screenBuilt(ScreenController* screen);
  // Main.qml reports the stack: a screen became active (a change completed) or none is.
  Q_INVOKABLE void screenActivated(QObject* screen, const QString& name);
  Q_INVOKABLE void screenDeactivated();
  Q_INVOKABLE void stageResized(double width, double height);

  // Dialogs and the exit flow.
  Q_INVOKABLE void MsgBox_Open(const QString& text);
  Q_INVOKABLE void AskToExit_Open();
  Q_INVOKABLE void AskToExit_Close(const QVariant& result);

  // Adverts.
  Q_INVOKABLE void viewChangeCompleteHandler();
  Q_INVOKABLE void ADSHTML_Open();
  Q_INVOKABLE void ADSHTML_Close();

  // Skins.
  Q_INVOKABLE QUrl skinIcon(const QString& icon) const;
  Q_INVOKABLE QUrl assetUrl(const QString& path) const;
  // geticon_dip of the list rows: a picture from the density folder; the folder-management
  // list has its own variant of the rule.
  Q_INVOKABLE QUrl listIcon(const QString& picture, bool folder_management = false) const;
  Q_INVOKABLE QVariantList skinStops(int kind, bool enabled, bool pressed, bool hovered) const;
  Q_INVOKABLE QString skinState(bool enabled, bool pressed, bool hovered) const;
  Q_INVOKABLE QString actionBarState(bool title_content, bool navigation, bool action) const;

  void endProcess();

 Q_SIGNALS:
  void fontSizeChanged();
  void detectPageEdgesChanged();
  void actionBarHeightChanged();
  void startedChanged();
  void activeScreenChanged();
  void stackDepthChanged();
  void laidOutChanged();
  void bannerFollowsScreensChanged();
  void adswinChanged();
  void recognitionChanged();
  // What Main.qml does to its StackView.
  void stackPush(const QUrl& url, const QVariantMap& data);
  void stackPop(int depth);  // pops the screens above the first `depth` ones
  void stackClear();
  void msgBoxRequested(const QString& text);
  void askToExitRequested();
  void adsWindowRequested(QObject* window);
  void processEnding();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QString type;
    QVariantMap data;
    QPointer<ScreenController> screen;
  };
  void popTo(size_t depth);
  void setScreenState(bool active, const QString& name);
  void setupBanner();

  AppConfig config_;
  std::unique_ptr<AdService> ads_;
  std::unique_ptr<ShareService> share_;
  std::unique_ptr<RecognitionService> recognition_;
  std::function<void()> end_process_;
  std::function<std::optional<qint64>()> free_space_;
  QString arial_, arial_true_, disco_;
  std::vector<Entry> stack_;
  QPointer<QQuickWindow> stage_;
  QPointer<QObject> active_screen_;
  QPointer<ADSHTML> adswin_;
  int font_size_ = 0;
  bool detect_page_edges_ = true;
  int action_bar_height_ = 0;
  double laid_out_w_ = 0, laid_out_h_ = 0;
  bool started_ = false;
  bool screen_active_ = false;
  bool banner_follows_ = false;
  QString active_name_;
};

}  // namespace quarvel::app
