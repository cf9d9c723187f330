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
//
// Words are what the index's tokenizer ("unicode61", diacritics removed) makes of a text:
// runs of letters and digits, everything else splits them, so "e-mail" typed in a query is
// the two words "e" "mail" one after the other. Case is folded letter by letter and marks
// are taken off letters ("Café" is "cafe"); nothing is expanded, so "ß" stays one letter:
// "strasse" does not find "Straße", "STRAẞE" and "straße" do. Typed quotes that are not
// closed run to the end of the query. "AND", "OR", "NOT", "NEAR" are words like others and
// characters like ( ) : ^ - + split words like any punctuation; "*" makes a prefix at the
// end of a word or after a closing quote and splits words anywhere else.
//
// Ranking is bm25 with the name weighing ten times the text; like all of bm25 it counts
// the document's whole length, so a name match in a document with a very long text can
// rank below a text match in a short one. Equal scores come in the order the documents
// were indexed.
//
// Up to date: Sync compares the stamps of "filedata.dat" (size, modification time, inode)
// and of the "Text" folder with those it saw last; when they differ it compares every
// document (its row and its text file's stamp) and brings the changed ones up to date. A
// text file rewritten in place (not by replacing it, as WriteDocumentText does) is not
// seen by that cheap check: call Update for it. Several processes may use one index at
// once; one object is for one thread.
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

// A document as the index holds it.
struct IndexedDocument {
  std::string File_ID, File_Name, File_Folder, text;
  friend bool operator==(const IndexedDocument&, const IndexedDocument&) = default;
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

  // Every document the index holds now, by File_ID (no Sync first): for checks and tools.
  std::vector<IndexedDocument> Documents();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::search
