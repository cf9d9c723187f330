#include "ocr/text_queue.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>

#include "ocr/recognizer.hpp"
#include "ocr/text_layer.hpp"
#include "ocr/text_store.hpp"
#include "search/search_index.hpp"
#include "store/document_fields.hpp"
#include "store/files.hpp"
#include "store/library_lock.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"

namespace quarvel::ocr {

namespace {

constexpr std::string_view kRecognitionLockFile = "recognition.lock";
constexpr std::uintmax_t kMaxPdfBytes = std::uintmax_t{2} << 30;

// The ids of the document table, in table order, each once.
std::vector<std::string> TableIds(const Storage& storage) {
  const std::string text = RecordStore(storage).ReadDataFile(kDocumentTable);
  std::vector<std::string> ids;
  std::unordered_set<std::string_view> seen;
  records::ForEachRow(text, [&](std::string_view row) {
    std::string_view id = records::getValString("File_ID", row);
    if (seen.insert(id).second) ids.emplace_back(id);
  });
  return ids;
}

// A document on its way: its PDF as read, and its pages' texts as they come.
struct DocJob {
  std::string id;
  std::string pdf;
  FileStamp stamp;
  std::vector<PdfPageImage> images;
  std::vector<std::optional<PageText>> texts;
  std::vector<std::string> why;
  std::atomic<int> remaining{0};
  DocumentResult result;
};

// Reads the document's PDF for recognition. nullopt when there is nothing to do now (no PDF,
// or one being replaced while it was read); a job whose result is set when it failed.
std::optional<std::unique_ptr<DocJob>> LoadJob(const Storage& storage, const std::string& id) {
  if (!IsDocumentId(id)) return std::nullopt;
  const auto path = DocumentPdf(storage, id);
  const auto before = StampOf(path);
  if (!before) return std::nullopt;
  auto bytes = files::ReadWhole(path, kMaxPdfBytes);
  if (!bytes || StampOf(path) != before) return std::nullopt;
  auto job = std::make_unique<DocJob>();
  job->id = id;
  job->pdf = std::move(*bytes);
  job->stamp = *before;
  std::string why;
  auto images = ReadPageImages(job->pdf, &why);
  if (!images) {
    job->result.message = "The PDF cannot be read: " + why;
  } else {
    job->images = std::move(*images);
    job->texts.resize(job->images.size());
    job->why.resize(job->images.size());
    job->remaining = static_cast<int>(job->images.size());
    job->result.pages = static_cast<int>(job->images.size());
  }
  return job;
}

// Writes down how a document ended, for that very PDF, and forgets documents that are no
// longer in the table. Runs under the library lock.
void RecordState(const Storage& storage, const std::string& id, const TextStateEntry& entry) {
  TextState state = LoadTextState(storage);
  state[id] = entry;
  const auto ids = TableIds(storage);
  const std::set<std::string_view> live(ids.begin(), ids.end());
  for (auto it = state.begin(); it != state.end();) {
    if (live.count(it->first)) {
      ++it;
      continue;
    }
    RemoveDocumentText(storage, it->first);
    it = state.erase(it);
  }
  SaveTextState(storage, state);
}

// The document's pages are all recognised (or failed): make the PDF with its text layer and
// put it in place if the document is still the one that was read.
void Commit(const Storage& storage, DocJob& job, std::string_view language) {
  DocumentResult& r = job.result;
  const auto path = DocumentPdf(storage, job.id);
  TextStateEntry failed{job.stamp, true, std::string(language), r.pages};
  std::optional<std::string> with_layer;
  if (r.message.empty()) {
    for (std::size_t i = 0; i < job.texts.size(); ++i) {
      if (!job.texts[i]) {
        r.message = "Page " + std::to_string(i + 1) + " could not be recognised: " + job.why[i];
        break;
      }
    }
  }
  std::vector<PageText> pages;
  if (r.message.empty()) {
    pages.reserve(job.texts.size());
    for (auto& t : job.texts) pages.push_back(std::move(*t));
    std::string why;
    with_layer = WithTextLayer(job.pdf, pages, &why);
    if (!with_layer) r.message = "The text layer cannot be written: " + why;
  }
  {
    LibraryLock lock(storage);
    const bool exists = RecordStore(storage).GetNumRowByField(kDocumentTable, "File_ID", job.id) > 0;
    if (!exists || StampOf(path) != job.stamp) {
      r = DocumentResult{};
      r.skipped = true;
      r.message = exists ? "The PDF changed meanwhile" : "The document was deleted meanwhile";
      return;
    }
    if (!r.message.empty()) {
      RecordState(storage, job.id, failed);
      return;
    }
    if (!files::WriteWhole(path, *with_layer)) {
      r.message = "The PDF cannot be written: " + path.string();
      return;  // the old PDF is as it was; tried again later
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (i) r.text += '\f';
      r.text += pages[i].text;
    }
    const auto stamp = StampOf(path);
    WriteDocumentText(storage, job.id, r.text);
    if (stamp) RecordState(storage, job.id, TextStateEntry{*stamp, false, std::string(language), r.pages});
    r.ok = true;
  }
  search::SearchIndex(storage).Update(job.id);
}

// Recognizers kept from batch to batch: loading a language's data takes a while.
class RecognizerSet {
 public:
  void SetLanguage(std::string language) {
    if (language == language_) return;
    language_ = std::move(language);
    recognizers_.clear();
  }
  const std::string& language() const { return language_; }
  // Recognitions under way stop when it turns true (set before the first Get).
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  // Room for n recognizers; called before the threads that use them start.
  void Reserve(std::size_t n) {
    if (recognizers_.size() < n) recognizers_.resize(n);
  }
  // The i-th recognizer (i below what was reserved), made when first needed. Each thread
  // uses its own, so they are made (loading the language's data) side by side.
  Recognizer& Get(std::size_t i) {
    if (!recognizers_[i]) {
      RecognizerOptions o;
      o.language = language_;
      o.cancel = cancel_;
      recognizers_[i] = std::make_unique<Recognizer>(o);
    }
    return *recognizers_[i];
  }

 private:
  std::string language_ = std::string(kDefaultLanguage);
  const std::atomic<bool>* cancel_ = nullptr;
  std::vector<std::unique_ptr<Recognizer>> recognizers_;
};

struct BatchHooks {
  const std::atomic<bool>* stop = nullptr;
  std::function<void(DocJob&)> on_page;      // after each page (any thread)
  std::function<void(DocJob&)> on_finished;  // after a document's commit (any thread)
};

// How many pages to recognise at once on `threads` cores. A page is one core's work and
// cannot be split, so a last round with a few pages would leave most cores idle: up to a
// quarter more pages than cores share the cores instead (10 pages on 8 cores run as one
// round of 10, not as 8 and then 2).
int WorkersFor(int pages, int threads) {
  threads = std::max(1, threads);
  if (pages <= threads) return std::max(1, pages);
  const int most = threads + threads / 4;
  const int rounds = (pages + most - 1) / most;
  return std::max(threads, (pages + rounds - 1) / rounds);
}

// Recognises the jobs' pages on up to `threads` threads; each document is committed by the
// thread that finishes its last page. Answers an engine error ("" when there was none).
std::string RunBatch(const Storage& storage, std::vector<std::unique_ptr<DocJob>>& jobs, int threads,
                     RecognizerSet& recognizers, const BatchHooks& hooks) {
  std::vector<std::pair<DocJob*, int>> pages;
  for (auto& j : jobs) {
    if (!j->result.message.empty()) continue;
    for (int p = 0; p < static_cast<int>(j->images.size()); ++p) pages.emplace_back(j.get(), p);
  }
  // A document without pages, or one that failed to load, is finished at once.
  for (auto& j : jobs) {
    if (j->result.message.empty() && !j->images.empty()) continue;
    if (j->result.message.empty()) j->result.message = "The PDF has no pages";
    Commit(storage, *j, recognizers.language());
    if (hooks.on_finished) hooks.on_finished(*j);
  }
  if (pages.empty()) return {};
  const int n = WorkersFor(static_cast<int>(pages.size()), threads);
  recognizers.Reserve(static_cast<std::size_t>(n));

  // The engine cannot run at all (no data for the language): no page is taken, nothing is
  // written. Each thread finds it out while making its recognizer.
  std::atomic<bool> engine_failed{false};
  std::string engine_error;
  std::mutex error_mutex;
  std::atomic<std::size_t> next{0};
  auto work = [&](int t) {
    Recognizer& rec = recognizers.Get(static_cast<std::size_t>(t));
    if (!rec.error().empty()) {
      std::lock_guard lock(error_mutex);
      engine_failed = true;
      engine_error = rec.error();
      return;
    }
    for (std::size_t k; !engine_failed && (k = next++) < pages.size();) {
      auto [job, p] = pages[k];
      if (hooks.stop && hooks.stop->load()) return;
      const auto& image = job->images[p];
      std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(image.jpeg.data()), image.jpeg.size());
      job->texts[p] = rec.RecognizeJpeg(bytes, image.dpi(), &job->why[p]);
      if (hooks.stop && hooks.stop->load()) return;
      if (hooks.on_page) hooks.on_page(*job);
      if (--job->remaining == 0) {
        Commit(storage, *job, recognizers.language());
        if (hooks.on_finished) hooks.on_finished(*job);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < n; ++t) pool.emplace_back(work, t);
  work(0);
  for (auto& th : pool) th.join();
  return engine_error;
}

}  // namespace

RecognitionLock::RecognitionLock(const Storage& storage, bool wait) {
  files::MakeDirs(storage.private_dir);
  const auto path = storage.PrivateFile(kRecognitionLockFile);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int rc;
  do {
    rc = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

RecognitionLock::~RecognitionLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> PendingDocuments(const Storage& storage) {
  const TextState state = LoadTextState(storage);
  std::vector<std::string> pending;
  for (std::string& id : TableIds(storage)) {
    if (!IsDocumentId(id)) continue;
    const auto stamp = StampOf(DocumentPdf(storage, id));
    if (!stamp) continue;
    auto it = state.find(id);
    if (it == state.end() || it->second.pdf != *stamp) pending.push_back(std::move(id));
  }
  return pending;
}

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int DefaultRecognitionThreads() { return std::max(1, AvailableCores() - 1); }

std::string RecogniseDocuments(const Storage& storage, std::span<const std::string> ids, std::string_view language,
                               int threads, const DocumentDone& on_document, const PageProgress& progress) {
  RecognizerSet recognizers;
  recognizers.SetLanguage(std::string(language));
  std::mutex progress_mutex;
  int done = 0, total = 0;
  BatchHooks hooks;
  hooks.on_page = [&](DocJob&) {
    std::lock_guard lock(progress_mutex);
    if (progress) progress(++done, total);
  };
  hooks.on_finished = [&](DocJob& job) {
    std::lock_guard lock(progress_mutex);
    if (on_document) on_document(job.id, job.result);
  };
  // In batches of a few pages per thread, so that a whole library is never held at once.
  const int batch_pages = 2 * std::max(1, threads);
  std::size_t i = 0;
  while (i < ids.size()) {
    std::vector<std::unique_ptr<DocJob>> jobs;
    int pages = 0;
    for (; i < ids.size() && pages < batch_pages; ++i) {
      auto job = LoadJob(storage, ids[i]);
      if (!job) {
        DocumentResult r;
        const bool exists = RecordStore(storage).GetNumRowByField(kDocumentTable, "File_ID", ids[i]) > 0;
        r.skipped = !exists;  // deleted since it was named: nothing to do
        r.message = exists ? "The document's PDF cannot be read: " + DocumentPdf(storage, ids[i]).string()
                           : "No document has the id " + ids[i];
        if (on_document) on_document(ids[i], r);
        continue;
      }
      pages += std::max(1, (*job)->result.pages);
      jobs.push_back(std::move(*job));
    }
    {
      std::lock_guard lock(progress_mutex);
      done = 0;
      total = pages;
    }
    std::string error = RunBatch(storage, jobs, threads, recognizers, hooks);
    if (!error.empty()) return error;
  }
  return {};
}

DocumentResult RecogniseDocument(const Storage& storage, std::string_view File_ID, std::string_view language,
                                 int threads, const PageProgress& progress) {
  DocumentResult result;
  const std::string id(File_ID);
  const std::string error = RecogniseDocuments(
      storage, std::span(&id, 1), language, threads, [&](const std::string&, const DocumentResult& r) { result = r; },
      progress);
  if (!error.empty()) result.message = error;
  return result;
}

struct TextQueue::Impl {
  Storage storage;
  int threads = 1;
  TextQueue* owner = nullptr;

  mutable std::mutex mutex;
  std::condition_variable cv;       // wakes the coordinator
  std::condition_variable idle_cv;  // wakes WaitIdle
  bool woken = false;
  bool idle = false;
  std::string language;
  Status status;
  std::atomic<bool> stop{false};
  std::thread coordinator;

  void Changed() {
    if (owner->on_change) owner->on_change();
  }

  void SetStatus(const std::function<void(Status&)>& change) {
    {
      std::lock_guard lock(mutex);
      change(status);
    }
    Changed();
  }

  // Sleeps until woken or stopped, at most `wait`; false when stopped. done: nothing is left
  // that this queue can do now (WaitIdle returns).
  bool Sleep(std::chrono::milliseconds wait, bool done) {
    std::unique_lock lock(mutex);
    if (done) {
      idle = true;
      idle_cv.notify_all();
    }
    cv.wait_for(lock, wait, [&] { return woken || stop.load(); });
    woken = false;
    return !stop.load();
  }

  void Run() {
    RecognizerSet recognizers;
    recognizers.SetCancel(&stop);
    while (!stop.load()) {
      {
        std::lock_guard lock(mutex);
        idle = false;
        woken = false;
        recognizers.SetLanguage(language);
      }
      std::vector<std::string> pending = PendingDocuments(storage);
      SetStatus([&](Status& s) {
        s.pending = pending;
        s.waiting = false;
      });
      if (pending.empty()) {
        if (!Sleep(std::chrono::hours(24), true)) return;
        continue;
      }
      RecognitionLock lock(storage, false);
      if (!lock.held()) {
        SetStatus([](Status& s) { s.waiting = true; });
        if (!Sleep(std::chrono::seconds(1), false)) return;
        continue;
      }
      // A batch: pending documents until every thread has a page.
      std::vector<std::unique_ptr<DocJob>> jobs;
      int pages = 0;
      for (const std::string& id : pending) {
        if (pages >= threads) break;
        auto job = LoadJob(storage, id);
        if (!job) continue;
        pages += std::max(1, (*job)->result.pages);
        jobs.push_back(std::move(*job));
      }
      if (jobs.empty()) {
        // Every pending PDF is being replaced right now: look again shortly.
        if (!Sleep(std::chrono::milliseconds(200), false)) return;
        continue;
      }
      SetStatus([&](Status& s) {
        s.error.clear();
        s.current = jobs.front()->id;
        s.pages_done = 0;
        s.pages_total = pages;
      });
      BatchHooks hooks;
      hooks.stop = &stop;
      hooks.on_page = [&](DocJob&) { SetStatus([](Status& s) { ++s.pages_done; }); };
      hooks.on_finished = [&](DocJob& job) {
        SetStatus([&](Status& s) {
          std::erase(s.pending, job.id);
          if (s.current == job.id) s.current = s.pending.empty() ? "" : s.pending.front();
        });
        if (owner->on_document) owner->on_document(job.id, job.result);
      };
      const std::string error = RunBatch(storage, jobs, threads, recognizers, hooks);
      if (!error.empty()) {
        SetStatus([&](Status& s) {
          s.error = error;
          s.current.clear();
        });
        if (!Sleep(std::chrono::hours(24), true)) return;
        continue;
      }
      SetStatus([](Status& s) {
        s.current.clear();
        s.pages_done = s.pages_total = 0;
      });
    }
  }
};

TextQueue::TextQueue(Storage storage, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->storage = std::move(storage);
  impl_->threads = options.threads > 0 ? options.threads : DefaultRecognitionThreads();
  impl_->language = std::move(options.language);
  impl_->owner = this;
}

TextQueue::~TextQueue() { Stop(); }

void TextQueue::Start() {
  if (impl_->coordinator.joinable()) return;
  impl_->stop = false;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->status.running = true;
    impl_->idle = false;
  }
  impl_->coordinator = std::thread([this] { impl_->Run(); });
}

void TextQueue::Stop() {
  if (!impl_->coordinator.joinable()) return;
  impl_->stop = true;
  impl_->cv.notify_all();
  impl_->coordinator.join();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->status = Status{};
    impl_->idle = true;
  }
  impl_->idle_cv.notify_all();
}

void TextQueue::Wake() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->woken = true;
    impl_->idle = false;
  }
  impl_->cv.notify_all();
}

void TextQueue::SetLanguage(std::string language) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->language = std::move(language);
  }
  Wake();
}

TextQueue::Status TextQueue::status() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->status;
}

bool TextQueue::IsPending(std::string_view File_ID) const {
  std::lock_guard lock(impl_->mutex);
  const auto& p = impl_->status.pending;
  return std::find(p.begin(), p.end(), File_ID) != p.end();
}

bool TextQueue::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->coordinator.joinable()) return true;
  return impl_->idle_cv.wait_for(lock, timeout, [&] { return impl_->idle; });
}

}  // namespace quarvel::ocr
