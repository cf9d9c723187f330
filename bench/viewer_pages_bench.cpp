// The viewer swiping through a 10-page document at 300 DPI (2480 × 3508 pages of dense
// text-like marks, JPEG quality 80) with the pages decoded for a phone's view of them
// (1004 × 1420 device pixels): the time from a swipe (FileView::showPage) to the page's
// picture being there for the view to draw, when the user looked at the page long enough for
// the next one to be decoded ahead, and when two swipes follow at once (the page two ahead was
// not decoded yet). Beside them, one page's decode alone (whole, for the view, turned), its
// paint, and the document list row's thumbnail made from a JPEG copy and read back from the
// cache. QT_QPA_PLATFORM defaults to offscreen.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <random>

#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "models/document_item.hpp"
#include "models/page_list_model.hpp"
#include "screens/file_view.hpp"
#include "services/thumbnail_cache.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"

Q_IMPORT_QML_PLUGIN(QuarvelAppPlugin)

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

constexpr int kPages = 10;

// A 300 DPI page: white, with lines of dark word-like blocks of a page's grey level.
std::string TextPage(int seed) {
  Bitmap b(2480, 3508, 0xFFFFFFFFu);
  std::mt19937 rng(static_cast<unsigned>(seed));
  for (int line = 300; line < 3300; line += 60) {
    int x = 250;
    while (x < 2200) {
      const int w = 40 + static_cast<int>(rng() % 160);
      const auto grey = static_cast<unsigned>(20 + rng() % 60);
      for (int y = line; y < line + 34; ++y)
        for (int i = x; i < std::min(x + w, 2230); ++i)
          if ((rng() & 7u) != 0) b.at(i, y) = MakePixel(255, grey, grey, grey + 10);
      x += w + 25;
    }
  }
  return EncodeJpeg(b.view(), 80);
}

struct BenchLibrary {
  fs::path root;
  Storage storage;
  std::unique_ptr<app::Quarvel> quarvel;
  DocumentRecord doc;
  std::size_t page_bytes = 0;
  BenchLibrary() {
    root = fs::temp_directory_path() / ("quarvel-viewer-bench-" + std::to_string(std::random_device{}()));
    storage = {root / "private", root / "documents"};
    fs::create_directories(storage.private_dir);
    RecordStore store(storage);
    store.Get_Folder_category();
    files::MakeDirs(store.JpgPath("x").parent_path());
    files::MakeDirs(store.PdfPath("x").parent_path());
    doc.File_ID = doc.File_PDF = doc.File_JPG = "1700000000000";
    doc.File_Name = "Ten pages";
    doc.File_Folder = "1000000";
    doc.File_Type = "Multi";
    doc.File_Quality = "300";
    doc.scan_width = "2480";
    doc.scan_height = "3508";
    doc.num_pages = std::to_string(kPages);
    PdfDocument pdf(doc.File_Name, false, PageFit::kPaper);
    for (int i = 0; i < kPages; ++i) {
      std::string page = TextPage(i);
      page_bytes += page.size();
      if (i == 0) files::WriteWhole(store.JpgPath(doc.File_ID), page);
      (void)pdf.AddPage(std::move(page));
    }
    pdf.WriteFile(store.PdfPath(doc.File_ID));
    doc.File_Size = std::to_string(files::Size(store.PdfPath(doc.File_ID)).value_or(0));
    files::WriteWhole(storage.PrivateFile(kDocumentTable), doc.ToRow() + std::string(records::kSeparator));
    app::AppConfig config;
    config.storage = storage;
    config.device.stageWidth = config.device.screenWidth = 1080;
    config.device.stageHeight = config.device.screenHeight = 1920;
    config.device.dpi = 480;
    quarvel = std::make_unique<app::Quarvel>(config);
    quarvel->setRecognitionService(nullptr);
  }
  ~BenchLibrary() { fs::remove_all(root); }
};

BenchLibrary& Lib() {
  static BenchLibrary lib;
  return lib;
}

std::unique_ptr<app::FileView> OpenViewer() {
  auto view = std::make_unique<app::FileView>();
  view->setApp(Lib().quarvel.get());
  view->setScreenData(app::DocumentScreenData(Lib().doc));
  view->componentComplete();
  // The page area of the viewer on a 1080 x 1920 phone, in device pixels.
  view->pages()->setViewSize(1004, 1420);
  return view;
}

bool Settle(app::FileView& view) {
  return QTest::qWaitFor([&] { return !view.decoding() && !view.readingPages() && view.pages()->decodingCount() == 0; },
                         60000);
}

// Milliseconds from showPage(page) until that page's picture is held.
double SwipeTo(app::FileView& view, int page) {
  QElapsedTimer timer;
  timer.start();
  view.showPage(page);
  while (!view.pages()->held(page)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void BM_SwipeToThePageDecodedAhead(benchmark::State& state) {
  auto view = OpenViewer();
  if (!Settle(*view) || view->pageCount() != kPages) {
    state.SkipWithError("the document did not open with its pages");
    return;
  }
  int page = 0;
  double worst = 0;
  for (auto _ : state) {
    page = page + 1 < kPages ? page + 1 : 0;
    if (page == 0) {  // back to the start without timing it
      state.PauseTiming();
      view->showPage(0);
      Settle(*view);
      page = 1;
      state.ResumeTiming();
    }
    const double ms = SwipeTo(*view, page);
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
    state.PauseTiming();
    Settle(*view);  // the user looks at the page: the next one is decoded meanwhile
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst;
  state.counters["held_pages"] = view->pages()->heldCount();
}
BENCHMARK(BM_SwipeToThePageDecodedAhead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TwoSwipesAtOnce(benchmark::State& state) {
  auto view = OpenViewer();
  if (!Settle(*view) || view->pageCount() != kPages) {
    state.SkipWithError("the document did not open with its pages");
    return;
  }
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    view->showPage(0);
    Settle(*view);
    view->showPage(1);  // the first swipe; the second follows before page 3 is decoded
    state.ResumeTiming();
    const double ms = SwipeTo(*view, 2);
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_TwoSwipesAtOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DecodeOnePage(benchmark::State& state) {
  const QByteArray jpeg = QByteArray::fromStdString(TextPage(3));
  for (auto _ : state) benchmark::DoNotOptimize(app::DecodePageImage(jpeg, 0).image.width());
  state.counters["jpeg_kB"] = static_cast<double>(jpeg.size()) / 1024;
}
BENCHMARK(BM_DecodeOnePage)->Unit(benchmark::kMillisecond);

void BM_DecodeOnePageForThePhonesView(benchmark::State& state) {
  const QByteArray jpeg = QByteArray::fromStdString(TextPage(3));
  for (auto _ : state) benchmark::DoNotOptimize(app::DecodePageImage(jpeg, 0, QSize(1004, 1420)).image.width());
}
BENCHMARK(BM_DecodeOnePageForThePhonesView)->Unit(benchmark::kMillisecond);

void BM_DecodeOnePageTurned(benchmark::State& state) {
  const QByteArray jpeg = QByteArray::fromStdString(TextPage(3));
  for (auto _ : state) benchmark::DoNotOptimize(app::DecodePageImage(jpeg, 90).image.width());
}
BENCHMARK(BM_DecodeOnePageTurned)->Unit(benchmark::kMillisecond);

// Drawing a decoded page into a phone's view of it (1000 × 1414), as the page item paints it.
void BM_PaintOnePage(benchmark::State& state) {
  const QImage page = app::DecodePageImage(QByteArray::fromStdString(TextPage(3)), 0).image;
  QImage target(1000, 1414, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 1000, 1414), page);
  }
}
BENCHMARK(BM_PaintOnePage)->Unit(benchmark::kMillisecond);

void BM_ThumbnailMade(benchmark::State& state) {
  RecordStore store(Lib().storage);
  const fs::path copy = store.JpgPath(Lib().doc.File_JPG);
  const fs::path thumb = Lib().root / "bench-thumbs" / "t.jpg";
  for (auto _ : state) {
    files::Remove(thumb);
    benchmark::DoNotOptimize(app::LoadThumbnail(copy, thumb).made);
  }
}
BENCHMARK(BM_ThumbnailMade)->Unit(benchmark::kMillisecond);

void BM_ThumbnailFromTheCache(benchmark::State& state) {
  RecordStore store(Lib().storage);
  const fs::path copy = store.JpgPath(Lib().doc.File_JPG);
  const fs::path thumb = Lib().root / "bench-thumbs" / "t.jpg";
  app::LoadThumbnail(copy, thumb);
  for (auto _ : state) benchmark::DoNotOptimize(app::LoadThumbnail(copy, thumb).made);
}
BENCHMARK(BM_ThumbnailFromTheCache)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
