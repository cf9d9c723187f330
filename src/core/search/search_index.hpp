#pragma once
// The library's full-text index: every document's name and recognised text in an SQLite
// database with FTS5 ("search.db" in the private storage).
//
// The index is derived: the document table ("filedata.dat") and the recognised texts
// (ocr/text_store.hpp) are the truth, and the index can be rebuilt from them at any time.
// It is never trusted blindly: a missing, unreadable, damaged or foreign database is
// deleted and rebuilt, and every search first brings it up to date with the tables (a
// cheap check of the files' stamps when nothing changed), so a rename, move or delete made
// by any program (the app, quarvel-cli, another process) is found at the next search.
//
// Queries: words (all of them must occur), prefixes ("inv*"), quoted phrases ("due date"),
// case and accents ignored ("cafe" finds "Café"). Nothing in a query is an operator of the
// index's own query language: every word is taken as text. Results are ranked (a match in
// the name weighs more than one in the text) and come with a snippet around the match.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/storage.hpp"

namespace quarvel::search {

inline constexpr std::string_view kSearchIndexFile = "search.db";

struct SearchHit {
  std::string File_ID;
  std::string File_Name;
  std::string File_Folder;  // the folder's iddir
  // Some words around the best match in the text (or the name, when only the name matches),
  // with "…" where it was cut; marks are the matched words as byte ranges (start, length).
  std::string snippet;
  std::vector<std::pair<std::size_t, std::size_t>> marks;
  double score = 0;  // higher is better; hits come sorted by it, best first
};

class SearchIndex {
 public:
  // Opens (or builds) the index of this library. Never throws for a bad index file: it is
  // rebuilt. ok() is false only when nothing can be written at all (then searches answer
  // from a fresh in-memory index).
  explicit SearchIndex(Storage storage);
  ~SearchIndex();
  SearchIndex(const SearchIndex&) = delete;
  SearchIndex& operator=(const SearchIndex&) = delete;

  bool ok() const;

  // Brings the index up to date with the tables and texts; cheap when nothing changed.
  void Sync();
  // Forgets everything and builds the index again from the tables and texts. Answers the
  // number of documents indexed.
  std::size_t Rebuild();

  // Tells the index at once that this document's row or text changed, or that it is gone
  // (what the app and the recognition call after a change; Sync would find it too).
  void Update(std::string_view File_ID);

  // At most `limit` hits for the query, best first, only in that folder when one is given.
  // An empty query (or one of no words) finds nothing.
  std::vector<SearchHit> Search(std::string_view query, std::optional<std::string_view> folder_iddir = std::nullopt,
                                std::size_t limit = 50);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::search
