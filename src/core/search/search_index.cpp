#include "search/search_index.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "ocr/text_store.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "store/record_text.hpp"

namespace quarvel::search {

namespace {

// The database's own layout. A database with any other layout or version is not ours: it
// is deleted and built again.
constexpr int kSchemaVersion = 1;
constexpr std::string_view kFormat = "quarvel-search 1";
constexpr const char* kMetaSql = "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
// One row per indexed document, with the stamp of the text file it was read from; its id is
// the rowid of the document's row in fts.
constexpr const char* kDocsSql =
    "CREATE TABLE docs(id INTEGER PRIMARY KEY, file_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, "
    "folder TEXT NOT NULL, text_size INTEGER NOT NULL, text_mtime INTEGER NOT NULL, text_inode INTEGER NOT NULL)";
// The words of names and texts. Prefixes of two and three letters have entries of their own:
// a short prefix stands for hundreds of words, which the index would otherwise merge at
// every query.
constexpr const char* kFtsSql =
    "CREATE VIRTUAL TABLE fts USING fts5(name, text, tokenize='unicode61 remove_diacritics 2', prefix='2 3')";
// A match in the name weighs this many times one in the text.
constexpr const char* kRankSql = "bm25(fts, 10.0, 1.0)";

// Files changed this close to the last full comparison may have changed again within the
// same tick of the file system's clock without their stamp showing it: they are compared
// in full once more.
constexpr std::int64_t kRacyNs = 100'000'000;
constexpr int kBusyTimeoutMs = 10'000;
constexpr std::size_t kMaxQueryBytes = 4096;
constexpr std::int64_t kFullCheckBytes = 8 << 20;
constexpr int kSnippetTokens = 20;

// The markers snippet() puts around matches; removed from everything indexed.
constexpr char kOpenMark = '\x01';
constexpr char kCloseMark = '\x02';

struct SqlError : std::runtime_error {
  SqlError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
  int code;
};

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

[[noreturn]] void Fail(sqlite3* db, int rc) { throw SqlError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)); }

void Exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc);
}

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s_, nullptr);
    if (rc != SQLITE_OK) Fail(db, rc);
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, std::string_view v) {
    Check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, rc);
  }
  void Run() {
    while (Step()) {}
    sqlite3_reset(s_);
  }
  void Reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  std::int64_t Int(int c) const { return sqlite3_column_int64(s_, c); }
  double Real(int c) const { return sqlite3_column_double(s_, c); }
  std::string Text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, c))) : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(db_, rc);
  }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// BEGIN IMMEDIATE: one writer at a time, across processes; rolled back unless committed.
// A reading one sees one state of the database throughout, whatever others write meanwhile.
class Transaction {
 public:
  enum Kind { kWrite, kRead };
  explicit Transaction(sqlite3* db, Kind kind = kWrite) : db_(db) {
    Exec(db, kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// What tells a file (or folder) apart from its earlier versions; size -1 when it is missing.
struct Stamp {
  std::int64_t size = -1, mtime_ns = 0, inode = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const fs::path& p, bool folder) {
  struct stat st {};
  Stamp s;
  if (::stat(p.c_str(), &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return s;
  s.size = folder ? 0 : static_cast<std::int64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.inode = static_cast<std::int64_t>(st.st_ino);
  return s;
}

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The stamps the last full comparison saw.
struct Synced {
  Stamp table;
  std::int64_t text_folder_mtime = -1;
  std::int64_t at_ns = 0;
  bool valid = false;
};

// Valid UTF-8 without the snippet markers.
std::string Clean(std::string_view s) {
  std::string out = records::SanitizeUtf8(std::string(s));
  std::replace(out.begin(), out.end(), kOpenMark, ' ');
  std::replace(out.begin(), out.end(), kCloseMark, ' ');
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A snippet as snippet() gives it, with markers around the matches: the text with runs of
// white space made one space, and the marked ranges.
void TakeMarks(std::string_view marked, SearchHit& hit) {
  std::string out;
  out.reserve(marked.size());
  std::size_t open = std::string::npos;
  bool space = false;
  auto end_mark = [&] {
    if (open != std::string::npos && out.size() > open) hit.marks.emplace_back(open, out.size() - open);
  };
  for (char c : marked) {
    if (c == kOpenMark) {
      if (space && !out.empty()) out += ' ';
      space = false;
      open = out.size();
    } else if (c == kCloseMark) {
      end_mark();
      open = std::string::npos;
    } else if (IsSpace(c)) {
      // Matched words side by side come as one marked run: a mark per word.
      if (open != std::string::npos) {
        end_mark();
        open = out.size() + 1;
      }
      space = true;
    } else {
      if (space && !out.empty()) out += ' ';
      space = false;
      out += c;
    }
  }
  hit.snippet = std::move(out);
}

struct SourceDocument {
  std::string id, name, folder;
};

// The documents of the table, each id once (its first row), in table order.
std::vector<SourceDocument> ReadDocuments(const Storage& storage) {
  RecordStore store(storage);
  const std::string table = store.ReadDataFile(kDocumentTable);
  std::vector<SourceDocument> docs;
  std::unordered_map<std::string, bool> seen;
  records::ForEachRow(table, [&](std::string_view row) {
    DocumentRecord r = DocumentRecord::FromRow(row);
    if (r.File_ID.empty() || !seen.emplace(r.File_ID, true).second) return;
    docs.push_back({std::move(r.File_ID), Clean(r.File_Name), std::move(r.File_Folder)});
  });
  return docs;
}

struct IndexedRow {
  std::int64_t rowid = 0;
  std::string name, folder;
  Stamp text;
};

}  // namespace

struct SearchIndex::Impl {
  Storage storage;
  fs::path path;
  sqlite3* db = nullptr;
  bool on_disk = false;
  Fts5Tokenizer* tokenizer = nullptr;
  fts5_tokenizer tokenizer_api{};

  explicit Impl(Storage s) : storage(std::move(s)), path(storage.PrivateFile(kSearchIndexFile)) {}
  ~Impl() { Close(); }

  // ---- the database file

  void Close() {
    if (tokenizer) tokenizer_api.xDelete(tokenizer);
    tokenizer = nullptr;
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  void RemoveFiles() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      const std::string p = path.string() + suffix;
      ::unlink(p.c_str());  // never a folder
    }
  }

  // Opens the database at `where` (":memory:" for none), creating our layout in an empty one
  // and checking an existing one. Answers whether it is ours and sound; closed when not.
  // *fresh tells that the layout was just made.
  bool OpenAt(const std::string& where, bool* fresh) {
    Close();
    const int rc = sqlite3_open_v2(where.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      Close();
      return false;
    }
    try {
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
      Exec(db, "PRAGMA journal_mode=WAL");
      Exec(db, "PRAGMA synchronous=NORMAL");
      *fresh = false;
      if (!HasTables()) {
        Transaction t(db);
        if (!HasTables()) {
          Exec(db, kMetaSql);
          Exec(db, kDocsSql);
          Exec(db, kFtsSql);
          Stmt(db, "INSERT INTO meta(key, value) VALUES('format', ?1)").Bind(1, kFormat).Run();
          Exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
          *fresh = true;
        }
        t.Commit();
      }
      if (!IsOurs() || !IsSound()) {
        Close();
        return false;
      }
      OpenTokenizer();
      return true;
    } catch (const SqlError&) {
      Close();
      return false;
    }
  }

  bool HasTables() {
    Stmt s(db, "SELECT count(*) FROM sqlite_master");
    return s.Step() && s.Int(0) > 0;
  }

  // Exactly our tables, our version, our format mark.
  bool IsOurs() {
    {
      Stmt v(db, "PRAGMA user_version");
      if (!v.Step() || v.Int(0) != kSchemaVersion) return false;
    }
    std::map<std::string, std::string> want{{"meta", kMetaSql}, {"docs", kDocsSql}, {"fts", kFtsSql}};
    Stmt s(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name IN ('meta', 'docs', 'fts')");
    int found = 0;
    while (s.Step()) {
      auto it = want.find(s.Text(0));
      if (it == want.end() || s.Text(1) != it->second) return false;
      ++found;
    }
    if (found != 3) return false;
    Stmt f(db, "SELECT value FROM meta WHERE key = 'format'");
    return f.Step() && f.Text(0) == kFormat;
  }

  // The pages and tables are whole and, in a small index, the full-text index agrees with the
  // texts it holds. That last check reads and splits every text again (a third of a second
  // for 10,000 pages of text): a larger index is trusted that far, and damage found later, at
  // any call, has it rebuilt then.
  bool IsSound() {
    {
      Stmt q(db, "PRAGMA quick_check(1)");
      if (!q.Step() || q.Text(0) != "ok") return false;
    }
    std::int64_t bytes = 0;
    {
      Stmt n(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
      if (n.Step()) bytes = n.Int(0);
    }
    if (bytes <= kFullCheckBytes) Exec(db, "INSERT INTO fts(fts) VALUES('integrity-check')");  // throws when not
    return true;
  }

  void OpenTokenizer() {
    // The extension hands its API out through a pointer bound to this query.
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) Fail(db, SQLITE_ERROR);
    sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    if (!api || api->iVersion < 2) throw SqlError(SQLITE_ERROR, "no full-text extension");
    void* user = nullptr;
    if (api->xFindTokenizer(api, "unicode61", &user, &tokenizer_api) != SQLITE_OK)
      throw SqlError(SQLITE_ERROR, "no unicode61 tokenizer");
    const char* args[] = {"remove_diacritics", "2"};
    if (tokenizer_api.xCreate(user, args, 2, &tokenizer) != SQLITE_OK) {
      tokenizer = nullptr;
      throw SqlError(SQLITE_ERROR, "tokenizer");
    }
  }

  // The file in the private storage, else (nothing can be written there) a database in memory.
  // Answers whether the index was just made empty.
  bool Open() {
    bool fresh = false;
    if (files::MakeDirs(storage.private_dir)) {
      if (OpenAt(path.string(), &fresh)) {
        on_disk = true;
        return fresh;
      }
      RemoveFiles();
      if (OpenAt(path.string(), &fresh)) {
        on_disk = true;
        return fresh;
      }
      RemoveFiles();
    }
    on_disk = false;
    if (!OpenAt(":memory:", &fresh)) return true;  // db stays null: nothing works, searches find nothing
    return true;
  }

  // After damage: a new, empty database, filled from the tables.
  void Recreate() {
    Close();
    if (on_disk) RemoveFiles();
    Open();
    if (db) Fill(true);
  }

  // Runs fn; a damaged database is replaced and fn tried once more. Any other failure (a
  // full disk, a lock held too long) leaves the index as it was and answers `otherwise`.
  template <class Fn, class R>
  R Guarded(Fn&& fn, R otherwise) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!db) return otherwise;
      try {
        return fn();
      } catch (const SqlError& e) {
        if (!IsDamage(e.code) || attempt > 0) return otherwise;
        try {
          Recreate();
        } catch (const SqlError&) {
          return otherwise;
        }
      }
    }
    return otherwise;
  }

  // ---- stamps

  fs::path TablePath() const { return storage.PrivateFile(kDocumentTable); }
  fs::path TextFolder() const { return storage.PrivateFile(ocr::kTextFolder); }

  Synced LoadSynced() {
    Synced s;
    Stmt q(db, "SELECT key, value FROM meta");
    int n = 0;
    while (q.Step()) {
      const std::string k = q.Text(0);
      const std::int64_t v = q.Int(1);
      if (k == "table_size")
        s.table.size = v, ++n;
      else if (k == "table_mtime")
        s.table.mtime_ns = v, ++n;
      else if (k == "table_inode")
        s.table.inode = v, ++n;
      else if (k == "text_mtime")
        s.text_folder_mtime = v, ++n;
      else if (k == "synced_at")
        s.at_ns = v, ++n;
    }
    s.valid = n == 5;
    return s;
  }

  void SaveSynced(const Synced& s) {
    Stmt q(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    const std::pair<const char*, std::int64_t> values[] = {{"table_size", s.table.size},
                                                           {"table_mtime", s.table.mtime_ns},
                                                           {"table_inode", s.table.inode},
                                                           {"text_mtime", s.text_folder_mtime},
                                                           {"synced_at", s.at_ns}};
    for (const auto& [k, v] : values) {
      q.Bind(1, std::string_view(k)).Bind(2, v).Run();
      q.Reset();
    }
  }

  Synced Current() {
    Synced s;
    s.at_ns = NowNs();  // before the stats: a change after this instant is newer than it
    s.table = StampOf(TablePath(), false);
    const Stamp folder = StampOf(TextFolder(), true);
    s.text_folder_mtime = folder.size < 0 ? -1 : folder.mtime_ns;
    s.valid = true;
    return s;
  }

  static bool Unchanged(const Synced& stored, const Synced& now) {
    if (!stored.valid || stored.table != now.table || stored.text_folder_mtime != now.text_folder_mtime) return false;
    const std::int64_t newest = std::max(stored.table.mtime_ns, stored.text_folder_mtime);
    return newest + kRacyNs <= stored.at_ns;
  }

  Stamp TextStamp(std::string_view id) const {
    if (!IsDocumentId(id)) return {};
    return StampOf(ocr::DocumentTextFile(storage, id), false);
  }

  // ---- writing documents

  std::map<std::string, IndexedRow, std::less<>> LoadIndexed() {
    std::map<std::string, IndexedRow, std::less<>> rows;
    Stmt q(db, "SELECT id, file_id, name, folder, text_size, text_mtime, text_inode FROM docs");
    while (q.Step()) {
      IndexedRow r;
      r.rowid = q.Int(0);
      r.name = q.Text(2);
      r.folder = q.Text(3);
      r.text = {q.Int(4), q.Int(5), q.Int(6)};
      rows.emplace(q.Text(1), std::move(r));
    }
    return rows;
  }

  // The text to index and the stamp it was read with. A text file that cannot be read
  // counts as missing, so that the next comparison tries it again.
  std::pair<std::string, Stamp> ReadText(std::string_view id) {
    Stamp stamp = TextStamp(id);
    if (stamp.size < 0) return {"", stamp};
    auto text = ocr::ReadDocumentText(storage, id);
    if (!text) return {"", Stamp{}};
    return {Clean(*text), stamp};
  }

  void Insert(const SourceDocument& d) {
    auto [text, stamp] = ReadText(d.id);
    Stmt ins(db,
             "INSERT INTO docs(file_id, name, folder, text_size, text_mtime, text_inode) VALUES(?1,?2,?3,?4,?5,?6)");
    ins.Bind(1, d.id)
        .Bind(2, d.name)
        .Bind(3, d.folder)
        .Bind(4, stamp.size)
        .Bind(5, stamp.mtime_ns)
        .Bind(6, stamp.inode);
    ins.Run();
    const std::int64_t rowid = sqlite3_last_insert_rowid(db);
    Stmt f(db, "INSERT INTO fts(rowid, name, text) VALUES(?1, ?2, ?3)");
    f.Bind(1, rowid).Bind(2, d.name).Bind(3, text).Run();
  }

  void Change(const SourceDocument& d, const IndexedRow& old, bool text_changed) {
    if (text_changed) {
      auto [text, stamp] = ReadText(d.id);
      Stmt u(db, "UPDATE fts SET name = ?2, text = ?3 WHERE rowid = ?1");
      u.Bind(1, old.rowid).Bind(2, d.name).Bind(3, text).Run();
      Stmt s(db,
             "UPDATE docs SET name = ?2, folder = ?3, text_size = ?4, text_mtime = ?5, text_inode = ?6 WHERE id = ?1");
      s.Bind(1, old.rowid).Bind(2, d.name).Bind(3, d.folder).Bind(4, stamp.size).Bind(5, stamp.mtime_ns);
      s.Bind(6, stamp.inode).Run();
    } else {
      if (old.name != d.name)
        Stmt(db, "UPDATE fts SET name = ?2 WHERE rowid = ?1").Bind(1, old.rowid).Bind(2, d.name).Run();
      Stmt s(db, "UPDATE docs SET name = ?2, folder = ?3 WHERE id = ?1");
      s.Bind(1, old.rowid).Bind(2, d.name).Bind(3, d.folder).Run();
    }
  }

  void Drop(std::int64_t rowid) {
    Stmt(db, "DELETE FROM fts WHERE rowid = ?1").Bind(1, rowid).Run();
    Stmt(db, "DELETE FROM docs WHERE id = ?1").Bind(1, rowid).Run();
  }

  // Brings every document up to date (all of them anew with `from_nothing`). Answers the
  // number of documents indexed.
  std::size_t Fill(bool from_nothing) {
    Transaction t(db);
    const Synced now = Current();
    if (!from_nothing && Unchanged(LoadSynced(), now)) {
      t.Commit();  // another process has just done it
      return 0;
    }
    if (from_nothing) {
      Exec(db, "DELETE FROM docs");
      Exec(db, "DELETE FROM fts");
    }
    const std::vector<SourceDocument> docs = ReadDocuments(storage);
    auto indexed = LoadIndexed();
    for (const SourceDocument& d : docs) {
      auto it = indexed.find(d.id);
      if (it == indexed.end()) {
        Insert(d);
        continue;
      }
      const bool text_changed = TextStamp(d.id) != it->second.text;
      if (text_changed || it->second.name != d.name || it->second.folder != d.folder)
        Change(d, it->second, text_changed);
      indexed.erase(it);
    }
    for (const auto& [id, row] : indexed) Drop(row.rowid);
    SaveSynced(now);
    t.Commit();
    return docs.size();
  }

  void Sync() {
    if (Unchanged(LoadSynced(), Current())) return;  // the cheap answer: a few stat() calls
    Fill(false);
  }

  void Update(std::string_view id) {
    Transaction t(db);
    std::optional<SourceDocument> found;
    for (SourceDocument& d : ReadDocuments(storage))
      if (d.id == id) {
        found = std::move(d);
        break;
      }
    std::optional<IndexedRow> old;
    {
      Stmt q(db, "SELECT id, name, folder, text_size, text_mtime, text_inode FROM docs WHERE file_id = ?1");
      q.Bind(1, id);
      if (q.Step()) old = IndexedRow{q.Int(0), q.Text(1), q.Text(2), {q.Int(3), q.Int(4), q.Int(5)}};
    }
    if (found && old)
      Change(*found, *old, true);
    else if (found)
      Insert(*found);
    else if (old)
      Drop(old->rowid);
    t.Commit();
  }

  // ---- queries

  std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    if (!tokenizer || text.empty()) return tokens;
    auto add = [](void* ctx, int flags, const char* token, int n, int, int) -> int {
      if (!(flags & FTS5_TOKEN_COLOCATED) && n > 0)
        static_cast<std::vector<std::string>*>(ctx)->emplace_back(token, static_cast<std::size_t>(n));
      return SQLITE_OK;
    };
    tokenizer_api.xTokenize(tokenizer, &tokens, FTS5_TOKENIZE_QUERY, text.data(), static_cast<int>(text.size()), add);
    return tokens;
  }

  // The query in the index's own language, built from the words of the typed one; "" when
  // it has no word. Every term is a quoted string of the tokenizer's own tokens, so nothing
  // typed can be read as an operator, a column or a grouping.
  std::string Compile(std::string_view typed) {
    std::string query = records::SanitizeUtf8(std::string(typed.substr(0, kMaxQueryBytes)));
    std::string out;
    auto term = [&](std::string_view piece, bool prefix) {
      while (!piece.empty() && (piece.back() == '*' || IsSpace(piece.back()))) {
        if (piece.back() == '*') prefix = true;
        piece.remove_suffix(1);
      }
      const std::vector<std::string> tokens = Tokens(piece);
      if (tokens.empty()) return;
      if (!out.empty()) out += ' ';
      out += '"';
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) out += ' ';
        for (char c : tokens[i]) {
          if (c == '"') out += '"';
          out += c;
        }
      }
      out += '"';
      if (prefix) out += " *";
    };
    std::size_t i = 0;
    while (i < query.size()) {
      if (IsSpace(query[i])) {
        ++i;
      } else if (query[i] == '"') {
        const std::size_t end = query.find('"', i + 1);
        const std::size_t stop = end == std::string::npos ? query.size() : end;
        std::size_t next = end == std::string::npos ? query.size() : end + 1;
        bool prefix = false;
        while (next < query.size() && query[next] == '*') prefix = true, ++next;
        term(std::string_view(query).substr(i + 1, stop - i - 1), prefix);
        i = next;
      } else {
        std::size_t end = i;
        while (end < query.size() && !IsSpace(query[end]) && query[end] != '"') ++end;
        term(std::string_view(query).substr(i, end - i), false);
        i = end;
      }
    }
    return out;
  }

  std::vector<SearchHit> Search(const std::string& match, std::optional<std::string_view> folder, std::size_t limit) {
    // The best rows first, by rank alone: reading the rows' contents or the documents for
    // every match would cost more than ranking them. Equal scores keep the order in which
    // the documents were indexed.
    Transaction snapshot(db, Transaction::kRead);
    std::vector<std::pair<std::int64_t, double>> best;
    {
      const std::string sql = std::string("SELECT fts.rowid, ") + kRankSql + " AS r FROM fts" +
                              (folder ? " JOIN docs ON docs.id = fts.rowid WHERE fts MATCH ?1 AND docs.folder = ?2"
                                      : " WHERE fts MATCH ?1") +
                              " ORDER BY r, fts.rowid LIMIT ?3";
      Stmt q(db, sql);
      q.Bind(1, match).Bind(3, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
      if (folder) q.Bind(2, *folder);
      while (q.Step()) best.emplace_back(q.Int(0), q.Real(1));
    }
    std::vector<SearchHit> hits;
    const std::string open(1, kOpenMark), close(1, kCloseMark);
    Stmt doc(db, "SELECT file_id, name, folder FROM docs WHERE id = ?1");
    // snippet(column): the text around the match, else (only the name matched) the name.
    Stmt s(db, "SELECT snippet(fts, ?3, ?4, ?5, '…', ?6) FROM fts WHERE fts MATCH ?1 AND rowid = ?2");
    for (const auto& [rowid, rank] : best) {
      SearchHit h;
      doc.Bind(1, rowid);
      if (!doc.Step()) throw SqlError(SQLITE_CORRUPT, "a row of the index without its document");
      h.File_ID = doc.Text(0);
      h.File_Name = doc.Text(1);
      h.File_Folder = doc.Text(2);
      doc.Reset();
      h.score = -rank;
      for (std::int64_t column : {1, 0}) {
        s.Bind(1, match).Bind(2, rowid).Bind(3, column).Bind(4, open).Bind(5, close);
        s.Bind(6, std::int64_t{column == 1 ? kSnippetTokens : 64});
        const std::string marked = s.Step() ? s.Text(0) : std::string();
        s.Reset();
        if (column == 0 || marked.find(kOpenMark) != std::string::npos) {
          TakeMarks(marked, h);
          break;
        }
      }
      hits.push_back(std::move(h));
    }
    snapshot.Commit();
    return hits;
  }

  std::vector<IndexedDocument> Documents() {
    std::vector<IndexedDocument> out;
    Stmt q(db,
           "SELECT docs.file_id, fts.name, docs.folder, fts.text FROM docs JOIN fts ON fts.rowid = docs.id "
           "ORDER BY docs.file_id");
    while (q.Step()) out.push_back({q.Text(0), q.Text(1), q.Text(2), q.Text(3)});
    return out;
  }
};

SearchIndex::SearchIndex(Storage storage) : impl_(std::make_unique<Impl>(std::move(storage))) {
  const bool fresh = impl_->Open();
  impl_->Guarded(
      [&] {
        if (fresh)
          impl_->Fill(true);
        else
          impl_->Sync();
        return 0;
      },
      0);
}

SearchIndex::~SearchIndex() = default;

bool SearchIndex::ok() const { return impl_->db && impl_->on_disk; }

void SearchIndex::Sync() {
  impl_->Guarded(
      [&] {
        impl_->Sync();
        return 0;
      },
      0);
}

std::size_t SearchIndex::Rebuild() {
  return impl_->Guarded([&] { return impl_->Fill(true); }, std::size_t{0});
}

void SearchIndex::Update(std::string_view File_ID) {
  impl_->Guarded(
      [&] {
        impl_->Update(File_ID);
        return 0;
      },
      0);
}

std::vector<SearchHit> SearchIndex::Search(std::string_view query, std::optional<std::string_view> folder_iddir,
                                           std::size_t limit) {
  if (limit == 0 || !impl_->db) return {};
  const std::string match = impl_->Compile(query);
  if (match.empty()) return {};
  Sync();
  return impl_->Guarded([&] { return impl_->Search(match, folder_iddir, limit); }, std::vector<SearchHit>{});
}

std::vector<IndexedDocument> SearchIndex::Documents() {
  return impl_->Guarded([&] { return impl_->Documents(); }, std::vector<IndexedDocument>{});
}

}  // namespace quarvel::search
