/*
 * Turns the typed query into rows of documents with snippets. Each change of the query restarts
 * the debounce timer, whose timeout starts a search in the service; the future's watcher brings
 * the result back to show, which fills the snippets and the base model's rows together. The
 * generation number ties a result to the search that asked for it.
 */
#include "models/search_result_model.hpp"

#include <QFutureWatcher>

#include "services/recognition_service.hpp"

namespace quarvel::app {

SearchResultModel::SearchResultModel(QObject* parent) : DocumentListModel(parent) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, &SearchResultModel::run);
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
  if (role == SnippetRole) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return snippetAt(index.row());
  }
  return DocumentListModel::data(index, role);
}

QHash<int, QByteArray> SearchResultModel::roleNames() const {
  QHash<int, QByteArray> names = DocumentListModel::roleNames();
  names.insert(SnippetRole, "snippet");
  return names;
}

const QString& SearchResultModel::snippetAt(int index) const {
  // Static, so that the reference handed out for a row without a snippet stays valid.
  static const QString kNone;
  return index >= 0 && index < static_cast<int>(snippets_.size()) ? snippets_[static_cast<std::size_t>(index)] : kNone;
}

void SearchResultModel::attach(RecognitionService* service, std::optional<QString> folder_iddir, int app_height) {
  if (service_ != service) {
    if (service_) disconnect(service_, nullptr, this, nullptr);
    service_ = service;
    // A document that got its text may match now.
    if (service_)
      connect(service_, &RecognitionService::documentDone, this, [this] {
        if (active()) refresh();
      });
  }
  folder_ = std::move(folder_iddir);
  app_height_ = app_height;
}

void SearchResultModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  if (!active()) {
    clear();
    return;
  }
  waiting_ = true;
  // Starting again restarts the wait: keys at 0, 100 and 200 ms give one search, at 350 ms.
  debounce_.start();
  Q_EMIT stateChanged();
}

void SearchResultModel::refresh() {
  if (!active()) return;
  waiting_ = true;
  debounce_.start();
  Q_EMIT stateChanged();
}

void SearchResultModel::clear() {
  debounce_.stop();
  // A search still running no longer matches the number, so its result cannot refill the emptied
  // list.
  ++generation_;
  waiting_ = running_ = false;
  snippets_.clear();
  setItems({}, app_height_);
  Q_EMIT stateChanged();
}

void SearchResultModel::run() {
  waiting_ = false;
  if (!service_ || !active()) {
    running_ = false;
    Q_EMIT stateChanged();
    return;
  }
  const int generation = ++generation_;
  running_ = true;
  auto* watcher = new QFutureWatcher<SearchResults>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != generation_) return;  // the query changed since
    running_ = false;
    const QFuture<SearchResults> future = watcher->future();
    // A cancelled search has no result to read; the list is emptied instead.
    if (future.resultCount() > 0)
      show(future.result());
    else
      show({});
  });
  watcher->setFuture(service_->search(query_, folder_));
  Q_EMIT stateChanged();
}

void SearchResultModel::show(const SearchResults& results) {
  std::vector<DocumentRecord> items;
  std::vector<QString> snippets;
  items.reserve(results.results.size());
  snippets.reserve(results.results.size());
  for (const SearchResult& r : results.results) {
    items.push_back(r.document);
    snippets.push_back(r.snippet);
  }
  // Put in place before setItems, so that a view reading the new rows finds their snippets.
  snippets_ = std::move(snippets);
  setItems(std::move(items), app_height_);
  Q_EMIT stateChanged();
}

}  // namespace quarvel::app
