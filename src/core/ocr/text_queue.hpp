#pragma once
// Recognising the library's documents in the background.
//
// Nothing is queued in a file: which documents still need their text is derived from the
// document table and "TextState.dat" (text_store.hpp). A document is pending when its PDF
// exists and the state names no entry for that very PDF (a new save, a PDF rewritten
// since, or one done before the state was lost). So saving a document is enqueueing it,
// a queue killed half-way resumes where it stopped (the document under way is done
// again), a deleted document is skipped and a changed PDF is done again.
//
// A document is done in one step that cannot be seen half-way: its pages are recognised,
// the PDF with the text layer is made in memory, then, under the library lock and only if
// the row still exists and the PDF is still the one that was read, it replaces the PDF
// (temporary file and rename), and the text, the state and the search index follow.
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage.hpp"

namespace quarvel::ocr {

// The pending documents' ids, in table order.
std::vector<std::string> PendingDocuments(const Storage& storage);

// One program at a time recognises a library's documents: whoever holds "recognition.lock"
// in the private storage (an flock, let go when the holder ends, even when it is killed).
// The background queue holds it only while it works on a batch, so a waiting program gets
// its turn between batches.
class RecognitionLock {
 public:
  // wait: block until the lock is free; else try once.
  RecognitionLock(const Storage& storage, bool wait);
  ~RecognitionLock();
  RecognitionLock(const RecognitionLock&) = delete;
  RecognitionLock& operator=(const RecognitionLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The cores this process may run on, and how many threads the background recognition uses
// by default: all of them but one (at least one).
int AvailableCores();
int DefaultRecognitionThreads();

struct DocumentResult {
  bool ok = false;       // the PDF has its text layer and the text is stored
  bool skipped = false;  // deleted (also before it was begun), or its PDF changed while it was
                         // being done: nothing written
  std::string message;   // why not, when neither
  int pages = 0;
  std::string text;  // the recognised text, pages separated by "\f"
};

// Called after each recognised page: (pages done, pages in all). May be called from any
// of the recognition threads, one call at a time.
using PageProgress = std::function<void(int done, int total)>;

using DocumentDone = std::function<void(const std::string& File_ID, const DocumentResult& result)>;

// Recognises these documents now, their pages on up to `threads` threads at once, and writes
// each one's text layer, text, state and index entry; on_document is called (one call at a
// time) as each is finished, whatever the outcome. Answers why recognition cannot run at all
// (no data for the language, ...), "" otherwise; documents not reached then get no call.
// The caller holds the RecognitionLock. progress counts the pages of the current batch.
std::string RecogniseDocuments(const Storage& storage, std::span<const std::string> ids, std::string_view language,
                               int threads, const DocumentDone& on_document, const PageProgress& progress = {});
// The same for one document.
DocumentResult RecogniseDocument(const Storage& storage, std::string_view File_ID, std::string_view language,
                                 int threads, const PageProgress& progress = {});

class TextQueue {
 public:
  struct Options {
    std::string language = "eng";
    int threads = 0;  // 0: DefaultRecognitionThreads()
  };
  TextQueue(Storage storage, Options options);
  ~TextQueue();  // Stop()
  TextQueue(const TextQueue&) = delete;
  TextQueue& operator=(const TextQueue&) = delete;

  // Starts working through the pending documents on background threads.
  void Start();
  // Stops the threads; a document under way is dropped and its PDF stays as it was.
  void Stop();
  // Looks for pending documents again (after a save, a change, a new language).
  void Wake();
  void SetLanguage(std::string language);

  struct Status {
    bool running = false;
    std::vector<std::string> pending;     // waiting or under way, in the order they are done
    std::string current;                  // the first one under way ("" when idle)
    int pages_done = 0, pages_total = 0;  // over the documents under way
    bool waiting = false;                 // another program holds the recognition lock
    std::string error;                    // why recognition cannot run (no language data, ...);
                                          // it waits for Wake or SetLanguage
  };
  Status status() const;
  bool IsPending(std::string_view File_ID) const;

  // Set before Start. Called on a background thread whenever the status changes, and when
  // a document is finished (ok or not); keep them short.
  std::function<void()> on_change;
  DocumentDone on_document;

  // Waits until nothing is pending or under way, or recognition stopped on an error; false
  // when the time ran out first.
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::ocr
