#pragma once
// SearchResultModel: the results of a search of the library (or of one folder), one row per
// document as the document list shows it, with the snippet of the text around the match.
// It runs the search itself: a new query waits a moment for the next key (typing does not
// start a search per letter), then goes to the recognition service's search thread; a result
// that comes back after the query changed again is dropped.
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

#include "models/document_list_model.hpp"

namespace quarvel::app {

class RecognitionService;
struct SearchResults;

class SearchResultModel : public DocumentListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the library screens")
  // What the search field holds.
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY stateChanged)
  // A query is there: the results show in place of the screen's own list.
  Q_PROPERTY(bool active READ active NOTIFY stateChanged)
  // A search is waiting for the typing to pause, or running.
  Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
  // The search for the query is done and found nothing.
  Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY stateChanged)

 public:
  enum Role { SnippetRole = PagesTextRole + 1 };
  static constexpr int kDebounceMs = 150;

  explicit SearchResultModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Where to search: the whole library, or the folder with that iddir; rows laid out for a
  // stage of that height. A document finished by the recognition searches again.
  void attach(RecognitionService* service, std::optional<QString> folder_iddir, int app_height);

  QString query() const { return query_; }
  void setQuery(const QString& query);
  bool active() const { return !query_.trimmed().isEmpty(); }
  bool searching() const { return waiting_ || running_; }
  bool nothingFound() const { return active() && !searching() && count() == 0; }
  const QString& snippetAt(int index) const;

  // Searches again for the same query (the library may have changed meanwhile).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void stateChanged();

 private:
  void run();
  void show(const SearchResults& results);
  void clear();

  QPointer<RecognitionService> service_;
  std::optional<QString> folder_;
  int app_height_ = 0;
  QString query_;
  QTimer debounce_;
  bool waiting_ = false, running_ = false;
  int generation_ = 0;             // the search whose result may still show
  std::vector<QString> snippets_;  // snippets_[i] belongs to row i
};

}  // namespace quarvel::app
