/*
 * Runs text recognition in the background and answers library searches, keeping their threads
 * apart. The queue's callbacks may come on any thread, so they post to the UI thread, where
 * readStatus copies the queue's status into the fields the screens read. Index work goes to
 * search_thread_, which takes its tasks one by one, so a search sees the updates handed over
 * before it. A queue is made only once start has been called and the setting is on; stop ends both
 * sides before the object goes.
 */
#include "services/recognition_service.hpp"

#include <QLocale>
#include <QMetaObject>
#include <QPromise>
#include <algorithm>
#include <map>

#include "ocr/recognizer.hpp"
#include "ocr/text_store.hpp"
#include "qt_bridge.hpp"
#include "search/search_index.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"

namespace quarvel::app {
namespace {

// The library's own queue.
class LibraryQueue : public RecognitionQueue {
 public:
  LibraryQueue(const Storage& storage, const std::string& language, int threads)
      : queue_(storage, ocr::TextQueue::Options{language, threads}) {
    // The callbacks are looked up when they fire, so the service can set them after construction,
    // as long as it does so before start.
    queue_.on_change = [this] {
      if (on_change) on_change();
    };
    queue_.on_document = [this](const std::string& id, const ocr::DocumentResult& result) {
      if (on_document) on_document(id, result.ok);
    };
  }
  void start() override { queue_.Start(); }
  void stop() override { queue_.Stop(); }
  void wake() override { queue_.Wake(); }
  void setLanguage(const std::string& language) override { queue_.SetLanguage(language); }
  ocr::TextQueue::Status status() const override { return queue_.status(); }

 private:
  ocr::TextQueue queue_;
};

// True for a UTF-8 byte of the form 10xxxxxx, which cannot begin a character: in "é" (C3 A9), A9
// gives 0x80 and C3 gives 0xC0.
bool ContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

QString Escaped(std::string_view bytes) { return Q(bytes).toHtmlEscaped(); }

}  // namespace

QString SnippetRichText(const std::string& snippet, const std::vector<std::pair<std::size_t, std::size_t>>& marks) {
  const std::size_t n = snippet.size();
  // Each mark as [begin, end) on character boundaries, in order, without overlaps.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const auto& [start, length] : marks) {
    std::size_t begin = std::min(start, n);
    // Compared with the room left, because begin + length could overflow. With n = 10, a mark at 8
    // of length 5 has 5 > 2 and ends at 10.
    std::size_t end = length > n - begin ? n : begin + length;
    while (begin > 0 && begin < n && ContinuationByte(static_cast<unsigned char>(snippet[begin]))) --begin;
    while (end < n && ContinuationByte(static_cast<unsigned char>(snippet[end]))) ++end;
    // A mark that starts at or past the end of the text, or has no length on a boundary, is empty
    // here and is dropped.
    if (end > begin) ranges.emplace_back(begin, end);
  }
  std::sort(ranges.begin(), ranges.end());
  QString out;
  std::size_t at = 0;
  const std::string_view text(snippet);
  // Copies the text once from left to right; `at` is the end of what is already written. For [2,6)
  // and [4,9) the second range is cut to [6,9), and a range wholly inside an earlier one is
  // skipped. This relies on the sort above.
  for (auto [begin, end] : ranges) {
    if (end <= at) continue;
    begin = std::max(begin, at);
    out += Escaped(text.substr(at, begin - at));
    out += QStringLiteral("<b>") + Escaped(text.substr(begin, end - begin)) + QStringLiteral("</b>");
    at = end;
  }
  out += Escaped(text.substr(at));
  return out;
}

QString LanguageLabel(const QString& code) {
  const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part2);
  if (language == QLocale::AnyLanguage) return code;
  return QStringLiteral("%1 (%2)").arg(QLocale::languageToString(language), code);
}

RecognitionService::RecognitionService(Storage storage, Options options, QObject* parent)
    : QObject(parent), storage_(std::move(storage)), options_(std::move(options)) {
  const ocr::RecognitionSettings settings = ocr::LoadRecognitionSettings(storage_);
  enabled_ = settings.enabled;
  language_ = Q(settings.language);
  const auto tessdata = options_.tessdata.empty() ? ocr::DefaultTessdataDir() : options_.tessdata;
  for (const std::string& code : ocr::InstalledLanguages(tessdata)) languages_.append(Q(code));
  // The stored language stays selectable even when its data went away since.
  if (!language_.isEmpty() && !languages_.contains(language_)) languages_.append(language_);
  // One thread, kept for the service's life: searches and updates run one after another.
  search_thread_.setMaxThreadCount(1);
  search_thread_.setExpiryTimeout(-1);
}

// Queue callbacks and search tasks hold `this`, so both must have ended before the members are
// destroyed.
RecognitionService::~RecognitionService() { stop(); }

RecognitionQueueFactory RecognitionService::BackgroundQueue(int threads) {
  return [threads](const Storage& storage, const std::string& language) -> std::unique_ptr<RecognitionQueue> {
    return std::make_unique<LibraryQueue>(storage, language, threads);
  };
}

// Before start is called, this stores the choice without making a queue. The signal comes last, so
// its receivers already see the queue started or stopped.
void RecognitionService::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  storeSettings();
  if (on && started_) startQueue();
  if (!on) stopQueue();
  Q_EMIT settingsChanged();
}

void RecognitionService::setLanguage(const QString& language) {
  if (language == language_ || !languages_.contains(language)) return;
  language_ = language;
  storeSettings();
  // A live queue is told of the new language and keeps running; without one, the next startQueue
  // passes it to the factory.
  if (queue_) queue_->setLanguage(language_.toStdString());
  Q_EMIT settingsChanged();
}

void RecognitionService::selectLanguage(int index) {
  if (index >= 0 && index < languages_.size()) setLanguage(languages_[index]);
}

QStringList RecognitionService::languageLabels() const {
  QStringList out;
  for (const QString& code : languages_) out.append(LanguageLabel(code));
  return out;
}

void RecognitionService::storeSettings() {
  // The setting holds for this run even when it could not be stored.
  ocr::SaveRecognitionSettings(storage_, {enabled_, language_.toStdString()});
}

QString RecognitionService::progressText() const {
  if (pending_ids_.isEmpty()) return {};
  const qsizetype n = pending_ids_.size();
  return QStringLiteral("Recognising text… %1 %2")
      .arg(n)
      .arg(n == 1 ? QStringLiteral("document") : QStringLiteral("documents"));
}

void RecognitionService::start() {
  started_ = true;
  if (enabled_) startQueue();
}

// Clearing started_ first means that switching the setting on later makes no queue until start is
// called again. Calling stop twice does no harm, and the destructor relies on that.
void RecognitionService::stop() {
  started_ = false;
  stopQueue();
  search_thread_.waitForDone();
}

void RecognitionService::startQueue() {
  // One queue at a time; an empty factory leaves recognition off in this process.
  if (queue_ || !options_.queue) return;
  queue_ = options_.queue(storage_, language_.toStdString());
  if (!queue_) return;
  queue_->on_change = [this] { postStatus(); };
  queue_->on_document = [this](const std::string& id, bool ok) {
    const QString File_ID = Q(id);
    // The id is copied before posting, since the callback's reference need not outlive the call.
    // The status is read before the signal, so a receiver asking isPending gets the current
    // answer. If the queue is gone by then, readStatus copes with that.
    QMetaObject::invokeMethod(
        this,
        [this, File_ID, ok] {
          readStatus();
          Q_EMIT documentDone(File_ID, ok);
        },
        Qt::QueuedConnection);
  };
  queue_->start();
  readStatus();
}

void RecognitionService::stopQueue() {
  if (!queue_) return;
  // Stop comes before reset, because no callback arrives once it has returned and so none can meet
  // a queue being destroyed.
  queue_->stop();
  queue_.reset();
  readStatus();  // nothing is pending without a queue: the indicators go
}

void RecognitionService::postStatus() {
  // Many changes in a row make one reading of the status on the UI thread.
  if (status_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the status is read: a change during the reading then posts another one.
        // Cleared afterwards, that change could be missed.
        status_posted_ = false;
        readStatus();
      },
      Qt::QueuedConnection);
}

void RecognitionService::readStatus() {
  QStringList ids;
  int done = 0, total = 0;
  if (queue_) {
    const ocr::TextQueue::Status s = queue_->status();
    for (const std::string& id : s.pending) ids.append(Q(id));
    done = s.pages_done;
    total = s.pages_total;
  }
  // Signals only a real difference, so repeated callbacks with the same status do not refresh the
  // screens.
  if (ids == pending_ids_ && done == pages_done_ && total == pages_total_) return;
  pending_ids_ = ids;
  pending_ = QSet<QString>(ids.begin(), ids.end());
  pages_done_ = done;
  pages_total_ = total;
  Q_EMIT statusChanged();
}

void RecognitionService::wake() {
  if (queue_) queue_->wake();
}

// Made on first use, on the search thread; it needs no lock because the tasks there run one at a
// time.
search::SearchIndex& RecognitionService::index() {
  if (!index_) index_ = std::make_unique<search::SearchIndex>(storage_);
  return *index_;
}

void RecognitionService::documentsChanged(const QStringList& File_IDs) {
  std::vector<std::string> ids;
  for (const QString& id : File_IDs) ids.push_back(id.toStdString());
  // The next search runs after this update, on the same thread.
  search_thread_.start([this, ids = std::move(ids)] {
    for (const std::string& id : ids) index().Update(id);
  });
  // The queue is woken straight away, without waiting for the index update.
  wake();
}

QFuture<SearchResults> RecognitionService::search(const QString& query, const std::optional<QString>& folder_iddir) {
  const std::string q = query.toStdString();
  // No value searches the whole library, while an empty string still counts as a folder to filter
  // by.
  const std::optional<std::string> folder =
      folder_iddir ? std::optional<std::string>(folder_iddir->toStdString()) : std::nullopt;
  // A promise, not QtConcurrent::run: a blocking wait on that future may run the task on the
  // waiting thread, beside an update still running here and before the ones queued first.
  auto promise = std::make_shared<QPromise<SearchResults>>();
  QFuture<SearchResults> future = promise->future();
  // The future counts as started while its task still waits in line. The promise is shared because
  // QPromise cannot be copied, while the task that holds it may be.
  promise->start();
  search_thread_.start([this, promise, query, q, folder] {
    promise->addResult(searchNow(query, q, folder));
    promise->finish();
  });
  return future;
}

SearchResults RecognitionService::searchNow(const QString& query, const std::string& q,
                                            const std::optional<std::string>& folder) {
  {
    SearchResults out;
    out.query = query;
    const std::vector<search::SearchHit> hits =
        index().Search(q, folder ? std::optional<std::string_view>(*folder) : std::nullopt);
    // Without hits the document table need not be read.
    if (hits.empty()) return out;
    // Each hit shows the document's row as the table holds it now; a row gone since is left out.
    std::map<std::string, DocumentRecord, std::less<>> rows;
    const std::string table = RecordStore(storage_).ReadDataFile(kDocumentTable);
    if (records::HasTableLength(table)) {
      records::ForEachRow(table, [&](std::string_view row) {
        DocumentRecord d = DocumentRecord::FromRow(row);
        // The key is copied before the record is moved, since the pair builds its first member
        // first. If an id occurs twice, the first row stays.
        rows.emplace(d.File_ID, std::move(d));
      });
    }
    for (const search::SearchHit& hit : hits) {
      auto it = rows.find(hit.File_ID);
      if (it == rows.end()) continue;
      // The folder is checked again on the current row, so a document moved elsewhere since it was
      // indexed is left out.
      if (folder && it->second.File_Folder != *folder) continue;
      out.results.push_back({it->second, SnippetRichText(hit.snippet, hit.marks)});
    }
    return out;
  }
}

void RecognitionService::waitForSearches() { search_thread_.waitForDone(); }

}  // namespace quarvel::app
