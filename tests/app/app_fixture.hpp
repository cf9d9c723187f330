#pragma once
// A Quarvel application object on a temporary library, and helpers to wait on Qt events.
#include <QCoreApplication>
#include <QTest>
#include <memory>

#include "library_fixture.hpp"
#include "quarvel.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::app::test {

inline DeviceMetrics Device(int w, int h, double dpi) {
  DeviceMetrics m;
  m.dpi = dpi;
  m.screenWidth = m.stageWidth = w;
  m.screenHeight = m.stageHeight = h;
  return m;
}

inline std::unique_ptr<Quarvel> MakeApp(const Storage& storage, DeviceMetrics device = Device(1080, 1920, 480),
                                        QString ad_account = {}) {
  AppConfig c;
  c.storage = storage;
  c.device = device;
  c.adAccountId = ad_account;
  c.webAddress = QStringLiteral("https://apps.example.org/quarvel");
  auto app = std::make_unique<Quarvel>(c);
  app->setAdService(MakeAdService(ad_account));
  // No background recognition unless a test gives the app a queue: the other tests see the
  // library's files exactly as the screens wrote them.
  app->setRecognitionService(nullptr);
  return app;
}

// A library with the default folders and an app on a 1080 × 1920 stage.
struct LibraryApp {
  quarvel::test::TempLibrary lib;
  RecordStore store{lib.storage};
  std::unique_ptr<Quarvel> app = MakeApp(lib.storage);
  LibraryApp() { store.Get_Folder_category(); }
  void add(const DocumentRecord& d, bool files = true) { quarvel::test::AddDocument(store, d, files); }
  std::string table() const { return quarvel::test::ReadFile(lib.storage.PrivateFile(kDocumentTable)); }
  bool jpg(const std::string& id) const { return files::Exists(store.JpgPath(id)); }
  bool pdf(const std::string& id) const { return files::Exists(store.PdfPath(id)); }
};

// Runs the event loop until everything posted before this call has been handled: a marker
// posted now comes after it. Stands for "nothing more happens" where the only thing that
// could happen is a posted event (a queued signal, a deferred call or delete).
inline bool ProcessPostedEvents(int timeout_ms = 10000) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([&] { return *reached; }, timeout_ms);
}

// Counts the calls of the process-ending hook instead of ending the process.
struct EndCounter {
  int count = 0;
  void attach(Quarvel& app) {
    app.setEndProcess([this] { ++count; });
  }
};

}  // namespace quarvel::app::test
