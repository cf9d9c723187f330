// Text recognition and search in the app: the snippet's styled text, the recognition
// settings, the service woken by every change the screens make, the real background queue
// after a save, and in the real QML offscreen the search fields of the folders screen and
// of a folder's list, the settings switch and the indicators of pending text.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <mutex>
#include <thread>

#include "app_fixture.hpp"
#include "library_fixture.hpp"
#include "models/document_item.hpp"
#include "models/search_result_model.hpp"
#include "ocr/text_store.hpp"
#include "qt_bridge.hpp"
#include "runtime.hpp"
#include "scan_fixture.hpp"
#include "screens/file_view.hpp"
#include "screens/manage.hpp"
#include "screens/save_to_database.hpp"
#include "services/recognition_service.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

using quarvel::test::AddDocument;
using quarvel::test::Doc;

// ---- a queue whose progress the test decides

// What the queues a factory made were asked to do.
struct QueueLog {
  std::mutex m;
  // Plain counters, compared by the tests after each action. made counts calls of the factory, so
  // it tells a queue that was replaced from one that was stopped or told something new.
  int made = 0, starts = 0, stops = 0, wakes = 0;
  std::vector<std::string> languages;  // given when made, then each setLanguage
  // Points to the queue made last without owning it; the service does. The queue's destructor sets
  // it back to null, which lets a test see that the service has let go of it.
  class FakeQueue* live = nullptr;
};

// Does no recognition: its list of pending documents shrinks when the test calls finish. It shares
// ownership of the log, so the counts can still be read after the service has destroyed the queue.
class FakeQueue : public RecognitionQueue {
 public:
  FakeQueue(std::shared_ptr<QueueLog> log, std::vector<std::string> pending) : log_(std::move(log)) {
    status_.pending = std::move(pending);
  }
  ~FakeQueue() override {
    // Compared first, so that a queue destroyed after its successor was made does not wipe the
    // pointer to the successor.
    if (log_->live == this) log_->live = nullptr;
  }
  void start() override {
    ++log_->starts;
    // Set before the report, because the listener asks for the status in answer to it and should
    // see the queue running. The thread is joined before start returns, so the callback must not
    // wait for the thread that called start.
    status_.running = true;
    // The real queue reports from its own threads.
    std::thread([this] { on_change(); }).join();
  }
  void stop() override {
    ++log_->stops;
    status_.running = false;
  }
  void wake() override { ++log_->wakes; }
  void setLanguage(const std::string& language) override { log_->languages.push_back(language); }
  // Returns a copy made under the lock, as the service may ask from one thread while finish
  // changes the list on another.
  ocr::TextQueue::Status status() const override {
    std::lock_guard lock(m_);
    return status_;
  }
  // The document's text is done, as told from a recognition thread.
  void finish(const std::string& id) {
    // The inner block gives the lock back before the callbacks run. They may call status, which
    // takes the same mutex, and that would block for good if it were still held. The document
    // leaves the list first, so whoever is told finds the new count.
    std::thread([this, id] {
      {
        std::lock_guard lock(m_);
        std::erase(status_.pending, id);
      }
      on_change();
      on_document(id, true);
    }).join();
  }

 private:
  std::shared_ptr<QueueLog> log_;
  mutable std::mutex m_;
  ocr::TextQueue::Status status_;
};

// The factory keeps the log and the pending ids by value, so it can be called after this function
// has returned, and every queue it makes starts with the same list.
RecognitionQueueFactory FakeQueues(std::shared_ptr<QueueLog> log, std::vector<std::string> pending = {}) {
  return [log, pending](const Storage&, const std::string& language) -> std::unique_ptr<RecognitionQueue> {
    ++log->made;
    // The language given at creation is the first entry for a queue, so a list of eng, deu means
    // one queue made in English and then switched, provided made is still 1.
    log->languages.push_back(language);
    auto q = std::make_unique<FakeQueue>(log, pending);
    log->live = q.get();
    return q;
  };
}

// A folder of language data with these languages (and the orientation data, never listed).
struct Tessdata {
  quarvel::test::TempDir dir;
  explicit Tessdata(std::initializer_list<const char*> languages) {
    // The file's name carries the language, as in eng.traineddata. The content is no usable data,
    // which is enough where a fake queue does the work and the names alone are listed.
    for (const char* l : languages) quarvel::test::WriteFile(dir / (std::string(l) + ".traineddata"), "data");
    quarvel::test::WriteFile(dir / "osd.traineddata", "data");
  }
};

// ---- a little library with texts

struct Seeded {
  const char* id;
  const char* name;
  const char* folder;
  const char* size;
  const char* text;
};
// Folders: 1000000 Personal Docs, 2000000 Business Cards, 3000000 Receipts,Bills.
constexpr Seeded kLibrary[] = {
    {"1709283600000", "Lease agreement", "1000000", "2411724",
     "Residential lease agreement\nHarbour View Apartments, flat 4B\nThe monthly rent is 950 EUR, due on the first "
     "day of each month.\fSigned by both parties on 12 March 2024."},
    {"1713868200000", "Bakery receipt", "3000000", "1048576",
     "Harbour Street Bakery\n2 sourdough loaves 7.80\n1 almond croissant 2.60\nTotal 10.40 EUR\nThank you!"},
    {"1712059200000", "Electricity bill March", "3000000", "734003",
     "Northern Power Ltd\nElectricity bill for March 2024\nAmount due 84.12 EUR by 15 April"},
    {"1705309800000", "Anna Weber", "2000000", "412876", "Anna Weber\nArchitect\nWeber & Partner, Harbour Road 7"},
    {"1714552200000", "Tax return 2023", "1000000", "3250585", ""},  // its text is not there yet
};

// Has to run before a test reads the library or opens a window on it. The tables, pictures, PDFs
// and texts are written straight to storage, with no screen and no queue taking part.
void SeedLibrary(const Storage& storage) {
  RecordStore store(storage);
  store.Get_Folder_category();
  for (const Seeded& s : kLibrary) {
    AddDocument(store, Doc(s.id, s.name, s.folder, s.size, "Single", "1"), false);
    // A real JPEG for the viewer.
    quarvel::test::WriteFile(store.JpgPath(s.id), test::PageJpeg(120, 170));
    quarvel::test::WriteFile(store.PdfPath(s.id), "%PDF-1.4");
    // An empty text means that no text is written at all, which is not the same as a document
    // whose text is empty. The tax return can therefore be found by its name alone.
    if (*s.text) {
      ASSERT_TRUE(ocr::WriteDocumentText(storage, s.id, s.text));
    }
  }
}

// ---- texts

TEST(SearchSnippet, MatchedWordsInBoldAndEverythingElseEscaped) {
  // Marks are pairs of start and length in bytes of the UTF-8 text, counted before escaping. In
  // "Café noir" the last letter of the first word takes bytes 3 and 4, so a mark of 4 bytes ends
  // inside it and is widened to 5. In "xé" a mark starting at byte 2 moves back to 1. Of two
  // overlapping marks, the second starts where the first ended.
  struct Case {
    const char* what;
    std::string snippet;
    std::vector<std::pair<std::size_t, std::size_t>> marks;
    const char* rich;
  } cases[] = {
      {"one word", "the monthly rent is due", {{12, 4}}, "the monthly <b>rent</b> is due"},
      {"two words, given out of order", "rent due now", {{9, 3}, {0, 4}}, "<b>rent</b> due <b>now</b>"},
      {"markup in the text is text", "a<b & c>", {{4, 1}}, "a&lt;b <b>&amp;</b> c&gt;"},
      {"a mark that cuts a letter in two covers it whole", "Café noir", {{0, 4}}, "<b>Café</b> noir"},
      {"a mark starting inside a letter starts before it", "xé", {{2, 1}}, "x<b>é</b>"},
      {"overlapping marks make one bold run", "abcdef", {{0, 3}, {2, 2}}, "<b>abc</b><b>d</b>ef"},
      {"a mark past the end is cut at the end", "abc", {{1, 100}}, "a<b>bc</b>"},
      {"a mark outside the text is dropped", "abc", {{7, 2}}, "abc"},
      {"no marks", "…a cut snippet…", {}, "…a cut snippet…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnippetRichText(c.snippet, c.marks), QString::fromUtf8(c.rich)) << c.what;
  }
}

TEST(SearchSnippet, LanguageLabels) {
  EXPECT_EQ(LanguageLabel(QStringLiteral("eng")), QStringLiteral("English (eng)"));
  EXPECT_EQ(LanguageLabel(QStringLiteral("deu")), QStringLiteral("German (deu)"));
  // A code without a known name is shown as it is, so a language still has a label in the list.
  EXPECT_EQ(LanguageLabel(QStringLiteral("chi_sim")), QStringLiteral("chi_sim"));
}

// ---- the service

TEST(RecognitionService, SettingsAreStoredAndOffMeansNoQueue) {
  quarvel::test::TempLibrary lib;
  Tessdata data{"eng", "deu", "fra"};
  auto log = std::make_shared<QueueLog>();
  {
    // The inner block destroys this service before the settings are read back, so what is checked
    // afterwards comes from the storage.
    RecognitionService s(lib.storage, {FakeQueues(log), data.dir.path()});
    EXPECT_TRUE(s.enabled());  // on by default
    EXPECT_EQ(s.languages(), (QStringList{"deu", "eng", "fra"}));
    // The list is sorted by code, not kept in the order of the files made above, so English, the
    // default, is at index 1.
    EXPECT_EQ(s.languageIndex(), 1);
    EXPECT_EQ(s.languageLabels().value(0), QStringLiteral("German (deu)"));
    EXPECT_FALSE(s.running());  // nothing before the app has started
    s.start();
    EXPECT_TRUE(s.running());
    EXPECT_EQ(log->starts, 1);

    // A running queue is told the new language and not made again. The check further down that
    // made is still 1 depends on that.
    s.selectLanguage(0);
    EXPECT_EQ(s.language(), QStringLiteral("deu"));
    EXPECT_EQ(log->languages, (std::vector<std::string>{"eng", "deu"}));  // made in eng, then told deu
    s.setLanguage(QStringLiteral("xyz"));                                 // not installed: refused
    // The list has three entries, so 7 is out of range. Like the language that is not installed,
    // it leaves German selected.
    s.selectLanguage(7);
    EXPECT_EQ(s.language(), QStringLiteral("deu"));

    s.setEnabled(false);
    EXPECT_FALSE(s.running());
    EXPECT_EQ(log->stops, 1);
    // The queue has not only been stopped but destroyed: the pointer is null because its
    // destructor ran.
    EXPECT_EQ(log->live, nullptr);
  }
  EXPECT_EQ(ocr::LoadRecognitionSettings(lib.storage), (ocr::RecognitionSettings{false, "deu"}));

  // The next start keeps both: off, no queue made; on again, a queue in German.
  RecognitionService s(lib.storage, {FakeQueues(log), data.dir.path()});
  EXPECT_FALSE(s.enabled());
  EXPECT_EQ(s.languageIndex(), 0);
  // The call is remembered even though recognition is off. That is why switching it on further
  // down makes and starts a queue without another start.
  s.start();
  EXPECT_FALSE(s.running());
  EXPECT_EQ(log->made, 1);
  s.wake();  // nothing to wake
  EXPECT_EQ(log->wakes, 0);
  s.setEnabled(true);
  EXPECT_TRUE(s.running());
  EXPECT_EQ(log->made, 2);
  EXPECT_EQ(log->languages.back(), "deu");
  EXPECT_TRUE(ocr::LoadRecognitionSettings(lib.storage).enabled);
}

// The queue starts after the start-up sequence, from a posted call, and stops when the
// process ends.
TEST(RecognitionService, StartsAfterTheStartUpSequenceAndStopsAtExit) {
  test::LibraryApp l;
  auto log = std::make_shared<QueueLog>();
  // Put in before the start-up call, so that the service started later is the one with the fake
  // queue.
  l.app->setRecognitionService(
      std::make_unique<RecognitionService>(l.lib.storage, RecognitionService::Options{FakeQueues(log), {}}));
  test::EndCounter end;
  end.attach(*l.app);
  l.app->creationCompleteHandler(nullptr);
  EXPECT_TRUE(l.app->started());
  // Start-up has posted the start but not made it, so the service still stands idle until the
  // events are processed.
  EXPECT_FALSE(l.app->recognition()->running());
  ASSERT_TRUE(test::ProcessPostedEvents());
  EXPECT_TRUE(l.app->recognition()->running());
  EXPECT_EQ(log->starts, 1);

  l.app->AskToExit_Close(QVariantList{99});
  EXPECT_EQ(end.count, 1);
  EXPECT_FALSE(l.app->recognition()->running());
  EXPECT_EQ(log->stops, 1);
}

// The missing language is added to the list, so the stored choice keeps an index. Were it left
// out, the selection would have to move to another language and the user's setting would be lost.
TEST(RecognitionService, AStoredLanguageWhoseDataWentStaysSelected) {
  quarvel::test::TempLibrary lib;
  Tessdata data{"eng"};
  ASSERT_TRUE(ocr::SaveRecognitionSettings(lib.storage, {true, "ita"}));
  // No factory is given and none is needed, because this service is not started.
  RecognitionService s(lib.storage, {{}, data.dir.path()});
  EXPECT_EQ(s.languages(), (QStringList{"eng", "ita"}));
  EXPECT_EQ(s.languageIndex(), 1);
}

TEST(RecognitionService, PendingDocumentsAreToldOnTheUiThread) {
  quarvel::test::TempLibrary lib;
  auto log = std::make_shared<QueueLog>();
  RecognitionService s(lib.storage, {FakeQueues(log, {"1709283600000", "1713868200000"}), {}});
  QSignalSpy done(&s, &RecognitionService::documentDone);
  s.start();
  // The reports come from another thread and reach the service through the event loop. Waiting
  // with qWaitFor runs that loop; a plain check at this point could still see a count of 0.
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.pendingCount() == 2; }, 5000));
  EXPECT_TRUE(s.busy());
  EXPECT_TRUE(s.isPending(QStringLiteral("1709283600000")));
  EXPECT_FALSE(s.isPending(QStringLiteral("1712059200000")));
  EXPECT_EQ(s.progressText(), QStringLiteral("Recognising text… 2 documents"));

  // When finish returns, its thread has ended and the news has been handed over, but the signal is
  // still to be delivered, hence the wait that follows.
  log->live->finish("1709283600000");
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 5000));
  EXPECT_EQ(done[0][0].toString(), QStringLiteral("1709283600000"));
  EXPECT_TRUE(done[0][1].toBool());
  EXPECT_EQ(s.pendingIds(), QStringList{QStringLiteral("1713868200000")});
  EXPECT_EQ(s.progressText(), QStringLiteral("Recognising text… 1 document"));

  log->live->finish("1713868200000");
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 5000));
  EXPECT_FALSE(s.busy());
  // With nothing pending the text is empty, which lets a screen hide its indicator.
  EXPECT_EQ(s.progressText(), QString());
}

// Every change the screens make wakes the queue; renames, moves and deletes show in the
// next search at once.
TEST(RecognitionService, SavesAndLibraryChangesWakeTheQueueAndReachTheSearch) {
  test::LibraryApp l;
  auto log = std::make_shared<QueueLog>();
  l.app->setRecognitionService(
      std::make_unique<RecognitionService>(l.lib.storage, RecognitionService::Options{FakeQueues(log), {}}));
  SeedLibrary(l.lib.storage);
  RecognitionService* service = l.app->recognition();
  service->start();
  // Taking the result of the future blocks until the search is done, so each check sees the
  // library as the last change left it. No folder means the whole library.
  auto names = [&](const QString& query, std::optional<QString> folder = std::nullopt) {
    QStringList out;
    for (const SearchResult& r : service->search(query, folder).result().results) out << Q(r.document.File_Name);
    return out;
  };
  QStringList harbour = names(QStringLiteral("harbour"));
  // Sorted, because the check is about which documents are found and not about their ranking.
  harbour.sort();
  EXPECT_EQ(harbour, (QStringList{"Anna Weber", "Bakery receipt", "Lease agreement"}));
  EXPECT_EQ(names(QStringLiteral("harbour"), QStringLiteral("3000000")), QStringList{QStringLiteral("Bakery receipt")});

  // A save.
  quarvel::test::WriteFile(l.lib.storage.PrivateFile("Photo.jpg"), test::PageJpeg(595, 842));
  {
    SaveToDatabase save;
    save.setApp(l.app.get());
    save.setScreenData({{"scan_width", 595}, {"scan_height", 842}, {"File_Type", "Single"}, {"PageNum", 0}});
    save.componentComplete();
    // The wakes are compared with the count just before the action, so the test does not depend on
    // how many came earlier.
    const int before = log->wakes;
    save.setFileName(QStringLiteral("X"));  // refused: no save, no wake
    EXPECT_FALSE(save.cmd_next());
    EXPECT_EQ(log->wakes, before);
    save.setFileName(QStringLiteral("Parking permit"));
    ASSERT_TRUE(save.cmd_next());
    EXPECT_EQ(log->wakes, before + 1);
  }
  // The fake queue writes no text, so the new document can only be found by its name.
  EXPECT_EQ(names(QStringLiteral("parking")), QStringList{QStringLiteral("Parking permit")});

  // A rename in the viewer.
  auto view_of = [&](const char* id) {
    // The viewer gets its record from the table as it is now, so it opens with the latest name and
    // folder. An id that is not in the table would leave it without a document.
    auto view = std::make_unique<FileView>();
    view->setApp(l.app.get());
    for (const auto& d : test::Documents(l.lib.storage))
      if (d.File_ID == id) view->setScreenData(DocumentScreenData(d));
    view->componentComplete();
    return view;
  };
  {
    auto view = view_of("1713868200000");
    // Renaming, deleting and the two folder actions below come in two steps, the request and its
    // confirmation. The wake is counted around the second, which makes the change.
    view->EditFile();
    const int before = log->wakes;
    ASSERT_TRUE(view->EditFileConfirm(QStringLiteral("Croissant receipt")));
    EXPECT_EQ(log->wakes, before + 1);
  }
  EXPECT_EQ(names(QStringLiteral("croissant")), QStringList{QStringLiteral("Croissant receipt")});
  EXPECT_EQ(names(QStringLiteral("bakery")), QStringList{QStringLiteral("Croissant receipt")});  // by its text
  {
    auto view = view_of("1712059200000");
    view->DeleteFile();
    const int before = log->wakes;
    ASSERT_TRUE(view->DeleteFileConfirm());
    EXPECT_EQ(log->wakes, before + 1);
  }
  EXPECT_EQ(names(QStringLiteral("electricity")), QStringList());

  // Folder management: all of Receipts,Bills into Personal Docs, then Personal Docs deleted.
  Manage manage;
  manage.setApp(l.app.get());
  manage.componentComplete();
  // The numbers are positions in the folder list: 2 is Receipts,Bills and 0 is Personal Docs.
  manage.setSourceIndex(2);
  manage.setTargetIndex(0);
  manage.MoveFilesFun();
  int before = log->wakes;
  ASSERT_TRUE(manage.MoveFilesConfirm());
  EXPECT_EQ(log->wakes, before + 1);
  EXPECT_EQ(names(QStringLiteral("croissant"), QStringLiteral("1000000")),
            QStringList{QStringLiteral("Croissant receipt")});
  EXPECT_EQ(names(QStringLiteral("croissant"), QStringLiteral("3000000")), QStringList());
  manage.selectFolder(0);
  manage.DeleteFolder_Fun();
  before = log->wakes;
  ASSERT_TRUE(manage.DeleteFolderConfirm());
  EXPECT_EQ(log->wakes, before + 1);
  // Deleting the folder takes its documents along: the lease that was always there and the receipt
  // moved in just before. Of the three that mention the harbour, the card in the other folder is
  // left.
  EXPECT_EQ(names(QStringLiteral("harbour")), QStringList{QStringLiteral("Anna Weber")});
}

TEST(SearchResults, TypingWaitsForAPauseAndClearingEmptiesTheResults) {
  test::LibraryApp l;
  SeedLibrary(l.lib.storage);
  SearchResultModel m;
  m.attach(l.app->recognition(), std::nullopt, 1920);
  // The model is reset when results arrive, so the number of resets tells how many searches
  // reached it.
  QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
  EXPECT_FALSE(m.active());

  // Each key restarts the wait: one search for the word, none for its first letters.
  for (const char* typed : {"h", "ha", "har", "harbour"}) m.setQuery(QString::fromLatin1(typed));
  EXPECT_TRUE(m.active());
  // The model counts as searching during the wait too, so an empty list is not yet taken for
  // nothing found.
  EXPECT_TRUE(m.searching());
  EXPECT_EQ(m.count(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.searching(); }, 5000));
  EXPECT_EQ(resets.count(), 1);
  ASSERT_EQ(m.count(), 3);
  EXPECT_FALSE(m.nothingFound());
  QStringList names;
  for (int i = 0; i < m.count(); ++i) names << m.data(m.index(i), DocumentListModel::FieldRole("File_Name")).toString();
  names.sort();
  EXPECT_EQ(names, (QStringList{"Anna Weber", "Bakery receipt", "Lease agreement"}));
  for (int i = 0; i < m.count(); ++i) {
    const QString name = m.data(m.index(i), DocumentListModel::FieldRole("File_Name")).toString();
    // The match ignores case, but the snippet keeps the document's own spelling: typed as harbour,
    // shown as Harbour.
    EXPECT_TRUE(
        m.data(m.index(i), SearchResultModel::SnippetRole).toString().contains(QStringLiteral("<b>Harbour</b>")))
        << name.toStdString();
    if (name == QLatin1String("Bakery receipt")) {
      EXPECT_EQ(m.data(m.index(i), DocumentListModel::SizeTextRole).toString(), QStringLiteral("1.00 MB"));
    }
  }
  EXPECT_TRUE(m.roleNames().values().contains("snippet"));

  m.setQuery(QStringLiteral("zzqqx"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.searching(); }, 5000));
  EXPECT_TRUE(m.nothingFound());

  // A result that comes back after the field was cleared is not shown.
  m.setQuery(QStringLiteral("receipt"));
  // Waits 20 ms longer than the typing pause, so that the search for this word has been sent off
  // before the field is cleared.
  QTest::qWait(SearchResultModel::kDebounceMs + 20);
  // Blanks alone count as an empty query, so this clears the model.
  m.setQuery(QStringLiteral("  "));
  EXPECT_FALSE(m.active());
  EXPECT_FALSE(m.searching());
  // The search is allowed to finish and its result is then delivered through the event loop. The
  // model has to drop it, or the rows would appear under an empty field.
  l.app->recognition()->waitForSearches();
  EXPECT_TRUE(test::ProcessPostedEvents());
  EXPECT_EQ(m.count(), 0);
  EXPECT_FALSE(m.nothingFound());
}

// The real queue: a page saved by the save screen gets its text in the background, and the
// search finds it by a word of it.
TEST(RecognitionService, TheBackgroundQueueRecognisesASavedPage) {
  test::LibraryApp l;
  l.app->setRecognitionService(std::make_unique<RecognitionService>(
      l.lib.storage, RecognitionService::Options{RecognitionService::BackgroundQueue(2), {}}));
  RecognitionService* service = l.app->recognition();
  bool seen_pending = false;
  // Remembers whether the service was busy at any report. The page may be done by the time the
  // test looks, so asking once afterwards would not show it.
  QObject::connect(service, &RecognitionService::statusChanged, [&] { seen_pending |= service->busy(); });
  QSignalSpy done(service, &RecognitionService::documentDone);
  service->start();

  // A page of printed text at the 96 DPI tier.
  const QStringList families = LoadEmbeddedFonts();
  QImage page(793, 1122, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    // The painter has its own block because it must be finished before the picture is saved.
    QPainter p(&page);
    QFont font(families.value(0));
    // Given in pixels and not in points, so the letters have the same height whatever resolution
    // the screen reports.
    font.setPixelSize(30);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(80, 160, QStringLiteral("Harbour Street Bakery"));
    p.drawText(80, 220, QStringLiteral("Sourdough loaves and croissants"));
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(page.save(&buffer, "JPEG", 92));
  quarvel::test::WriteFile(l.lib.storage.PrivateFile("Photo.jpg"), jpeg.toStdString());

  SaveToDatabase save;
  save.setApp(l.app.get());
  // The same width and height as the picture written above, as a scan would hand them over.
  save.setScreenData({{"scan_width", 793}, {"scan_height", 1122}, {"File_Type", "Single"}, {"PageNum", 0}});
  save.componentComplete();
  save.setFileName(QStringLiteral("Receipt"));
  ASSERT_TRUE(save.cmd_next());
  const auto rows = test::Documents(l.lib.storage);
  ASSERT_EQ(rows.size(), 1u);

  // This is real recognition, which can be slow on a busy machine. The long limit costs nothing
  // otherwise, as the wait ends when the signal arrives.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 120000));
  EXPECT_EQ(done[0][0].toString(), Q(rows[0].File_ID));
  EXPECT_TRUE(done[0][1].toBool());
  EXPECT_TRUE(seen_pending);
  EXPECT_FALSE(service->busy());
  const auto text = ocr::ReadDocumentText(l.lib.storage, rows[0].File_ID);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Sourdough"), std::string::npos) << *text;
  // The search is typed in lower case and comes back with the capital from the page, so the
  // snippet was made from the recognised text and not from the name, Receipt.
  const auto found = service->search(QStringLiteral("sourdough"), std::nullopt).result().results;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].document.File_ID, rows[0].File_ID);
  EXPECT_TRUE(found[0].snippet.contains(QStringLiteral("<b>Sourdough</b>"))) << found[0].snippet.toStdString();
}

// ---- the real QML

class TextSearchWindow : public test::AppWindowTest<> {
 protected:
  // A fixed device, so that sizes and pictures do not depend on the machine. The tests fill the
  // library and set configure before they call this.
  void start() { StartApp(QStringLiteral("1080x1920@480")); }

  std::vector<QQuickItem*> rows(const char* list) const { return AppWindowTest::rows(list, "DocumentItemRenderer"); }
  // Taps the folder of that name in the folders list.
  void openFolder(const char* name) {
    // Set by the search below, which runs again until the list has made its rows. The view keeps
    // them as children of its contentItem, not of itself.
    QQuickItem* folder = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QQuickItem* view = item("MainList");
          auto* content = view ? qvariant_cast<QQuickItem*>(view->property("contentItem")) : nullptr;
          for (QQuickItem* c : content ? content->childItems() : QList<QQuickItem*>())
            if (childText(c, "lb_Title") == QLatin1String(name)) folder = c;
          return folder != nullptr;
        },
        10000));
    click(folder);
  }
  static QQuickItem* child(QQuickItem* root, const char* name) {
    return root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
  }
  QStringList titles(const char* list) const {
    QStringList out;
    for (QQuickItem* r : rows(list)) out << childText(r, "lb_Title");
    return out;
  }
  void type(const QString& query) {
    QQuickItem* field = item("searchField");
    ASSERT_NE(field, nullptr);
    // Puts the text into the field in one go, without key events, so the search follows after a
    // single typing pause.
    field->setProperty("text", query);
  }
  // The search for what the field holds has come back and its rows are made.
  bool resultsShown(int n) {
    // A missing list gives a null model and so false, which lets the tests poll this from the
    // moment they type. The row count is checked as well because the rows are made after the model
    // has its results.
    auto* model = qobject_cast<SearchResultModel*>(
        item("SearchResults") ? item("SearchResults")->property("model").value<QObject*>() : nullptr);
    return model && !model->searching() && static_cast<int>(rows("SearchResults").size()) == n;
  }
  void openDocuments() {
    click(item("cmd_documents"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("DocumentsWin"); }, 10000));
  }
};

TEST_F(TextSearchWindow, TheFoldersScreenSearchesTheLibraryByTextAndName) {
  // The library is filled before the window opens, so the first screens already read the full
  // tables.
  SeedLibrary(lib.storage);
  start();
  openDocuments();
  ASSERT_NE(item("MainList"), nullptr);
  EXPECT_EQ(item("SearchResults"), nullptr);

  type(QStringLiteral("harbour"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(3); }, 10000));
  // One list is swapped for the other and not laid over it, so a tap cannot reach a folder behind
  // the results.
  EXPECT_EQ(item("MainList"), nullptr);  // the results in its place
  QStringList found = titles("SearchResults");
  found.sort();
  EXPECT_EQ(found, (QStringList{"Anna Weber", "Bakery receipt", "Lease agreement"}));
  QQuickItem* bakery = nullptr;
  for (QQuickItem* r : rows("SearchResults"))
    if (childText(r, "lb_Title") == QLatin1String("Bakery receipt")) bakery = r;
  ASSERT_NE(bakery, nullptr);
  // The document's row as the list shows it, with the words around the match under it.
  EXPECT_EQ(childText(bakery, "lb_Size"), QStringLiteral("1.00 MB"));
  EXPECT_EQ(childText(bakery, "lb_Type"), QStringLiteral("A4 Single Page"));
  EXPECT_EQ(childText(bakery, "lb_format"), QStringLiteral("Pages :1"));
  EXPECT_TRUE(childText(bakery, "lb_snippet").contains(QStringLiteral("<b>Harbour</b> Street Bakery")))
      << childText(bakery, "lb_snippet").toStdString();
  EXPECT_TRUE(child(bakery, "lb_snippet")->isVisible());
  // A row with a snippet is taller than a quarter of the stage: 1920 / 4 is 480 pixels.
  EXPECT_GT(bakery->height(), 1920 / 4.0);
  EXPECT_FALSE(child(bakery, "textPending")->isVisible());
  SaveShot(QStringLiteral("search"));

  // Tapping a result opens the viewer on that document.
  click(bakery);
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, 10000));
  auto* view = qobject_cast<FileView*>(find("FileView"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(DocumentOfScreenData(view->screenData()).value_or(DocumentRecord{}).File_ID, "1713868200000");
  EXPECT_EQ(text("lb_title"), QStringLiteral("Bakery receipt"));
  // Renamed there, it shows under its new name when the results show again.
  view->EditFile();
  ASSERT_TRUE(view->EditFileConfirm(QStringLiteral("Croissant receipt")));
  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("DocumentsWin"); }, 10000));
  // Waiting for the number of rows alone would not do, since there were three before the rename as
  // well. The new title shows that the search was made again.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return resultsShown(3) && titles("SearchResults").contains("Croissant receipt"); }, 10000));

  // By name; a word that is nowhere.
  type(QStringLiteral("electricity bill"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(1); }, 10000));
  EXPECT_EQ(titles("SearchResults"), QStringList{QStringLiteral("Electricity bill March")});
  EXPECT_EQ(find("lb_noResults"), nullptr);
  // This document has no text yet, so the hit is on its name, and the bold word in the snippet is
  // taken from there.
  type(QStringLiteral("tax"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(1); }, 10000));
  EXPECT_EQ(titles("SearchResults"), QStringList{QStringLiteral("Tax return 2023")});
  EXPECT_EQ(childText(rows("SearchResults")[0], "lb_snippet").contains(QStringLiteral("<b>")), true);
  type(QStringLiteral("zebra"));
  // The label exists only while there is nothing to show, so the test waits for it to be created
  // and not just for an empty list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(0) && find("lb_noResults"); }, 10000));
  EXPECT_EQ(text("lb_noResults"), QStringLiteral("No documents found"));

  // Clearing shows the folders again.
  click(item("cmd_clearSearch"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("MainList") != nullptr; }, 10000));
  EXPECT_EQ(item("SearchResults"), nullptr);
  EXPECT_EQ(find("lb_noResults"), nullptr);
  EXPECT_EQ(item("searchField")->property("text").toString(), QString());
  EXPECT_EQ(text("lb_title"), QStringLiteral("My Documents"));
}

TEST_F(TextSearchWindow, AFoldersListSearchesThatFolderOnly) {
  SeedLibrary(lib.storage);
  start();
  openDocuments();
  openFolder("Receipts,Bills");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin") && rows("MainList").size() == 2; }, 10000));

  type(QStringLiteral("harbour"));  // in three folders, one of them this one
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(1); }, 10000));
  EXPECT_EQ(titles("SearchResults"), QStringList{QStringLiteral("Bakery receipt")});
  EXPECT_EQ(text("lb_Totalfiles"), QStringLiteral("Files: 2"));  // the folder's figures stay
  // This leaves no rows even though the library holds a match, so the limit to the folder applies
  // to the search itself.
  type(QStringLiteral("lease"));                                 // only in another folder
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(0) && find("lb_noResults"); }, 10000));

  // The word stands in the texts of both documents here. The lease has it too, but lies in another
  // folder, so two rows are expected and not three.
  type(QStringLiteral("eur"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return resultsShown(2); }, 10000));
  click(rows("SearchResults")[1]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, 10000));
  auto* view = qobject_cast<FileView*>(find("FileView"));
  ASSERT_NE(view, nullptr);
  const QString opened = Q(DocumentOfScreenData(view->screenData()).value_or(DocumentRecord{}).File_Name);
  // Which of the two comes second is not fixed by the test. The name is taken from the viewer, and
  // after going back the second row must carry the same one.
  EXPECT_TRUE(opened == QLatin1String("Bakery receipt") || opened == QLatin1String("Electricity bill March"));
  EXPECT_EQ(text("lb_title"), opened);
  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin") && resultsShown(2); }, 10000));
  EXPECT_EQ(titles("SearchResults").value(1), opened);

  item("searchField")->setProperty("text", QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("MainList") != nullptr && rows("MainList").size() == 2; }, 10000));
  EXPECT_EQ(item("SearchResults"), nullptr);
}

TEST_F(TextSearchWindow, PendingTextShowsOnHomeAndOnTheRowsUntilItIsDone) {
  SeedLibrary(lib.storage);
  auto log = std::make_shared<QueueLog>();
  Tessdata data{"deu", "eng"};
  // The fixture runs this on its app while starting, so the service with the fake queue is there
  // before the start-up sequence starts it.
  configure = [&](Quarvel& app) {
    app.setRecognitionService(std::make_unique<RecognitionService>(
        lib.storage,
        RecognitionService::Options{FakeQueues(log, {"1713868200000", "1712059200000"}), data.dir.path()}));
  };
  start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("lb_recognition") != nullptr; }, 10000));
  EXPECT_EQ(text("lb_recognition"), QStringLiteral("Recognising text… 2 documents"));
  EXPECT_EQ(log->starts, 1);
  SaveShot(QStringLiteral("text_pending_home"));

  openDocuments();
  openFolder("Receipts,Bills");
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin") && rows("MainList").size() == 2; }, 10000));
  // Reads the marks from the rows on screen, top to bottom. The bakery receipt was added before
  // the electricity bill, so it is the first value, and finishing it gives false, true.
  auto marks = [&] {
    std::vector<bool> out;
    for (QQuickItem* r : rows("MainList")) out.push_back(child(r, "textPending")->isVisible());
    return out;
  };
  EXPECT_EQ(marks(), (std::vector<bool>{true, true}));
  SaveShot(QStringLiteral("text_pending_files"));
  log->live->finish("1713868200000");
  ASSERT_TRUE(QTest::qWaitFor([&] { return marks() == std::vector<bool>{false, true}; }, 10000));

  // Off in the settings: the queue stops and every mark goes.
  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("DocumentsWin"); }, 10000));
  click(item("cmd_home"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, 10000));
  // The screen was hidden when the document was finished, so this also checks that its text
  // follows the count when it is shown again.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return text("lb_recognition") == QStringLiteral("Recognising text… 1 document"); }, 10000));
  click(item("cmd_settings"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return find("sw_recogniseText") != nullptr && !TransitionsRunning(window()); }, 10000));
  EXPECT_TRUE(item("sw_recogniseText")->property("checked").toBool());
  // The installed languages, the stored one selected; another one is stored and told to the queue.
  QQuickItem* languages = item("cb_language");
  EXPECT_EQ(languages->property("count").toInt(), 2);
  EXPECT_EQ(languages->property("currentText").toString(), QStringLiteral("English (eng)"));
  // Raises the signal that choosing an entry in the box would raise, without opening its popup.
  // Index 0 is German, as the languages are sorted by code.
  ASSERT_TRUE(QMetaObject::invokeMethod(languages, "activated", Q_ARG(int, 0)));
  EXPECT_EQ(languages->property("currentText").toString(), QStringLiteral("German (deu)"));
  EXPECT_EQ(ocr::LoadRecognitionSettings(lib.storage).language, "deu");
  EXPECT_EQ(log->languages.back(), "deu");
  click(item("sw_recogniseText"));
  // One document is still pending at this point, so the indicator must go because recognition is
  // off and not because the work is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app()->recognition()->running(); }, 10000));
  EXPECT_FALSE(item("sw_recogniseText")->property("checked").toBool());
  EXPECT_FALSE(item("cb_language")->isEnabled());
  EXPECT_EQ(log->stops, 1);
  EXPECT_EQ(ocr::LoadRecognitionSettings(lib.storage), (ocr::RecognitionSettings{false, "deu"}));
  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, 10000));
  // Both are looked up and must be missing, so the home screen removes the indicator and does not
  // leave an empty one behind.
  EXPECT_EQ(find("lb_recognition"), nullptr);
  EXPECT_EQ(find("recognitionIndicator"), nullptr);
}

}  // namespace
}  // namespace quarvel::app
