#pragma once
// Starting the app: the command line, the device it stands in for, the services, the QML
// engine and the window.
#include <QObject>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <memory>
#include <optional>

#include "device/device.hpp"
#include "quarvel.hpp"

class QGuiApplication;
class QScreen;

namespace quarvel::app {

struct LaunchOptions {
  std::optional<device::DeviceSpec> device;
  bool selfTest = false;
  QString screenshotDir;  // walk through the screens and save a picture of each
  bool help = false;
};

// Parses the arguments after the program name; nullopt with *error on a bad command line.
std::optional<LaunchOptions> ParseArguments(const QStringList& args, QString* error);
QString UsageText();

// The device metrics: the --device figures, else the screen (a phone-sized window on a desktop).
DeviceMetrics MetricsFor(const std::optional<device::DeviceSpec>& device, const QScreen* screen);

// The build settings, each overridden by the environment variable of the same name when that
// holds a usable value; a rejected value is reported in *warning.
QString AdAccountIdSetting(QString* warning = nullptr);
QString AppsWebAddressSetting(QString* warning = nullptr);

// Loads the embedded font faces; answers the families of arial, arialTrue and DISCOTrue.
QStringList LoadEmbeddedFonts();

// One running UI: the application object, the engine and its window.
class Runtime : public QObject {
  Q_OBJECT
 public:
  explicit Runtime(std::unique_ptr<Quarvel> app, QObject* parent = nullptr);
  ~Runtime() override;
  // Loads Main.qml; false when it could not be built.
  bool load();
  Quarvel* app() const { return app_.get(); }
  QQmlApplicationEngine& engine() { return *engine_; }
  QQuickWindow* window() const;
  // Every QML warning and error reported while running.
  QStringList warnings() const { return warnings_; }

 private:
  std::unique_ptr<Quarvel> app_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QStringList warnings_;
};

// The whole program, as main() runs it.
int RunMain(int argc, char** argv);

}  // namespace quarvel::app
