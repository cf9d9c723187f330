#pragma once
// The app's text recognition and library search, for the app's whole lifetime.
//
// RecognitionService owns the background queue that gives saved documents their text
// (ocr::TextQueue), started a moment after start-up when "Recognise text" is on, woken
// after every save and every change of the library the app makes, and stopped at exit. It
// tells the screens what is pending (the home screen's indicator, the rows' marks) and
// when a document's text is done. It also owns the search index, which it reads and
// updates on a thread of its own, one task after another, so that no search or update
// waits on the UI thread.
#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ocr/text_queue.hpp"
#include "store/document_fields.hpp"
#include "store/storage.hpp"

namespace quarvel::search {
class SearchIndex;
}

namespace quarvel::app {

// What the service needs of a background recognition queue: the library's ocr::TextQueue in
// the app; tests give one whose progress they control.
class RecognitionQueue {
 public:
  virtual ~RecognitionQueue() = default;
  virtual void start() = 0;
  // Stops the threads; no callback comes after it returns.
  virtual void stop() = 0;
  virtual void wake() = 0;
  virtual void setLanguage(const std::string& language) = 0;
  virtual ocr::TextQueue::Status status() const = 0;

  // Set before start. Called on any thread.
  std::function<void()> on_change;
  std::function<void(const std::string& File_ID, bool ok)> on_document;
};

// Makes the queue for a library, recognising in that language.
using RecognitionQueueFactory =
    std::function<std::unique_ptr<RecognitionQueue>(const Storage& storage, const std::string& language)>;

// One search result: the document's row as the table holds it now, and the snippet as rich
// text with the matched words in bold.
struct SearchResult {
  DocumentRecord document;
  QString snippet;
};
struct SearchResults {
  QString query;
  std::vector<SearchResult> results;
};

// The snippet as styled text: HTML special characters escaped, the marked byte ranges in
// <b>…</b>. Ranges out of the text, overlapping or not on character boundaries are mended.
QString SnippetRichText(const std::string& snippet, const std::vector<std::pair<std::size_t, std::size_t>>& marks);

// A recognition language as the settings list shows it: "English (eng)"; the code alone
// when it names no language the locale knows ("chi_sim").
QString LanguageLabel(const QString& code);

class RecognitionService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("provided by the application")
  // The settings, stored as soon as they are set.
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY settingsChanged)
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY settingsChanged)
  // The languages the settings offer (those whose data is installed, and the stored one),
  // their labels, and where the stored one is among them.
  Q_PROPERTY(QStringList languages READ languages NOTIFY settingsChanged)
  Q_PROPERTY(QStringList languageLabels READ languageLabels NOTIFY settingsChanged)
  Q_PROPERTY(int languageIndex READ languageIndex NOTIFY settingsChanged)
  // Whether the queue runs, and what it still has to do.
  Q_PROPERTY(bool running READ running NOTIFY statusChanged)
  Q_PROPERTY(int pendingCount READ pendingCount NOTIFY statusChanged)
  Q_PROPERTY(QStringList pendingIds READ pendingIds NOTIFY statusChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY statusChanged)
  Q_PROPERTY(QString progressText READ progressText NOTIFY statusChanged)

 public:
  struct Options {
    // No queue (empty): nothing is recognised in this process; the settings still work.
    RecognitionQueueFactory queue;
    // Where the installed languages are looked up; empty: the engine's default folder.
    std::filesystem::path tessdata;
  };
  RecognitionService(Storage storage, Options options, QObject* parent = nullptr);
  ~RecognitionService() override;

  // The library's own background queue on all cores but one (or `threads`).
  static RecognitionQueueFactory BackgroundQueue(int threads = 0);

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  QString language() const { return language_; }
  void setLanguage(const QString& language);
  QStringList languages() const { return languages_; }
  QStringList languageLabels() const;
  int languageIndex() const { return static_cast<int>(languages_.indexOf(language_)); }
  Q_INVOKABLE void selectLanguage(int index);

  bool running() const { return queue_ != nullptr; }
  int pendingCount() const { return static_cast<int>(pending_ids_.size()); }
  QStringList pendingIds() const { return pending_ids_; }
  bool busy() const { return !pending_ids_.isEmpty(); }
  QString progressText() const;
  Q_INVOKABLE bool isPending(const QString& File_ID) const { return pending_.contains(File_ID); }

  // Starts the queue when "Recognise text" is on (the app calls it once it has started).
  void start();
  // Stops the queue and waits for the search thread; nothing runs after it.
  void stop();
  // A document was saved: the queue looks for work again.
  Q_INVOKABLE void wake();
  // These documents' rows were renamed, moved or deleted: the index learns it at once and
  // the queue looks again (a deleted one is dropped, a changed one done again).
  void documentsChanged(const QStringList& File_IDs);

  // Searches the library (or one folder) on the search thread.
  QFuture<SearchResults> search(const QString& query, const std::optional<QString>& folder_iddir);
  // Waits until every search and index update handed over so far is done (tests, exit).
  void waitForSearches();

 Q_SIGNALS:
  void settingsChanged();
  void statusChanged();
  // A document's text is done (ok) or could not be made.
  void documentDone(const QString& File_ID, bool ok);

 private:
  void startQueue();
  void stopQueue();
  void storeSettings();
  void postStatus();
  void readStatus();
  // On the search thread only.
  search::SearchIndex& index();
  SearchResults searchNow(const QString& query, const std::string& q, const std::optional<std::string>& folder);

  Storage storage_;
  Options options_;
  bool enabled_ = true;
  QString language_;
  QStringList languages_;
  bool started_ = false;
  std::unique_ptr<RecognitionQueue> queue_;
  QStringList pending_ids_;
  QSet<QString> pending_;
  int pages_done_ = 0, pages_total_ = 0;
  std::atomic<bool> status_posted_{false};
  QThreadPool search_thread_;
  std::unique_ptr<search::SearchIndex> index_;
};

}  // namespace quarvel::app
