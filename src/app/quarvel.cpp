/*
 * Runs the application behind the QML scene: start-up, the stack of screens, the back key, the
 * adverts and the exit. The launcher hands the object in through ProvideForEngine, the engine
 * fetches it with create, and creationCompleteHandler does the start-up once. The stack kept here
 * leads: a change is made in it first and then signalled for QML to follow, and a built screen's
 * controller reports back through screenBuilt. The active screen's name steers both the back key
 * and the banner.
 */
#include "quarvel.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStorageInfo>
#include <QTimer>

#include "device/density.hpp"
#include "device/font_size.hpp"
#include "device/page_edges.hpp"
#include "navigation/adverts.hpp"
#include "navigation/navigation.hpp"
#include "qt_bridge.hpp"
#include "screens/adshtml.hpp"
#include "screens/screen_controller.hpp"
#include "store/leftovers.hpp"

namespace quarvel::app {
namespace {

// Carries the object from ProvideForEngine to the static create, which has no other way to get at
// it. It owns nothing.
Quarvel* g_pending = nullptr;

// Where each screen's QML file lives, by its kind.
constexpr const char* kScreenFolders[] = {"views", "Scanner"};
constexpr const char* kModuleRoot = ":/QuarvelApp/qml/";

}  // namespace

// recognition_ is built from config_.storage, so config_ has to be declared before it in the
// class.
Quarvel::Quarvel(AppConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      ads_(std::make_unique<NoAdService>()),
      share_(std::make_unique<DesktopShareService>()),
      recognition_(std::make_unique<RecognitionService>(
          config_.storage, RecognitionService::Options{RecognitionService::BackgroundQueue(), {}})) {
  end_process_ = [] { QCoreApplication::exit(0); };
  free_space_ = [this]() -> std::optional<qint64> {
    // The documents area may not exist yet; its nearest existing parent holds it then.
    QDir dir(QString::fromStdString(config_.storage.documents_dir.string()));
    // Climbs until something exists: with /data/docs and /data both missing it ends at /. The root
    // is its own parent, which stops the loop there.
    QString path = dir.absolutePath();
    while (!QFileInfo::exists(path) && QFileInfo(path).path() != path) path = QFileInfo(path).path();
    QStorageInfo info(path);
    // An unknown size is told as nullopt, so that it cannot be taken for a full volume.
    if (!info.isValid() || !info.isReady()) return std::nullopt;
    return info.bytesAvailable();
  };
  font_size_ = device::FrameworkDefaultFontSize(config_.device.dpi);
  detect_page_edges_ = device::ReadDetectPageEdges(config_.storage);
  laid_out_w_ = config_.device.stageWidth;
  laid_out_h_ = config_.device.stageHeight;
  // The home entry is there from the start without a push signal; its controller comes in later
  // through screenBuilt.
  stack_.push_back({kHome, {}, {}});
}

Quarvel::~Quarvel() {
  if (g_pending == this) g_pending = nullptr;
  recognition_->stop();
  if (stage_) stage_->removeEventFilter(this);
  // The window was given ads_ and a callback into this object. Left to ~QObject, which deletes the
  // children, it would go only after the members it was given.
  delete adswin_.data();
}

Quarvel* Quarvel::create(QQmlEngine*, QJSEngine*) {
  Q_ASSERT_X(g_pending, "Quarvel", "the launcher provides the application object");
  Quarvel* app = g_pending;
  // Each provided object is handed out once; another create needs another ProvideForEngine first.
  g_pending = nullptr;
  // The engine would otherwise take the object for its own and delete it.
  QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
  return app;
}

void Quarvel::ProvideForEngine(Quarvel* app) { g_pending = app; }

void Quarvel::setAdService(std::unique_ptr<AdService> service) {
  ads_ = service ? std::move(service) : std::make_unique<NoAdService>();
}

void Quarvel::setShareService(std::unique_ptr<ShareService> service) {
  share_ = service ? std::move(service) : std::make_unique<DesktopShareService>();
}

void Quarvel::setRecognitionService(std::unique_ptr<RecognitionService> service) {
  // The old service stops before it is replaced. The new one is not started here: the start-up
  // timer starts whichever service is held when it fires.
  if (recognition_) recognition_->stop();
  recognition_ = service ? std::move(service)
                         : std::make_unique<RecognitionService>(config_.storage, RecognitionService::Options{});
  Q_EMIT recognitionChanged();
}

void Quarvel::setFontFamilies(QString arial, QString arial_true, QString disco) {
  arial_ = std::move(arial);
  arial_true_ = std::move(arial_true);
  disco_ = std::move(disco);
}

std::optional<qint64> Quarvel::freeSpaceBytes() const { return free_space_ ? free_space_() : std::nullopt; }

void Quarvel::setFontSize(int size) {
  if (size == font_size_) return;
  font_size_ = size;
  Q_EMIT fontSizeChanged();
}

void Quarvel::setDetectPageEdges(bool on) {
  if (on == detect_page_edges_) return;
  detect_page_edges_ = on;
  // The setting holds for this run even when it could not be stored.
  device::WriteDetectPageEdges(config_.storage, on);
  Q_EMIT detectPageEdgesChanged();
}

QString Quarvel::densityFolder() const {
  // The longer side counts, so turning the device changes nothing: 1080 x 1920 and 1920 x 1080
  // both give 1920.
  const int res = std::max(config_.device.screenWidth, config_.device.screenHeight);
  return Q(device::DensityRule(config_.device.dpi, res).folder);
}

int Quarvel::skinPaddingSize() const {
  const int res = std::max(config_.device.screenWidth, config_.device.screenHeight);
  return device::DensityRule(config_.device.dpi, res).paddingSize;
}

QUrl Quarvel::splashSource() const {
  return QUrl(QStringLiteral("qrc:/QuarvelApp/assets/splash/") + Q(device::SplashPicture(config_.device.dpi)));
}

QObject* Quarvel::adswin() const { return adswin_.data(); }

// ---- start-up ----

void Quarvel::creationCompleteHandler(QQuickWindow* stage) {
  // A second call changes nothing, not even the stage.
  if (started_) return;
  stage_ = stage;
  // The window's real size has to be in before the font size is chosen from it; without a stage
  // the configured size stands.
  if (stage) stageResized(stage->width(), stage->height());

  // 1. The global font size, from the laid-out stage.
  setFontSize(device::ChooseFontSize(AppReadFontSize(), laid_out_w_, laid_out_h_, config_.device.dpi, font_size_));
  // 2. The action bar: a tenth of the (nominal) stage height.
  action_bar_height_ = static_cast<int>(config_.device.stageHeight / 100.0 * 10);
  Q_EMIT actionBarHeightChanged();
  // 3. The back key, for the whole application.
  if (stage) stage->installEventFilter(this);
  // 4. The catalogue comes back from its backups when the document table is missing.
  store().CheckBackup();
  //    What a killed run of the app or of quarvel-cli left behind is tidied up (temporaries of
  //    processes that no longer run; document files a killed delete left aside).
  TidyLeftovers(config_.storage);
  // 5. Adverts, where there is a service.
  if (adsAvailable()) setupBanner();

  // Announced after the steps above, so that what waits for it finds the font size, the catalogue
  // and the banner dealt with.
  started_ = true;
  Q_EMIT startedChanged();
  // The text recognition starts after the first frame has been asked for, never before it.
  QTimer::singleShot(0, this, [this] { recognition_->start(); });
}

int Quarvel::AppReadFontSize() const { return device::AppReadFontSize(config_.storage); }

// Passes the size on to the storage only; the size in use changes through setFontSize.
bool Quarvel::AppSetFontSize(int size) { return device::AppSetFontSize(config_.storage, size); }

bool Quarvel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape stands for the hardware back key on a desktop.
    if (key->key() == Qt::Key_Back || key->key() == Qt::Key_Escape) {
      key->accept();  // the default action would leave the application
      myExiting();
      return true;
    }
  } else if (event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The release is swallowed as well, or the stage would get a release without its press.
    if (key->key() == Qt::Key_Back || key->key() == Qt::Key_Escape) return true;
  }
  return QObject::eventFilter(watched, event);
}

void Quarvel::myExiting() {
  std::optional<std::string_view> name;
  // Held in a local because name is only a view of these bytes, which must last until
  // BackKeyAction has read them.
  const QByteArray utf8 = active_name_.toUtf8();
  // Without an active screen the name stays nullopt, which differs from an active screen with an
  // empty name.
  if (screen_active_) name = std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()));
  switch (navigation::BackKeyAction(name)) {
    case navigation::BackAction::AskToExit: AskToExit_Open(); break;
    case navigation::BackAction::ReturnHome: returnHome(); break;
    case navigation::BackAction::None:
      // Here the key belongs to the top screen. Until its controller has reported through
      // screenBuilt, the key does nothing.
      if (ScreenController* top = screenAt(stackDepth() - 1)) top->backKey();
      break;
  }
}

// ---- screen stack ----

bool Quarvel::screenExists(const QString& type) const { return !screenUrl(type).isEmpty(); }

QUrl Quarvel::screenUrl(const QString& type) const {
  // A type is a bare name; a slash or dot would make the path built below point elsewhere.
  if (type.isEmpty() || type.contains(QLatin1Char('/')) || type.contains(QLatin1Char('.'))) return {};
  for (const char* folder : kScreenFolders) {
    const QString file =
        QLatin1String(kModuleRoot) + QLatin1String(folder) + QLatin1Char('/') + type + QStringLiteral("Screen.qml");
    // QFile wants the resource path as ":/...", QML wants a URL:
    // ":/QuarvelApp/qml/views/XScreen.qml" becomes "qrc:/QuarvelApp/qml/views/XScreen.qml". The
    // folders are tried in order, so views wins over Scanner.
    if (QFile::exists(file)) return QUrl(QStringLiteral("qrc") + file);
  }
  return {};
}

QString Quarvel::screenTypeAt(int index) const {
  return index >= 0 && index < stackDepth() ? stack_[static_cast<size_t>(index)].type : QString();
}

QVariantMap Quarvel::screenDataAt(int index) const {
  return index >= 0 && index < stackDepth() ? stack_[static_cast<size_t>(index)].data : QVariantMap();
}

ScreenController* Quarvel::screenAt(int index) const {
  return index >= 0 && index < stackDepth() ? stack_[static_cast<size_t>(index)].screen.data() : nullptr;
}

bool Quarvel::pushScreen(const QString& type, const QVariantMap& data) {
  const QUrl url = screenUrl(type);
  if (url.isEmpty()) return false;
  // The entry goes in before stackPush is emitted: a screen built during that signal calls
  // screenBuilt, which looks for its entry on top.
  stack_.push_back({type, data, {}});
  Q_EMIT stackDepthChanged();
  Q_EMIT stackPush(url, data);
  return true;
}

void Quarvel::screenBuilt(ScreenController* screen) {
  if (!screen || stack_.empty()) return;
  Entry& top = stack_.back();
  // Only the first controller of the matching type is taken, so one nested in the screen or
  // reporting late does not replace it.
  if (!top.screen && top.type == screen->screenType()) top.screen = screen;
}

// With one screen this asks for depth 0, and with none the subtraction wraps to the largest
// size_t; popTo refuses both.
void Quarvel::popScreen() { popTo(stack_.size() - 1); }

void Quarvel::popToFirstScreen() { popTo(1); }

// The depth is the number of screens that stay: from four screens, popTo(1) drops three and wakes
// only the first.
void Quarvel::popTo(size_t depth) {
  // The first screen always stays.
  if (depth < 1 || depth >= stack_.size()) return;
  stack_.resize(depth);
  Q_EMIT stackDepthChanged();
  Q_EMIT stackPop(stackDepth());
  // The screen below shows again as it was left; it refreshes what the screens above may
  // have changed.
  if (ScreenController* below = stack_.back().screen) below->reactivated();
}

// Takes the first screen too, which popTo never does, so the stack is empty until the next push.
void Quarvel::clearScreens() {
  stack_.clear();
  Q_EMIT stackDepthChanged();
  Q_EMIT stackClear();
  setScreenState(false, {});
}

void Quarvel::returnHome() {
  clearScreens();
  pushScreen(kHome);
}

void Quarvel::screenActivated(QObject* screen, const QString& name) {
  // Compared before active_screen_ is overwritten. The same screen reporting a new name updates
  // the state but leaves the banner alone.
  const bool changed = !screen_active_ || screen != active_screen_;
  active_screen_ = screen;
  setScreenState(true, name);
  // Comes after setScreenState because the handler reads the active name from there.
  if (changed && banner_follows_) viewChangeCompleteHandler();
}

void Quarvel::screenDeactivated() {
  active_screen_ = nullptr;
  setScreenState(false, {});
}

void Quarvel::setScreenState(bool active, const QString& name) {
  if (active == screen_active_ && name == active_name_) return;
  screen_active_ = active;
  active_name_ = name;
  Q_EMIT activeScreenChanged();
}

void Quarvel::stageResized(double width, double height) {
  // A window without a size yet leaves the last usable one in place, and an unchanged size sends
  // no signal.
  if (width <= 0 || height <= 0 || (width == laid_out_w_ && height == laid_out_h_)) return;
  laid_out_w_ = width;
  laid_out_h_ = height;
  Q_EMIT laidOutChanged();
}

// ---- dialogs and the exit flow ----

void Quarvel::MsgBox_Open(const QString& text) { Q_EMIT msgBoxRequested(text); }

void Quarvel::AskToExit_Open() { Q_EMIT askToExitRequested(); }

void Quarvel::AskToExit_Close(const QVariant& result) {
  // Closed without a committed answer: nothing happens.
  if (!result.isValid() || result.isNull()) return;
  const QVariantList answer = result.toList();
  if (answer.isEmpty()) return;
  bool ok = false;
  const uint code = answer.first().toUInt(&ok);
  // Only a list that begins with 99 goes on: {99} leads to the exit, while {1} or a first entry
  // that is no number leaves the application running.
  if (!ok || code != 99) return;
  // With adverts the exit takes a detour through the ADSHTML window, which gets endProcess as its
  // callback.
  if (adsAvailable()) {
    ads_->destroyAd();
    ADSHTML_Open();
  } else {
    endProcess();
  }
}

void Quarvel::endProcess() {
  // Listeners hear of the end while the recognition service is still running. The destructor calls
  // stop again, so stop has to bear a second call.
  Q_EMIT processEnding();
  recognition_->stop();
  if (end_process_) end_process_();
}

// ---- adverts ----

void Quarvel::setupBanner() {
  // The banner is asked for only once the service has accepted the account.
  const bool ok = ads_->initialise(config_.adAccountId) &&
                  ads_->showAd(AdService::Kind::SmartBanner, AdService::HAlign::Center, AdService::VAlign::Top, 0,
                               navigation::BannerOffsetY(config_.device.stageHeight));
  // Hidden straight away; viewChangeCompleteHandler decides on which screens it shows.
  if (ok) ads_->setVisible(false);
  // From the second start on the banner follows the screens; on the first it stays hidden.
  if (navigation::AdsMarkerSeenBefore(config_.storage)) {
    banner_follows_ = true;
    Q_EMIT bannerFollowsScreensChanged();
  }
}

void Quarvel::viewChangeCompleteHandler() {
  if (!adsAvailable()) return;
  const QByteArray name = active_name_.toUtf8();
  const bool show =
      screen_active_ && navigation::BannerShownOn(std::string_view(name.constData(), size_t(name.size())));
  ads_->setVisible(show);
}

void Quarvel::ADSHTML_Open() {
  // One window at a time: a second request while it is open is ignored.
  if (adswin_) return;
  auto* win = new ADSHTML(
      ads_.get(), [this] { endProcess(); }, this);
  adswin_ = win;
  Q_EMIT adswinChanged();
  Q_EMIT adsWindowRequested(win);
}

void Quarvel::ADSHTML_Close() {
  if (!adswin_) return;
  // Deleted later, since the call may come from the window's own handler. The pointer is cleared
  // at once, so adswin() no longer returns it.
  adswin_->deleteLater();
  adswin_ = nullptr;
  Q_EMIT adswinChanged();
}

// ---- skins ----

QUrl Quarvel::skinIcon(const QString& icon) const {
  return assetUrl(QString::fromStdString(device::SkinIconPath(icon.toStdString(), densityFolder().toStdString())));
}

QUrl Quarvel::assetUrl(const QString& path) const {
  if (path.isEmpty()) return {};
  // "assets/a.png" becomes "qrc:/QuarvelApp/assets/a.png"; any other path is taken as a complete
  // URL.
  if (path.startsWith(QLatin1String("assets/"))) return QUrl(QStringLiteral("qrc:/QuarvelApp/") + path);
  return QUrl(path);
}

QUrl Quarvel::listIcon(const QString& picture, bool folder_management) const {
  const int res = std::max(config_.device.screenWidth, config_.device.screenHeight);
  const auto variant = folder_management ? device::DensityVariant::FolderManagement : device::DensityVariant::Standard;
  const auto folder = device::DensityRule(config_.device.dpi, res, variant).folder;
  // Joined as they stand, so a slash between folder and picture has to come from one of them.
  return assetUrl(Q(folder) + picture);
}

QVariantList Quarvel::skinStops(int kind, bool enabled, bool pressed, bool hovered) const {
  // A kind outside 0 to 2 takes the nearest one: -1 counts as 0, and 7 as 2.
  const auto k = static_cast<device::SkinKind>(std::clamp(kind, 0, 2));
  QVariantList out;
  // Padded to six hex digits, as QML colours need: 0xff becomes "#0000ff", not "#ff".
  for (std::uint32_t c : device::SkinStops(k, device::SkinStateOf(enabled, pressed, hovered)))
    out.append(QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0')));
  return out;
}

QString Quarvel::skinState(bool enabled, bool pressed, bool hovered) const {
  return Q(device::SkinStateName(device::SkinStateOf(enabled, pressed, hovered)));
}

QString Quarvel::actionBarState(bool title_content, bool navigation, bool action) const {
  return Q(device::ActionBarState(title_content, navigation, action));
}

}  // namespace quarvel::app
