// The library screens over 10,000 documents in 6 folders (the largest holds 4,000):
// building the folders screen (beside one GetDocsSize read per folder), building the
// document list of the largest folder, each sort order (the name order beside one that
// makes collation keys first), and scrolling that list, which makes only the rows
// in view. One thread; QT_QPA_PLATFORM defaults to offscreen.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QCollator>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QThreadPool>
#include <filesystem>
#include <random>
#include <unordered_map>

#include "screens/documents.hpp"
#include "screens/files_screen.hpp"
#include "store/files.hpp"
#include "store/library.hpp"

Q_IMPORT_QML_PLUGIN(QuarvelAppPlugin)

namespace {

using namespace quarvel;
namespace fs = std::filesystem;

constexpr int kDocuments = 10000;
// Documents per default folder, in table order of the folders.
constexpr int kPerFolder[6] = {4000, 2000, 1500, 1000, 1000, 500};

struct BenchLibrary {
  fs::path root;
  Storage storage;
  std::unique_ptr<app::Quarvel> quarvel;
  BenchLibrary() {
    root = fs::temp_directory_path() / ("quarvel-library-bench-" + std::to_string(std::random_device{}()));
    storage = {root / "private", root / "documents"};
    fs::create_directories(storage.private_dir);
    std::mt19937 rng(7);
    std::vector<int> folder_of;
    for (int f = 0; f < 6; ++f) folder_of.insert(folder_of.end(), kPerFolder[f], f);
    std::shuffle(folder_of.begin(), folder_of.end(), rng);
    std::string docs;
    for (int i = 0; i < kDocuments; ++i) {
      DocumentRecord r;
      r.File_ID = std::to_string(1400000000000LL + i * 997LL);
      r.File_Name = "Document " + std::to_string(rng() % 100000) + (i % 3 ? " invoice" : " Éclair notes");
      r.File_Folder = std::to_string((folder_of[static_cast<size_t>(i)] + 1) * 1000000);
      r.File_PDF = r.File_JPG = r.File_ID;
      r.File_Type = i % 3 == 0 ? "Multi" : "Single";
      r.File_Size = std::to_string(200000 + rng() % 800000);
      r.scan_width = "2480";
      r.scan_height = "3508";
      r.File_Quality = "300";
      r.num_pages = i % 3 == 0 ? "3" : "1";
      docs += r.ToRow();
      docs += records::kSeparator;
    }
    files::WriteWhole(storage.PrivateFile(kDocumentTable), docs);
    RecordStore(storage).Get_Folder_category();
    app::AppConfig config;
    config.storage = storage;
    config.device.stageWidth = config.device.screenWidth = 1080;
    config.device.stageHeight = config.device.screenHeight = 1920;
    config.device.dpi = 480;
    quarvel = std::make_unique<app::Quarvel>(config);
  }
  ~BenchLibrary() { fs::remove_all(root); }
  QVariantMap largestFolder() const {
    return {{QStringLiteral("name"), QStringLiteral("Personal Docs")},
            {QStringLiteral("iddir"), QStringLiteral("1000000")}};
  }
};

BenchLibrary& Lib() {
  static BenchLibrary lib;
  return lib;
}

void BM_FoldersScreen(benchmark::State& state) {
  for (auto _ : state) {
    app::Documents screen;
    screen.setApp(Lib().quarvel.get());
    screen.componentComplete();
    benchmark::DoNotOptimize(screen.folderArray()->count());
  }
}
BENCHMARK(BM_FoldersScreen)->Unit(benchmark::kMillisecond);

// The same figures with the table read once for the total and once more per folder.
void BM_FoldersScreen_GetDocsSizePerFolder(benchmark::State& state) {
  RecordStore store(Lib().storage);
  for (auto _ : state) {
    auto folders = store.Get_Folder_category();
    const double total = store.GetDocsSize();
    for (auto& f : folders) {
      f.TotalUsedSpace = total;
      f.UsedSpace = store.GetDocsSize(f.iddir);
    }
    benchmark::DoNotOptimize(folders.data());
  }
}
BENCHMARK(BM_FoldersScreen_GetDocsSizePerFolder)->Unit(benchmark::kMillisecond);

void BM_DocumentListOfTheLargestFolder(benchmark::State& state) {
  for (auto _ : state) {
    app::Files screen;
    screen.setApp(Lib().quarvel.get());
    screen.setScreenData(Lib().largestFolder());
    screen.componentComplete();
    if (screen.totalFiles() != kPerFolder[0]) state.SkipWithError("wrong document count");
  }
}
BENCHMARK(BM_DocumentListOfTheLargestFolder)->Unit(benchmark::kMillisecond);

// One sort of the 4,000 documents as the spinner asks for it, from table order.
void BM_Sort(benchmark::State& state) {
  app::Files screen;
  screen.setApp(Lib().quarvel.get());
  screen.setScreenData(Lib().largestFolder());
  screen.componentComplete();
  const auto table_order = screen.fileArray()->items();
  for (auto _ : state) {
    state.PauseTiming();
    screen.fileArray()->setItems(table_order);
    state.ResumeTiming();
    screen.Sort_List_changeHandler(static_cast<int>(state.range(0)));
  }
}
BENCHMARK(BM_Sort)->Arg(1)->Arg(2)->Arg(3)->ArgNames({"order"})->Unit(benchmark::kMillisecond);

// The name order with collation keys made once per name and looked up per comparison:
// the alternative to comparing directly that the list does not take.
void BM_SortByName_CollationKeys(benchmark::State& state) {
  const auto listing = LoadTaskData(RecordStore(Lib().storage), "1000000");
  QCollator collator;
  for (auto _ : state) {
    state.PauseTiming();
    auto items = listing.items;
    state.ResumeTiming();
    std::unordered_map<std::string, QCollatorSortKey> keys;
    for (const auto& d : items)
      if (!keys.count(d.File_Name)) keys.emplace(d.File_Name, collator.sortKey(QString::fromStdString(d.File_Name)));
    const NameLess less = [&](const std::string& a, const std::string& b) {
      return keys.at(a).compare(keys.at(b)) < 0;
    };
    SortDocuments(items, SortOrder::kName, less);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_SortByName_CollationKeys)->Unit(benchmark::kMillisecond);

// Scrolling the document list's ListView with its row renderer by one screenful per
// iteration; the "rows" counter is how many rows exist afterwards.
void BM_ScrollTheDocumentList(benchmark::State& state) {
  app::Files screen;
  screen.setApp(Lib().quarvel.get());
  screen.setScreenData(Lib().largestFolder());
  screen.componentComplete();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport QuarvelApp\n"
      "ListView { width: 1080; height: 1728; property var files\n"
      "  model: files.File_Array\n"
      "  delegate: DocumentItemRenderer { dateIcon: files.date_icon; goIcon: files.go_icon } }",
      QUrl(QStringLiteral("qrc:/QuarvelApp/qml/bench.qml")));
  std::unique_ptr<QObject> root(component.createWithInitialProperties(
      {{QStringLiteral("files"), QVariant::fromValue(static_cast<QObject*>(&screen))}}));
  auto* list = qobject_cast<QQuickItem*>(root.get());
  if (!list) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  QMetaObject::invokeMethod(list, "forceLayout");
  const double page = list->height();
  double y = 0;
  size_t rows = 0;
  for (auto _ : state) {
    y += page;
    if (y > list->property("contentHeight").toDouble() - page) y = 0;
    list->setProperty("contentY", y);
    QMetaObject::invokeMethod(list, "forceLayout");
    rows = 0;
    for (QQuickItem* child : qvariant_cast<QQuickItem*>(list->property("contentItem"))->childItems())
      if (child->objectName() == QLatin1String("DocumentItemRenderer")) ++rows;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["documents"] = screen.totalFiles();
}
BENCHMARK(BM_ScrollTheDocumentList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
