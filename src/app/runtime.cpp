/*
 * Takes the program from its command line to a running window. RunMain turns the arguments, the
 * screen and the environment into an AppConfig, builds the Quarvel object from it and gives it its
 * advert service and font names, then hands it to a Runtime, which loads Main.qml around it. After
 * that either the self-test or the event loop decides the exit code. The services and fonts are
 * set before the load because QML sees them through CONSTANT properties, which have no change
 * signal.
 */
#include "runtime.hpp"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "build_settings.hpp"
#include "self_test.hpp"

namespace quarvel::app {

std::optional<LaunchOptions> ParseArguments(const QStringList& args, QString* error) {
  LaunchOptions o;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Accepts both "--name=value" and "--name value". The second form advances i, so the loop does
    // not read the value again as an option; it takes the next argument whatever it looks like.
    // "--name=" gives an empty string, not nullopt.
    auto value = [&](const QString& name) -> std::optional<QString> {
      if (a.startsWith(name + QLatin1Char('='))) return a.mid(name.size() + 1);
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      o.help = true;
    } else if (a == QLatin1String("--self-test")) {
      o.selfTest = true;
    } else if (a == QLatin1String("--device") || a.startsWith(QLatin1String("--device="))) {
      auto v = value(QStringLiteral("--device"));
      std::string why;
      if (!v) {
        if (error) *error = QStringLiteral("--device needs WIDTHxHEIGHT@DPI, for example 1080x1920@480");
        return std::nullopt;
      }
      o.device = device::ParseDeviceSpec(v->toStdString(), &why);
      if (!o.device) {
        if (error) *error = QStringLiteral("--device %1: %2").arg(*v, QString::fromStdString(why));
        return std::nullopt;
      }
    } else if (a == QLatin1String("--screenshots") || a.startsWith(QLatin1String("--screenshots="))) {
      auto v = value(QStringLiteral("--screenshots"));
      // An empty folder is refused too, since an empty screenshotDir means elsewhere that no
      // pictures were asked for.
      if (!v || v->isEmpty()) {
        if (error) *error = QStringLiteral("--screenshots needs a folder");
        return std::nullopt;
      }
      o.screenshotDir = *v;
    } else {
      if (error) *error = QStringLiteral("unknown argument: %1").arg(a);
      return std::nullopt;
    }
  }
  return o;
}

QString UsageText() {
  return QStringLiteral(
      "usage: quarvel [--device WIDTHxHEIGHT@DPI] [--self-test] [--screenshots DIR]\n"
      "  --device 1080x1920@480  behave as on a device with this screen (window size, density)\n"
      "  --self-test             load the UI on a temporary library, walk the screens, fail on QML warnings\n"
      "  --screenshots DIR       like --self-test, and save a picture of each screen into DIR\n");
}

DeviceMetrics MetricsFor(const std::optional<device::DeviceSpec>& device, const QScreen* screen) {
  DeviceMetrics m;
  // A given device fills both screen and stage and returns before the desktop window size is
  // applied: 1080x1920@480 gives a 1080x1920 stage at 480 dpi.
  if (device) {
    m.dpi = device->dpi;
    m.screenWidth = m.stageWidth = device->width;
    m.screenHeight = m.stageHeight = device->height;
    return m;
  }
  if (screen) {
    // QScreen reports its size in device-independent pixels, so the ratio turns it into physical
    // ones: 400x800 at ratio 2 becomes 800x1600. With no screen the defaults of DeviceMetrics
    // stay.
    const double ratio = screen->devicePixelRatio();
    m.dpi = screen->physicalDotsPerInch() > 0 ? screen->physicalDotsPerInch() : 96;
    m.screenWidth = static_cast<int>(screen->size().width() * ratio);
    m.screenHeight = static_cast<int>(screen->size().height() * ratio);
  }
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
  if (screen) {
    m.stageWidth = screen->size().width();
    m.stageHeight = screen->size().height();
  }
#else
  // A phone-sized window on a desktop.
  m.stageWidth = 450;
  m.stageHeight = 800;
#endif
  return m;
}

namespace {

// Accepts ASCII letters, digits and the listed punctuation. isLetterOrNumber alone would let
// letters of other scripts through, hence the limit of 128. An empty string passes.
bool PlainAccountId(const QString& s) {
  for (QChar c : s)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("_.:/~-").contains(c)) return false;
  return true;
}

// A variable that is set but empty still counts as set and goes to the check. The built value is
// returned unchecked, and the warning names the variable without showing its value.
QString Setting(const char* env, const char* built, bool (*ok)(const QString&), QString* warning) {
  if (qEnvironmentVariableIsSet(env)) {
    const QString v = qEnvironmentVariable(env);
    if (ok(v)) return v;
    if (warning) *warning = QStringLiteral("%1 is not usable and is ignored").arg(QLatin1String(env));
  }
  return QString::fromUtf8(built);
}

}  // namespace

QString AdAccountIdSetting(QString* warning) {
  return Setting("QUARVEL_AD_ACCOUNT_ID", build::kAdAccountId, PlainAccountId, warning);
}

QString AppsWebAddressSetting(QString* warning) {
  // Strict parsing leaves a malformed address invalid instead of repairing it before the check.
  return Setting(
      "QUARVEL_APPS_WEB_ADDRESS", build::kAppsWebAddress,
      [](const QString& v) { return IsWebAddress(QUrl(v, QUrl::StrictMode)); }, warning);
}

// The order of the result matters, as RunMain picks the names by position. A face that fails to
// load gives an empty name in its place. The bold sans face is loaded only to register it; its
// family name is not used.
QStringList LoadEmbeddedFonts() {
  auto family = [](const char* file) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/QuarvelApp/fonts/") + QLatin1String(file));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
  };
  const QString sans = family("LiberationSans-Regular.ttf");
  family("LiberationSans-Bold.ttf");
  const QString display = family("DejaVuSansCondensed-Bold.ttf");
  return {sans, sans, display};
}

Runtime::Runtime(std::unique_ptr<Quarvel> app, QObject* parent)
    : QObject(parent), app_(std::move(app)), engine_(std::make_unique<QQmlApplicationEngine>()) {
  // The module lives at qrc:/QuarvelApp; files in its sub-folders import it by name.
  engine_->addImportPath(QStringLiteral("qrc:/"));
  // Connected before load() runs, so errors from building Main.qml are collected and RunMain can
  // print them.
  connect(engine_.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError>& list) {
    for (const auto& e : list) warnings_.append(e.toString());
  });
}

Runtime::~Runtime() {
  // The window and its items go before the application object they bind to.
  engine_.reset();
}

bool Runtime::load() {
  // The singleton must be in place before the load, because QML asks for it while Main.qml is
  // being built.
  Quarvel::ProvideForEngine(app_.get());
  engine_->load(QUrl(QStringLiteral("qrc:/QuarvelApp/qml/Main.qml")));
  // Also false when the first root object is not a window.
  return window() != nullptr;
}

QQuickWindow* Runtime::window() const {
  const auto roots = engine_->rootObjects();
  return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}

int RunMain(int argc, char** argv) {
  QGuiApplication::setApplicationName(QStringLiteral("Quarvel"));
  QGuiApplication qapp(argc, argv);
  QString error;
  // Qt has already removed the options it recognises itself; mid(1) drops the program name.
  auto options = ParseArguments(qapp.arguments().mid(1), &error);
  if (!options) {
    std::fprintf(stderr, "quarvel: %s\n%s", qPrintable(error), qPrintable(UsageText()));
    // A bad command line ends with 2, a failed start with 1.
    return 2;
  }
  if (options->help) {
    std::fprintf(stdout, "%s", qPrintable(UsageText()));
    return 0;
  }
  // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
  QQuickStyle::setStyle(QStringLiteral("Material"));

  AppConfig config;
  // The self-test and the screenshots run on a library of their own, never the user's.
  QTemporaryDir scratch;
  const bool walk = options->selfTest || !options->screenshotDir.isEmpty();
  // scratch is declared before runtime, so its folder is removed only after the UI has been
  // destroyed.
  if (walk) {
    if (!scratch.isValid()) {
      std::fprintf(stderr, "quarvel: no temporary folder for the self-test\n");
      return 1;
    }
    config.storage = {std::filesystem::path(scratch.filePath(QStringLiteral("private")).toStdString()),
                      std::filesystem::path(scratch.filePath(QStringLiteral("documents")).toStdString())};
  } else {
    config.storage = StorageFromEnvironment();
  }
  config.device = MetricsFor(options->device, QGuiApplication::primaryScreen());
  QString warning;
  config.adAccountId = AdAccountIdSetting(&warning);
  if (!warning.isEmpty()) std::fprintf(stderr, "quarvel: %s\n", qPrintable(warning));
  // Cleared so that a rejected account id is not reported again after the second setting.
  warning.clear();
  config.webAddress = AppsWebAddressSetting(&warning);
  if (!warning.isEmpty()) std::fprintf(stderr, "quarvel: %s\n", qPrintable(warning));

  auto app = std::make_unique<Quarvel>(config);
  app->setAdService(MakeAdService(config.adAccountId));
  const QStringList fonts = LoadEmbeddedFonts();
  app->setFontFamilies(fonts.value(0), fonts.value(1), fonts.value(2));

  Runtime runtime(std::move(app));
  if (!runtime.load()) {
    std::fprintf(stderr, "quarvel: the user interface could not be loaded\n");
    for (const QString& w : runtime.warnings()) std::fprintf(stderr, "  %s\n", qPrintable(w));
    return 1;
  }
  if (walk) {
    // The walk's result becomes the exit code, and qapp.exec() is not called on this path.
    SelfTest test(runtime, options->screenshotDir);
    return test.run();
  }
  return qapp.exec();
}

}  // namespace quarvel::app
