#include "search/search_index.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library_fixture.hpp"
#include "ocr/text_store.hpp"
#include "store/library.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::search {
namespace {

using test::Doc;

constexpr const char* kFolderA = "1000000";
constexpr const char* kFolderB = "2000000";

std::vector<std::string> Ids(const std::vector<SearchHit>& hits) {
  std::vector<std::string> ids;
  for (const auto& h : hits) ids.push_back(h.File_ID);
  return ids;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
  return "[" + s + "]";
}

// A library of documents with names and recognised texts.
class SearchTest : public ::testing::Test {
 protected:
  test::TempLibrary tmp;
  Library lib{tmp.storage};
  RecordStore& store() { return lib.store(); }

  void Add(const std::string& id, const std::string& name, const std::string& folder, const std::string& text) {
    test::AddDocument(store(), Doc(id, name, folder, "100"));
    if (!text.empty()) {
      ASSERT_TRUE(ocr::WriteDocumentText(tmp.storage, id, text));
    }
  }
  std::filesystem::path IndexFile() const { return tmp.storage.PrivateFile(kSearchIndexFile); }
};

class SearchSemantics : public SearchTest {
 protected:
  void SetUp() override {
    Add("101", "Invoice March", kFolderA, "Payment due date is the 5th of April.\fTotal 120 EUR.");
    Add("102", "Letter from the bank", kFolderA, "Dear customer, your account statement. Invoices attached.");
    Add("103", "Café receipt", kFolderB, "Un café crème et deux croissants. Straße 12, Zürich.");
    Add("104", "Notes", kFolderB, "Rock AND roll, NEAR the river (not far): e-mail jo@example.org ^caret -minus");
    Add("105", "Recipe", kFolderA, "Mix flour and sugar. The invoice is not here.");
    Add("106", "Tax", kFolderB, "");
    Add("107", "Misc papers", kFolderB, "tax tax tax return");
  }
};

TEST_F(SearchSemantics, QueriesFindTheirDocumentsInRankOrder) {
  SearchIndex index(tmp.storage);
  ASSERT_TRUE(index.ok());
  struct Case {
    const char* query;
    std::vector<std::string> ids;
    const char* folder = nullptr;
  } cases[] = {
      // words: all of them, across name and text
      {"invoice", {"101", "105"}},  // the name's match ranks above the text's
      {"invoice march", {"101"}},
      {"march april", {"101"}},
      {"invoice xylophone", {}},
      {"xylophone", {}},
      {"tax", {"106", "107"}},  // a name of one word above a text that says it three times
      // case and accents, both ways
      {"INVOICE", {"101", "105"}},
      {"cafe", {"103"}},
      {"CAFÉ", {"103"}},
      {"creme zurich", {"103"}},
      {"ZÜRICH", {"103"}},
      {"straße", {"103"}},
      {"STRAẞE", {"103"}},
      {"strasse", {}},  // ß is not expanded
      // prefixes
      {"invoic*", {"101", "105", "102"}},  // then the shorter document
      {"croiss*", {"103"}},
      {"croiss", {}},
      {"inv* mar*", {"101"}},
      {"*", {}},
      // phrases
      {"\"due date\"", {"101"}},
      {"\"date due\"", {}},
      {"\"account statement\" dear", {"102"}},
      {"\"account stat\"*", {"102"}},
      {"\"account statement", {"102"}},  // an unclosed quote runs to the end
      // punctuation splits words as in the text
      {"e-mail", {"104"}},
      {"jo@example.org", {"104"}},
      {"example.org", {"104"}},
      {"org.example", {}},
      {"\"e mail\"", {"104"}},
      // what would be the index's operators is text
      {"rock AND roll", {"104"}},
      {"rock OR zurich", {}},
      {"invoice NOT here", {"105"}},
      {"NOT", {"105", "104"}},
      {"NEAR(rock river)", {}},  // the phrase "near rock river", not "rock" near "river"
      {"rock NEAR(the river)", {"104"}},
      {"near", {"104"}},
      {"(not far):", {"104"}},
      {"name:notes", {}},
      {"text:rock", {}},
      {"^caret", {"104"}},
      {"-minus", {"104"}},
      {"rock -roll", {"104"}},
      {"rock + roll", {"104"}},
      {"\"\"", {}},
      {"( ) : ^ - \" \"", {}},
      // nothing
      {"", {}},
      {"   \t ", {}},
      // a folder
      {"invoice", {"101", "105"}, kFolderA},
      {"invoice", {}, kFolderB},
      {"cafe", {"103"}, kFolderB},
      {"cafe", {}, "9999"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> folder;
    if (c.folder) folder = c.folder;
    EXPECT_EQ(Join(Ids(index.Search(c.query, folder))), Join(c.ids))
        << "query '" << c.query << "'" << (c.folder ? std::string(" in ") + c.folder : "");
  }
}

TEST_F(SearchSemantics, HitsCarryTheRowAndAreSortedByScore) {
  SearchIndex index(tmp.storage);
  auto hits = index.Search("invoic*");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].File_Name, "Invoice March");
  EXPECT_EQ(hits[0].File_Folder, kFolderA);
  for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GT(hits[i - 1].score, hits[i].score);
  EXPECT_EQ(index.Search("invoic*", std::nullopt, 2).size(), 2u);
  EXPECT_TRUE(index.Search("invoic*", std::nullopt, 0).empty());
}

// The marked ranges of a hit's snippet, as text.
std::vector<std::string> Marked(const SearchHit& h) {
  std::vector<std::string> out;
  for (auto [start, length] : h.marks) {
    EXPECT_LE(start + length, h.snippet.size()) << h.snippet;
    if (start + length <= h.snippet.size()) out.push_back(h.snippet.substr(start, length));
  }
  return out;
}

TEST_F(SearchTest, SnippetsShowTheMatchAndMarkItsBytes) {
  std::string long_text;
  for (int i = 0; i < 150; ++i) long_text += "filler" + std::to_string(i) + " ";
  long_text += "the Précieux\n\nneedle here ";
  for (int i = 150; i < 300; ++i) long_text += "filler" + std::to_string(i) + " ";
  Add("201", "Haystack", kFolderA, long_text);
  Add("202", "Café menu", kFolderA, "Un café et un thé.");
  Add("203", "Quarterly report", kFolderA, "Nothing to see.");
  SearchIndex index(tmp.storage);

  struct Case {
    const char* query;
    const char* id;
    std::vector<std::string> marked;
    std::string contains;
  } cases[] = {
      // around the match in a long text, cut at both ends, white space made single
      {"needle", "201", {"needle"}, "…"},
      {"precieux needle", "201", {"Précieux", "needle"}, "the Précieux needle here"},
      {"\"precieux needle\"", "201", {"Précieux", "needle"}, "the Précieux needle here"},
      // several bytes to a letter: the ranges are bytes of the snippet
      {"cafe the", "202", {"café", "thé"}, "Un café et un thé."},
      // text and name match: the text's snippet
      {"cafe", "202", {"café"}, "Un café et un thé."},
      // only the name matched: the name
      {"quarter*", "203", {"Quarterly"}, "Quarterly report"},
      {"menu", "202", {"menu"}, "Café menu"},
  };
  for (const Case& c : cases) {
    auto hits = index.Search(c.query);
    ASSERT_EQ(hits.size(), 1u) << c.query;
    EXPECT_EQ(hits[0].File_ID, c.id);
    EXPECT_EQ(Marked(hits[0]), c.marked) << c.query << ": " << hits[0].snippet;
    EXPECT_NE(hits[0].snippet.find(c.contains), std::string::npos) << c.query << ": " << hits[0].snippet;
    EXPECT_EQ(hits[0].snippet.find('\n'), std::string::npos);
  }
  auto hit = index.Search("needle")[0];
  EXPECT_LT(hit.snippet.size(), 300u);
  EXPECT_EQ(hit.snippet.rfind("…", 0), 0u) << hit.snippet;
  EXPECT_EQ(hit.snippet.substr(hit.snippet.size() - 3), "…") << hit.snippet;
}

timespec MtimeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mtim;
}
void SetMtime(const std::filesystem::path& p, timespec t) {
  const timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

TEST_F(SearchTest, ChangesAreFoundThroughTheStampsOfTheFiles) {
  Add("801", "Deed", kFolderA, "alpha");
  const auto table = tmp.storage.PrivateFile(kDocumentTable);
  const auto texts = tmp.storage.PrivateFile(ocr::kTextFolder);
  const auto text = ocr::DocumentTextFile(tmp.storage, "801");
  timespec long_ago = MtimeOf(table);
  long_ago.tv_sec -= 3600;
  for (const auto& p : {table, texts, text}) SetMtime(p, long_ago);
  SearchIndex index(tmp.storage);
  ASSERT_EQ(index.Search("alpha").size(), 1u);

  // Rewritten in place, same size, its time put back: no stamp shows it, so searches pass
  // it by (the cheap check); Update reads it.
  {
    std::FILE* f = std::fopen(text.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fwrite("gamma", 1, 5, f);
    std::fclose(f);
  }
  SetMtime(text, long_ago);
  EXPECT_TRUE(index.Search("gamma").empty());
  index.Update("801");
  EXPECT_EQ(Join(Ids(index.Search("gamma"))), Join({"801"}));

  // A new text replaces the file while the folder's time stays what it was (a change in
  // the same tick of the file system's clock as the last look): a folder changed that
  // recently is compared in full.
  ASSERT_TRUE(ocr::WriteDocumentText(tmp.storage, "801", "delta"));
  EXPECT_EQ(Join(Ids(index.Search("delta"))), Join({"801"}));
  const timespec seen = MtimeOf(texts);
  ASSERT_TRUE(ocr::WriteDocumentText(tmp.storage, "801", "omega"));
  SetMtime(texts, seen);
  EXPECT_EQ(Join(Ids(index.Search("omega"))), Join({"801"}));

  // Update for a document that is gone takes it out at once, before any search.
  ASSERT_TRUE(lib.DeleteDocument("801").ok);
  ASSERT_EQ(index.Documents().size(), 1u);
  index.Update("801");
  EXPECT_TRUE(index.Documents().empty());
}

// Runs one statement on a database file with SQLite itself.
void RunSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Rewrites the document table the way another program would: read, change a row, write whole.
void RewriteTable(RecordStore& store, const std::string& from, const std::string& to) {
  std::string table = store.ReadDataFile(kDocumentTable);
  const auto at = table.find(from);
  ASSERT_NE(at, std::string::npos);
  table.replace(at, from.size(), to);
  ASSERT_TRUE(store.WriteDataFile(kDocumentTable, table));
}

TEST_F(SearchTest, KeptUpToDateEqualsRebuiltFromNothing) {
  Add("301", "Lease contract", kFolderA, "The tenant pays rent monthly.");
  Add("302", "Electricity bill", kFolderA, "");
  Add("303", "Holiday photos", kFolderB, "Beach and sun.");
  SearchIndex index(tmp.storage);
  SearchIndex other(tmp.storage);  // a second user of the same index file, as another process
  const auto a = lib.FindFolder(kFolderA), b = lib.FindFolder(kFolderB);
  ASSERT_TRUE(a && b);

  struct Step {
    const char* what;
    std::function<void()> change;
    const char* query;
    std::vector<std::string> ids;
    bool tell = false;  // call Update for the document instead of leaving it to the next search
  } steps[] = {
      {"a new document", [&] { Add("304", "Tax return", kFolderB, "Income and tax."); }, "income", {"304"}},
      {"its text arrives",
       [&] { ASSERT_TRUE(ocr::WriteDocumentText(tmp.storage, "302", "kilowatt hours")); },
       "kilowatt",
       {"302"}},
      {"renamed", [&] { ASSERT_TRUE(lib.RenameDocument("301", "Flat agreement").ok); }, "flat", {"301"}},
      {"the old name is gone", [] {}, "lease", {}},
      {"moved", [&] { ASSERT_TRUE(lib.MoveDocuments(*b, *a, false).ok); }, "beach", {"303"}},
      {"deleted", [&] { ASSERT_TRUE(lib.DeleteDocument("304").ok); }, "income", {}},
      {"text replaced",
       [&] { ASSERT_TRUE(ocr::WriteDocumentText(tmp.storage, "303", "Mountains and snow.")); },
       "snow",
       {"303"}},
      {"text removed", [&] { ASSERT_TRUE(ocr::RemoveDocumentText(tmp.storage, "302")); }, "kilowatt", {}},
      {"renamed behind its back",
       [&] { RewriteTable(store(), "<File_Name==Electricity bill>", "<File_Name==Power invoice>"); },
       "power",
       {"302"}},
      {"moved behind its back",
       [&] { RewriteTable(store(), "<File_Folder==1000000>", "<File_Folder==2000000>"); },
       "flat",
       {"301"}},
      {"told at once",
       [&] { Add("305", "Passport scan", kFolderA, "Surname given names."); },
       "surname",
       {"305"},
       true},
      {"the table replaced by another program",
       [&] {
         std::string table = store().ReadDataFile(kDocumentTable);
         RecordStore(tmp.storage).WriteDataFile(kDocumentTable, table + Doc("306", "Warranty", kFolderA, "1").ToRow());
       },
       "warranty",
       {"306"}},
  };
  for (const Step& s : steps) {
    s.change();
    if (s.tell) {
      for (const char* id : {"305"}) index.Update(id);
      // Update alone (no search) already holds it.
      bool held = false;
      for (const auto& d : index.Documents()) held = held || d.File_ID == "305";
      EXPECT_TRUE(held) << s.what;
    }
    EXPECT_EQ(Join(Ids(index.Search(s.query))), Join(s.ids)) << s.what;
    EXPECT_EQ(Join(Ids(other.Search(s.query))), Join(s.ids)) << s.what << " (the other user)";
  }
  auto hits_of = [&](SearchIndex& i) {
    std::string all;
    for (const char* q : {"flat", "power", "mountains", "tax", "income", "surname", "warranty", "t*", "a*"})
      for (const auto& h : i.Search(q))
        all += std::string(q) + ":" + h.File_ID + "/" + h.File_Name + "/" + h.File_Folder + "/" + h.snippet + "/" +
               std::to_string(h.score) + "\n";
    return all;
  };
  const auto kept = index.Documents();
  const std::string kept_hits = hits_of(index);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[0].File_ID, "301");
  EXPECT_EQ(kept[0].File_Name, "Flat agreement");
  EXPECT_EQ(kept[0].File_Folder, kFolderB);
  EXPECT_EQ(kept[1].File_Name, "Power invoice");
  EXPECT_EQ(kept[1].text, "");
  EXPECT_EQ(kept[2].text, "Mountains and snow.");

  EXPECT_EQ(index.Rebuild(), 5u);
  EXPECT_EQ(index.Documents(), kept);
  EXPECT_EQ(hits_of(index), kept_hits);
}

TEST_F(SearchTest, BadIndexFilesAreRebuilt) {
  Add("401", "Insurance policy", kFolderA, "Premium and coverage. " + std::string(20000, 'x') + " deductible");
  for (int i = 0; i < 40; ++i)
    Add(std::to_string(500 + i), "Filler " + std::to_string(i), kFolderB,
        "words of page " + std::to_string(i) + std::string(3000, 'y'));
  std::string good;
  {
    SearchIndex index(tmp.storage);
    ASSERT_TRUE(index.ok());
  }
  good = test::ReadFile(IndexFile());
  ASSERT_GT(good.size(), 30000u);

  // What makes trusting the wrong database show: it no longer holds the document.
  const std::string kForget401 = "DELETE FROM fts WHERE rowid = (SELECT id FROM docs WHERE file_id = '401')";
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(IndexFile()); }},
      {"empty", [&] { test::WriteFile(IndexFile(), ""); }},
      {"garbage",
       [&] {
         std::string g(70000, '\0');
         for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<char>((i * 7919 + 13) % 251);
         test::WriteFile(IndexFile(), g);
       }},
      {"truncated", [&] { test::WriteFile(IndexFile(), good.substr(0, good.size() / 2)); }},
      {"pages overwritten",
       [&] {
         std::string d = good;
         for (std::size_t i = 8192; i < 30000; ++i) d[i] = static_cast<char>(i * 31);
         test::WriteFile(IndexFile(), d);
       }},
      {"another program's database",
       [&] {
         std::filesystem::remove(IndexFile());
         RunSql(IndexFile(), "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES(1, 'x')");
       }},
      {"another version",
       [&] {
         test::WriteFile(IndexFile(), good);
         RunSql(IndexFile(), "PRAGMA user_version=7; " + kForget401);
       }},
      {"another layout",
       [&] {
         test::WriteFile(IndexFile(), good);
         RunSql(IndexFile(), kForget401 + "; DROP TABLE docs; CREATE TABLE docs(x)");
       }},
      {"an index that lost its rows",
       [&] {
         test::WriteFile(IndexFile(), good);
         RunSql(IndexFile(), "DELETE FROM fts_data WHERE id > 10");
       }},
  };
  for (const Case& c : cases) {
    c.damage();
    SearchIndex index(tmp.storage);
    EXPECT_TRUE(index.ok()) << c.what;
    EXPECT_EQ(Join(Ids(index.Search("deductible"))), Join({"401"})) << c.what;
    EXPECT_EQ(index.Search("words").size(), 40u) << c.what;
    // The file on disk is a sound index again.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(IndexFile().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr, nullptr), SQLITE_OK)
        << c.what << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
}

TEST_F(SearchTest, AnIndexDamagedWhileOpenIsRebuiltAtTheNextCall) {
  Add("601", "Birth certificate", kFolderA, std::string(30000, 'z') + " registrar");
  SearchIndex index(tmp.storage);
  ASSERT_EQ(index.Search("registrar").size(), 1u);
  RunSql(IndexFile(), "PRAGMA wal_checkpoint(TRUNCATE)");  // everything into the main file
  const std::string good = test::ReadFile(IndexFile());
  std::string d = good;
  for (std::size_t i = 4096; i < d.size(); ++i) d[i] = static_cast<char>(i * 131);
  {
    std::FILE* f = std::fopen(IndexFile().c_str(), "r+b");  // in place: the open handle sees it
    ASSERT_TRUE(f);
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
  }
  Add("602", "Marriage certificate", kFolderA, "registrar");
  EXPECT_EQ(Join(Ids(index.Search("registrar"))), Join({"602", "601"}));
  EXPECT_EQ(index.Search("certificate").size(), 2u);
}

TEST_F(SearchTest, SeveralProcessesShareTheIndex) {
  Add("901", "Shared ledger", kFolderA, "opening balance");
  { SearchIndex first(tmp.storage); }
  // Children search over and over while this process adds documents; each must see every
  // document added before its search began, and none may fail for the lock of another.
  constexpr int kChildren = 3, kAdded = 12;
  const auto done = tmp.root / "added";
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      {
        SearchIndex index(tmp.storage);
        for (int round = 0; round < 400 && status == 0; ++round) {
          const bool last = std::filesystem::exists(done);
          int before = 0;
          for (int i = 0; i < kAdded; ++i) before += std::filesystem::exists(tmp.root / ("added-" + std::to_string(i)));
          const auto n = static_cast<int>(index.Search("entry").size());
          if (n < before || !index.ok()) status = 1;
          if (last) {
            if (n != kAdded) status = 2;
            break;
          }
        }
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (int i = 0; i < kAdded; ++i) {
    Add(std::to_string(910 + i), "Entry " + std::to_string(i), kFolderB, "");
    test::WriteFile(tmp.root / ("added-" + std::to_string(i)), "");
    ::usleep(2000);
  }
  test::WriteFile(done, "");
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;
  }
  SearchIndex index(tmp.storage);
  EXPECT_EQ(index.Search("entry").size(), static_cast<std::size_t>(kAdded));
}

TEST_F(SearchTest, WithoutAWritableIndexFileSearchesStillAnswer) {
  Add("701", "Vaccination record", kFolderA, "measles");
  struct Case {
    const char* what;
    std::function<bool()> prepare;  // false: not possible here
    std::function<void()> undo;
  } cases[] = {
      {"a folder where the file would be",
       [&] {
         std::filesystem::create_directories(IndexFile() / "inside");
         return true;
       },
       [&] { std::filesystem::remove_all(IndexFile()); }},
      {"a read-only private storage",
       [&] {
         if (geteuid() == 0) return false;  // root writes anyway
         std::filesystem::remove(IndexFile());
         return ::chmod(tmp.storage.private_dir.c_str(), 0555) == 0;
       },
       [&] { ::chmod(tmp.storage.private_dir.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    if (!c.prepare()) continue;
    {
      SearchIndex index(tmp.storage);
      EXPECT_FALSE(index.ok()) << c.what;
      EXPECT_EQ(Join(Ids(index.Search("measles"))), Join({"701"})) << c.what;
      EXPECT_EQ(Join(Ids(index.Search("vaccination"))), Join({"701"})) << c.what;
    }
    if (std::string(c.what) == "a folder where the file would be") {
      EXPECT_TRUE(std::filesystem::is_directory(IndexFile() / "inside"));  // nothing of it removed
    }
    c.undo();
  }
  // No write reaches the disk at all.
  std::filesystem::remove_all(IndexFile());
  {
    test::ScopedFileSizeLimit no_writes(0);
    SearchIndex index(tmp.storage);
    EXPECT_FALSE(index.ok());
    EXPECT_EQ(Join(Ids(index.Search("measles"))), Join({"701"}));
  }
}

}  // namespace
}  // namespace quarvel::search
