// The scan screens on a tier-3 page (2480 x 3508): from a slider release to the updated
// canvas (the step's work plus the display render the screen paints), for magic filter 1,
// the colour effect and the scale; how long the UI thread is held while a 12-megapixel
// picture is picked, decoded off the UI thread and placed; and, with "Detect page edges" on,
// from a picked 12-megapixel photo of a sheet on a desk to the corner handles shown, the
// longest the UI thread went without turning its event loop.
//
// Runs offscreen; the screens' controllers are driven without QML.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "codec/jpeg.hpp"
#include "raster/cv_view.hpp"
#include "screens/paper_one_page_scan.hpp"
#include "screens/photo_one_page_scan.hpp"
#include "services/picture_source.hpp"

namespace quarvel::app {
namespace {

// A photographed page: paper with rows of dark marks, 3000 x 4000 (12 megapixels).
std::string CameraJpeg() {
  static const std::string bytes = [] {
    Bitmap b(3000, 4000);
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        const bool mark = (y / 30) % 3 == 1 && x > 300 && x < 2700 && (x / 17) % 5 != 0;
        const unsigned v = mark ? 40 : 190 + (x * 50) / 3000;
        b.at(x, y) = MakePixel(255, v, v, v);
      }
    return EncodeJpeg(b, 85);
  }();
  return bytes;
}

// A sheet photographed on a dark desk, tilted: 4000 x 3000 (12 megapixels).
std::string SheetOnDeskJpeg() {
  static const std::string bytes = [] {
    Bitmap sheet(1400, 1980);
    for (int y = 0; y < sheet.height(); ++y)
      for (int x = 0; x < sheet.width(); ++x) {
        const bool mark = (y / 40) % 3 == 1 && x > 150 && x < 1250 && y > 150 && y < 1800 && (x / 23) % 5 != 0;
        const unsigned v = mark ? 40 : 235;
        sheet.at(x, y) = MakePixel(255, v, v, v);
      }
    Bitmap photo(4000, 3000, MakePixel(255, 70, 60, 50));
    const cv::Point2f from[4] = {{0, 0}, {1400, 0}, {1400, 1980}, {0, 1980}};
    const cv::Point2f to[4] = {{1150, 260}, {2900, 380}, {2820, 2780}, {1020, 2700}};
    cv::Mat out = AsMat(photo);
    cv::warpPerspective(AsConstMat(sheet), out, cv::getPerspectiveTransform(from, to), out.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    return EncodeJpeg(photo, 85);
  }();
  return bytes;
}

struct Library {
  QTemporaryDir dir;
  QString picture;
  std::unique_ptr<Quarvel> app;
  // detect_page_edges: with the Corners step (off: a decoded picture is placed at once).
  explicit Library(bool detect_page_edges = false, const std::string& bytes = CameraJpeg()) {
    AppConfig c;
    c.storage = {std::filesystem::path(dir.filePath("private").toStdString()),
                 std::filesystem::path(dir.filePath("documents").toStdString())};
    c.device.stageWidth = c.device.screenWidth = 1080;
    c.device.stageHeight = c.device.screenHeight = 1920;
    app = std::make_unique<Quarvel>(c);
    app->setDetectPageEdges(detect_page_edges);
    picture = dir.filePath("camera.jpg");
    QFile f(picture);
    f.open(QIODevice::WriteOnly);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
};

// Picks the picture from the gallery and pumps the UI thread until it is placed. Answers the
// longest single turn of the event loop (the UI thread's longest stall), in milliseconds.
double Acquire(ScanScreen& scan, ScriptedPictureSources& sources, const QString& path) {
  sources.gallery.push_back({PictureAnswer::What::File, path});
  scan.SelectPhoto();
  double longest = 0;
  QElapsedTimer t;
  while (scan.acquiring()) {
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, t.nsecsElapsed() / 1e6);
  }
  return longest;
}

// The UI thread's longest gap between two turns of its event loop while it runs: a 1 ms
// heartbeat timer notes how long each turn took to come round.
class UiGapMeter {
 public:
  UiGapMeter() {
    heartbeat_.setInterval(1);
    heartbeat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat_, &QTimer::timeout, [this] { lap(); });
    since_.start();
    heartbeat_.start();
  }
  // The longest gap so far, the one still open included.
  double longestMs() {
    lap();
    return longest_;
  }

 private:
  void lap() {
    longest_ = std::max(longest_, since_.nsecsElapsed() / 1e6);
    since_.start();
  }
  QTimer heartbeat_;
  QElapsedTimer since_;
  double longest_ = 0;
};

// A scan screen opened on the library's app with scripted picture sources.
void Open(ScanScreen& scan, Library& lib, const std::shared_ptr<ScriptedPictureSources>& sources) {
  scan.setApp(lib.app.get());
  scan.setPictureSources(sources);
  scan.componentComplete();
}

template <class Screen>
struct Placed {
  Library lib;
  std::shared_ptr<ScriptedPictureSources> sources = std::make_shared<ScriptedPictureSources>();
  Screen scan;
  Placed() {
    Open(scan, lib, sources);
    Acquire(scan, *sources, lib.picture);
  }
};

void BM_MagicFilter1SliderRelease(benchmark::State& state) {
  Placed<PaperOnePageScan> p;
  p.scan.SetCropFun();
  p.scan.HDRWorking();  // the first run, as the timer would start it
  int v = 60;
  for (auto _ : state) {
    p.scan.magicSliderReleased(v);
    p.scan.HDRWorking();  // what the 100 ms timer starts
    v = v == 60 ? 61 : 60;
  }
  state.counters["page_px"] =
      p.scan.editor()->EditdisplayBitmap->bitmap.width() * p.scan.editor()->EditdisplayBitmap->bitmap.height();
}
BENCHMARK(BM_MagicFilter1SliderRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorEffectSliderRelease(benchmark::State& state) {
  Placed<PaperOnePageScan> p;
  p.scan.colorEffectChosen(1);
  double v = 20;
  for (auto _ : state) {
    p.scan.colorSlidersReleased(v, 10);
    v = v == 20 ? 21 : 20;
  }
}
BENCHMARK(BM_ColorEffectSliderRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaleSliderRelease(benchmark::State& state) {
  Placed<PaperOnePageScan> p;
  p.scan.SetCropFun();
  p.scan.HDRWorking();
  p.scan.cmd_HDROK();
  double w = 100;
  for (auto _ : state) {
    p.scan.sizeSlidersReleased(w, p.scan.sizeHMax());
    w = w == 100 ? 110 : 100;
  }
}
BENCHMARK(BM_ScaleSliderRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

// Picking a 12-megapixel picture: the time to the placed page, and the UI thread's longest
// stall meanwhile (decoding runs on a worker; placing the page runs on the UI thread).
template <class Screen>
void BM_Pick12MegapixelPicture(benchmark::State& state) {
  Library lib;
  auto sources = std::make_shared<ScriptedPictureSources>();
  Screen scan;
  Open(scan, lib, sources);
  double worst = 0;
  for (auto _ : state) worst = std::max(worst, Acquire(scan, *sources, lib.picture));
  state.counters["ui_longest_stall_ms"] = worst;
}
BENCHMARK(BM_Pick12MegapixelPicture<PaperOnePageScan>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pick12MegapixelPicture<PhotoOnePageScan>)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the Corners step: from the gallery's answer (a 4000 x 3000 photo of a sheet) to the
// handles shown (decoded, preview made and page found on workers). A 1 ms heartbeat timer
// measures how long the UI thread went between two turns of its event loop.
void BM_Pick12MegapixelToCornerHandles(benchmark::State& state) {
  Library lib(true, SheetOnDeskJpeg());
  auto sources = std::make_shared<ScriptedPictureSources>();
  PaperOnePageScan scan;
  Open(scan, lib, sources);
  double worst_gap = 0;
  bool found = true;
  for (auto _ : state) {
    QEventLoop loop;
    const auto shown = QObject::connect(&scan, &ScanScreen::cornersChanged, [&] {
      if (scan.popCorners() && !scan.cornersBusy()) loop.quit();
    });
    UiGapMeter meter;
    sources->gallery.push_back({PictureAnswer::What::File, lib.picture});
    scan.SelectPhoto();  // the answer comes from the event loop, as the dialog's would
    loop.exec();
    worst_gap = std::max(worst_gap, meter.longestMs());
    QObject::disconnect(shown);
    found = found && scan.cornersFound();
  }
  state.counters["ui_longest_gap_ms"] = worst_gap;
  state.counters["page_found"] = found ? 1 : 0;
}
BENCHMARK(BM_Pick12MegapixelToCornerHandles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Confirming the corners found in that photo: flattening on a worker, then placing the page
// on the A4 canvas through the same path as a decoded picture, on the UI thread.
void BM_ConfirmCornersOf12MegapixelPhoto(benchmark::State& state) {
  Library lib(true, SheetOnDeskJpeg());
  auto sources = std::make_shared<ScriptedPictureSources>();
  PaperOnePageScan scan;
  Open(scan, lib, sources);
  double worst_gap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sources->gallery.push_back({PictureAnswer::What::File, lib.picture});
    scan.SelectPhoto();
    while (!scan.popCorners() || scan.cornersBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.ResumeTiming();
    QEventLoop loop;
    const auto placed = QObject::connect(&scan, &ScanScreen::pagePlaced, &loop, &QEventLoop::quit);
    UiGapMeter meter;
    scan.cornersConfirm();
    loop.exec();
    worst_gap = std::max(worst_gap, meter.longestMs());
    QObject::disconnect(placed);
  }
  state.counters["ui_longest_gap_ms"] = worst_gap;
  state.counters["scan_width"] = scan.editor()->scan_width;
}
BENCHMARK(BM_ConfirmCornersOf12MegapixelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quarvel::app

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
