/*
 * Checks the store that keeps documents and folders as text rows in two table files, down to the
 * exact bytes. Most tests write a table, by AddDocument or as raw text, call one store method and
 * compare the whole file afterwards. Appended and changed rows are followed by a separator, while
 * a rewrite copies the other rows without one, so the expected text depends on which rows an
 * operation touched. Deleting document rows also removes their JPEG and PDF, but only after the
 * table has been rewritten.
 */
#include "store/record_store.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "library_fixture.hpp"
#include "store/files.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

using records::kSeparator;
using test::Doc;
using test::FileNames;
using test::ReadFile;
using test::WriteFile;

// A std::string copy, so that expected tables can be put together with +.
const std::string kSep(kSeparator);

class RecordStoreTest : public ::testing::Test {
 protected:
  test::TempLibrary lib;
  RecordStore store{lib.storage};
  std::filesystem::path docs() { return store.PrivatePath(kDocumentTable); }
  std::filesystem::path folders() { return store.PrivatePath(kFolderTable); }
  // The sizes add up to 400, of which folder 3000000 holds 250 + 50 = 300. The tests below rely on
  // these numbers and on the order of the rows.
  void SeedThree() {
    test::AddDocument(store, Doc("1000", "alpha", "1000000", "100"));
    test::AddDocument(store, Doc("2000", "beta", "3000000", "250"));
    test::AddDocument(store, Doc("3000", "gamma", "3000000", "50", "Multi", "3"));
  }
};

TEST_F(RecordStoreTest, RowLayoutsAreByteExact) {
  EXPECT_EQ(Doc("1400000000000", "Tax 2023", "4000000", "123456").ToRow(),
            "<row><File_ID==1400000000000><File_Name==Tax 2023><File_Folder==4000000>"
            "<File_PDF==1400000000000><File_JPG==1400000000000><Type==Single><File_Size==123456>"
            "<scan_width==595><scan_height==842><Quality==72><BackUp==0><num_pages==1></row>");
  EXPECT_EQ((FolderRecord{"Work Docs", "4000000"}).ToRow(), "<row><name==Work Docs><iddir==4000000></row>");
  // 5 for the opening tag, 17 for the name, 16 for the id and 6 for the closing tag make 44.
  EXPECT_EQ((FolderRecord{"Work Docs", "4000000"}).ToRow().size(), 44u);
  EXPECT_EQ(kSeparator.size(), 54u);

  test::AddDocument(store, Doc("1", "ab", "1000000", "5"));
  ASSERT_TRUE(store.AppendFolder({"My Stuff", "1700000000000"}));
  EXPECT_EQ(ReadFile(docs()), Doc("1", "ab", "1000000", "5").ToRow() + kSep);
  EXPECT_EQ(ReadFile(folders()), "<row><name==My Stuff><iddir==1700000000000></row>" + kSep);
}

// A field that a row lacks reads as empty, so searching for an empty value matches rows without
// the key as well. That is why a key no row has, "Nope", matches all five rows.
TEST_F(RecordStoreTest, CountsAndLookups) {
  SeedThree();
  // A row without File_Folder and one with it empty.
  ASSERT_TRUE(files::Append(docs(), "<row><File_ID==4000></row>" + kSep + "<row><File_ID==5000><File_Folder==></row>"));
  struct Case {
    std::string key, value;
    int rows;
  } counts[] = {
      {"File_Folder", "3000000", 2}, {"File_Folder", "1000000", 1}, {"File_Folder", "9", 0},
      {"File_Folder", "", 2},        {"File_ID", "2000", 1},        {"Nope", "", 5},
  };
  for (auto& c : counts)
    EXPECT_EQ(store.GetNumRowByField(kDocumentTable, c.key, c.value), c.rows) << c.key << "=" << c.value;

  // Three outcomes are told apart: the value of the first matching row, an empty text when that
  // row lacks the field, and "0" when no row matches or the table does not exist.
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "File_Folder", "3000000", "File_Name"), "beta");  // first match
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "File_ID", "4000", "File_Name"), "");             // field missing
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "File_ID", "9999", "File_Name"), "0");            // no row
  EXPECT_EQ(store.GetFieldVal(kFolderTable, "iddir", "1", "name"), "0");                        // no file
  EXPECT_EQ(store.GetNumRowByField(kFolderTable, "iddir", ""), 0);
}

// A text under ten characters is taken to hold no rows, so changes report success without writing.
// With ten characters the table is rewritten from the rows found in it, and with none found it
// ends up empty.
TEST_F(RecordStoreTest, ShortTextsHoldNoRows) {
  WriteFile(docs(), "<row></ro");  // 9 characters
  EXPECT_EQ(store.GetNumRowByField(kDocumentTable, "x", ""), 0);
  EXPECT_EQ(store.GetFieldVal(kDocumentTable, "x", "", "x"), "0");
  EXPECT_EQ(store.GetDocsSize(), 0);
  EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "x", ""));
  EXPECT_TRUE(store.FileDataChangeByField("x", "", "File_Name", "zz"));
  EXPECT_EQ(ReadFile(docs()), "<row></ro");  // nothing written

  // Ten characters without a row: the rewrite empties the file.
  WriteFile(docs(), "0123456789");
  EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "x", "y"));
  EXPECT_EQ(ReadFile(docs()), "");
}

TEST_F(RecordStoreTest, DeleteRowByFieldRewritesAndDeletesFiles) {
  SeedThree();
  // Joins the rows without separators, the form in which a deletion leaves the table.
  const auto rows = [](std::initializer_list<DocumentRecord> d) {
    std::string s;
    for (auto& r : d) s += r.ToRow();
    return s;
  };
  // An id no row holds: rewritten without separators, no file deleted.
  EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "9999"));
  EXPECT_EQ(ReadFile(docs()), rows({Doc("1000", "alpha", "1000000", "100"), Doc("2000", "beta", "3000000", "250"),
                                    Doc("3000", "gamma", "3000000", "50", "Multi", "3")}));
  // A rewrite that removes no row must not remove a file either.
  for (auto id : {"1000", "2000", "3000"}) EXPECT_TRUE(files::Exists(store.PdfPath(id)));

  EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "2000"));
  EXPECT_EQ(ReadFile(docs()),
            rows({Doc("1000", "alpha", "1000000", "100"), Doc("3000", "gamma", "3000000", "50", "Multi", "3")}));
  EXPECT_FALSE(files::Exists(store.JpgPath("2000")));
  EXPECT_FALSE(files::Exists(store.PdfPath("2000")));
  EXPECT_TRUE(files::Exists(store.JpgPath("1000")));

  // Missing files are skipped; deleting the last rows leaves an empty, existing file.
  files::Remove(store.JpgPath("1000"));
  EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "1000"));
  EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "3000"));
  EXPECT_TRUE(files::Exists(docs()));
  EXPECT_EQ(files::Size(docs()), 0u);
}

TEST_F(RecordStoreTest, DeletingFolderRowsTouchesNoDocumentFile) {
  WriteFile(folders(), DefaultFolderTable());
  // The PDF shares its number with a folder id, so it would vanish if deleting a folder row
  // removed files the way deleting a document row does.
  test::WriteFile(store.PdfPath("2000000"), "a pdf named like a folder id");
  EXPECT_TRUE(store.DeleteRowByField(kFolderTable, "iddir", "2000000"));
  EXPECT_TRUE(files::Exists(store.PdfPath("2000000")));
  EXPECT_EQ(store.Get_Folder_category().size(), 5u);
}

TEST_F(RecordStoreTest, OnlyDecimalIdsNameFiles) {
  // A table restored from a shared folder may hold anything in File_ID.
  const std::string outside = (lib.root / "outside.pdf").string();
  WriteFile(outside, "keep me");
  WriteFile(lib.storage.documents_dir / "ScannerPDF" / "..x.pdf", "keep me too");
  // Ids become file names, so path parts, letters, an empty text and anything over 20 digits must
  // not lead to a file being removed. The row is still deleted and the call still succeeds, so a
  // damaged row can be got rid of.
  for (std::string bad : std::vector<std::string>{"../../outside", "..x", "12a", "", std::string(21, '1')}) {
    WriteFile(docs(), "<row><File_ID==" + bad + "><File_Name==evil></row>");
    EXPECT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", bad)) << bad;
    EXPECT_EQ(ReadFile(docs()), "") << "the row itself still goes: " << bad;
  }
  EXPECT_TRUE(files::Exists(outside));
  EXPECT_TRUE(files::Exists(lib.storage.documents_dir / "ScannerPDF" / "..x.pdf"));
  EXPECT_TRUE(IsDocumentId("1"));
  EXPECT_TRUE(IsDocumentId(std::string(20, '9')));
}

TEST_F(RecordStoreTest, FileDataChangeByFieldRebuildsMatchingRows) {
  SeedThree();
  // Move the third default folder's documents: moved rows rebuilt with separators, the others lose theirs.
  EXPECT_TRUE(store.FileDataChangeByField("File_Folder", "3000000", "File_Folder", "4000000"));
  // Row 1000 does not match and is copied without its separator; the two moved rows are written
  // anew, each with one after it.
  EXPECT_EQ(ReadFile(docs()), Doc("1000", "alpha", "1000000", "100").ToRow() +
                                  Doc("2000", "beta", "4000000", "250").ToRow() + kSep +
                                  Doc("3000", "gamma", "4000000", "50", "Multi", "3").ToRow() + kSep);

  struct Case {
    std::string target, value;
    // The member that should change, or nullptr when the name is not a list name and every value
    // must stay.
    std::string DocumentRecord::*field;
  } targets[] = {
      {"File_ID", "7", &DocumentRecord::File_ID},
      {"File_Name", "nn", &DocumentRecord::File_Name},
      {"File_Folder", "9", &DocumentRecord::File_Folder},
      {"File_PDF", "p", &DocumentRecord::File_PDF},
      {"File_JPG", "j", &DocumentRecord::File_JPG},
      {"File_Size", "1", &DocumentRecord::File_Size},
      {"File_Type", "Multi", &DocumentRecord::File_Type},
      {"scan_width", "1", &DocumentRecord::scan_width},
      {"scan_height", "2", &DocumentRecord::scan_height},
      {"File_Quality", "300", &DocumentRecord::File_Quality},
      {"File_BackUp", "1", &DocumentRecord::File_BackUp},
      {"num_pages", "4", &DocumentRecord::num_pages},
      // the stored keys of the three renamed fields change nothing
      {"Type", "Multi", nullptr},
      {"Quality", "300", nullptr},
      {"BackUp", "1", nullptr},
      {"bogus", "x", nullptr},
  };
  for (auto& t : targets) {
    // A row with an extra field and fields out of order, on two lines.
    WriteFile(docs(), "x<row><File_Name==old><Extra==1>\r\n<File_ID==5></row>y<row><File_ID==6></row>");
    EXPECT_TRUE(store.FileDataChangeByField("File_ID", "5", t.target, t.value));
    DocumentRecord expect;
    expect.File_ID = "5";
    expect.File_Name = "old";
    // The stored row has no BackUp, which reads as empty and not as the "0" of a new record.
    expect.File_BackUp = "";
    if (t.field) expect.*t.field = t.value;
    EXPECT_EQ(ReadFile(docs()), expect.ToRow() + kSep + "<row><File_ID==6></row>") << t.target;
  }
}

TEST_F(RecordStoreTest, GetDocsSize) {
  EXPECT_EQ(store.GetDocsSize(), 0);
  SeedThree();
  ASSERT_TRUE(files::Append(docs(), "<row><File_ID==4><File_Folder==1000000></row>"));                   // no size
  ASSERT_TRUE(files::Append(docs(), "<row><File_ID==5><File_Folder==1000000><File_Size==junk></row>"));  // damaged
  // Only the three seeded rows count, 100 + 250 + 50 = 400; a missing or unreadable size adds 0
  // and does not spoil the sum.
  EXPECT_EQ(store.GetDocsSize(), 400);
  EXPECT_EQ(store.GetDocsSize("3000000"), 300);
  EXPECT_EQ(store.GetDocsSize("1000000"), 100);
  EXPECT_EQ(store.GetDocsSize("6000000"), 0);
}

TEST_F(RecordStoreTest, FolderCategoryWritesDefaultsOnlyWithoutRows) {
  const std::string defaults =
      "<row><name==Personal Docs><iddir==1000000></row>" + kSep + "<row><name==Business Cards><iddir==2000000></row>" +
      kSep + "<row><name==Receipts,Bills><iddir==3000000></row>" + kSep +
      "<row><name==Work Docs><iddir==4000000></row>" + kSep + "<row><name==My Photo><iddir==5000000></row>" + kSep +
      "<row><name==My Archive><iddir==6000000></row>" + kSep;
  EXPECT_EQ(DefaultFolderTable(), defaults);

  // No file, an empty file and a row that is never closed are all the same case: no complete row,
  // so the defaults replace whatever was there. The text "<missing>" only tells the loop to remove
  // the file.
  for (std::string before : {std::string("<missing>"), std::string(""), std::string("<row><name==x>")}) {
    if (before == "<missing>")
      files::Remove(folders());
    else
      WriteFile(folders(), before);
    auto items = store.Get_Folder_category();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[2], (FolderItem{"Receipts,Bills", "3000000"}));
    EXPECT_EQ(ReadFile(folders()), defaults);
  }

  // One user folder, over two lines: no defaults added. The 10-character rule does not apply.
  WriteFile(folders(), "<row><name==Mine>\n<iddir==17></row>");
  auto items = store.Get_Folder_category();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (FolderItem{"Mine", "17"}));
  // An empty row is still a row, so it is returned as a folder and keeps the defaults from being
  // written.
  WriteFile(folders(), "<row></row>");
  ASSERT_EQ(store.Get_Folder_category().size(), 1u);
  EXPECT_EQ(ReadFile(folders()), "<row></row>");

  // Deleting every folder row empties the table; the next call writes the defaults again.
  EXPECT_TRUE(store.DeleteRowByField(kFolderTable, "iddir", ""));
  EXPECT_EQ(ReadFile(folders()), "");
  EXPECT_EQ(store.Get_Folder_category().size(), 6u);
}

TEST_F(RecordStoreTest, FailedWritesLeaveTablesAsTheyWere) {
  SeedThree();
  const std::string before = ReadFile(docs());
  {
    test::ScopedFileSizeLimit limit(100);  // every rewrite below is longer
    EXPECT_FALSE(store.FileDataChangeByField("File_Folder", "3000000", "File_Folder", "4000000"));
    EXPECT_FALSE(store.DeleteRowByField(kDocumentTable, "File_ID", "1000"));
  }
  // Read after the limit has ended; the table has to be the same bytes as before both failed
  // rewrites.
  EXPECT_EQ(ReadFile(docs()), before);
  EXPECT_TRUE(files::Exists(store.PdfPath("1000"))) << "files go only after the row is gone";
  // No temporary file is left behind (the lock file stays: changes take the library lock).
  EXPECT_EQ(FileNames(lib.storage.private_dir), (std::vector<std::string>{"filedata.dat", "library.lock"}));

  {
    // The 20 spare bytes let the append begin but not finish, as a document row is far longer. The
    // part already written has to be taken back.
    test::ScopedFileSizeLimit limit(before.size() + 20);
    EXPECT_FALSE(store.AppendDocument(Doc("4000", "delta", "1000000", "1")));
  }
  EXPECT_EQ(ReadFile(docs()), before) << "a failed append leaves no half row";
}

TEST_F(RecordStoreTest, ReadDataFileDecodesUtf8) {
  EXPECT_EQ(store.ReadDataFile(kDocumentTable), "");
  // C3 A9 is valid UTF-8 and stays as it is; FF can never occur in UTF-8 and is replaced by EF BF
  // BD, the replacement character U+FFFD.
  WriteFile(docs(), "<row><File_Name==Caf\xC3\xA9 \xFF></row>");
  EXPECT_EQ(store.ReadDataFile(kDocumentTable), "<row><File_Name==Caf\xC3\xA9 \xEF\xBF\xBD></row>");
}

}  // namespace
}  // namespace quarvel
