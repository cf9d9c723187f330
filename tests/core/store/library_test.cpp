/*
 * Checks the operations a user performs on folders and documents: creating, finding, moving,
 * renaming, deleting, listing and sorting. Each fixture test works on a temporary library with a
 * clock it controls, calls the Library and then looks at the tables and files through the same
 * store. The six default folders exist only once the folder table has been read through
 * Get_Folder_category or a folder has been created, so tests that look folders up do one of these
 * first. User-visible messages are compared word for word.
 */
#include "store/library.hpp"

#include <gtest/gtest.h>

#include "library_fixture.hpp"
#include "store/files.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

using test::Doc;

// Length is counted in UTF-16 units, not bytes: the two bytes C3 A9 are one unit and too short,
// while the four bytes F0 9F 93 84 make a surrogate pair and pass. Length is checked before
// characters, so "=" alone is too short and not forbidden. Bytes that are not valid UTF-8 count as
// forbidden.
TEST(NameRule, AtLeastTwoUnitsAndNoDelimiters) {
  struct Case {
    std::string name;
    NameCheck check;
  } cases[] = {
      {"", NameCheck::kTooShort},
      {"a", NameCheck::kTooShort},
      {"\xC3\xA9", NameCheck::kTooShort},
      {"ab", NameCheck::kOk},
      {" a ", NameCheck::kOk},
      {"\xF0\x9F\x93\x84", NameCheck::kOk},  // two text units
      {"a=b", NameCheck::kForbiddenCharacter},
      {"<ab", NameCheck::kForbiddenCharacter},
      {"ab>", NameCheck::kForbiddenCharacter},
      {"=", NameCheck::kTooShort},
      {"\xFF\xFE", NameCheck::kForbiddenCharacter},
      {"Caf\xC3", NameCheck::kForbiddenCharacter},
  };
  for (auto& c : cases) EXPECT_EQ(CheckName(c.name), c.check) << '"' << c.name << '"';
}

// The members depend on their order: lib is built from tmp and is destroyed before it. The lambda
// reads clock at each call, so a test moves the library's time by changing the member.
class LibraryTest : public ::testing::Test {
 protected:
  test::TempLibrary tmp;
  std::int64_t clock = 1700000000000;
  Library lib{tmp.storage, [this] { return clock; }};
  RecordStore& store() { return lib.store(); }
};

TEST_F(LibraryTest, CreateFolderAppendsAfterTheDefaultsWithUniqueIds) {
  FolderItem a, b;
  ASSERT_TRUE(lib.CreateFolder("ab", &a).ok);
  // The id comes from the clock, which has not moved, so the second folder must take the next free
  // number, 1700000000001, instead of sharing an id.
  ASSERT_TRUE(lib.CreateFolder("ab", &b).ok);  // same name, same millisecond
  EXPECT_EQ(a.iddir, "1700000000000");
  EXPECT_EQ(b.iddir, "1700000000001");
  auto folders = store().Get_Folder_category();
  // Six defaults and the two new ones: creating the first folder also wrote the defaults, in front
  // of it.
  ASSERT_EQ(folders.size(), 8u);
  EXPECT_EQ(folders[6], a);
  EXPECT_EQ(folders[7], b);
  EXPECT_EQ(test::ReadFile(store().PrivatePath(kFolderTable)),
            DefaultFolderTable() + "<row><name==ab><iddir==1700000000000></row>" + std::string(records::kSeparator) +
                "<row><name==ab><iddir==1700000000001></row>" + std::string(records::kSeparator));

  // A refused name must leave the table byte for byte as it was.
  const std::string before = test::ReadFile(store().PrivatePath(kFolderTable));
  for (auto bad : {"a", "a<b", "x=y"}) {
    auto r = lib.CreateFolder(bad);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "invalid folder name");
  }
  EXPECT_EQ(test::ReadFile(store().PrivatePath(kFolderTable)), before);
}

TEST_F(LibraryTest, DeleteFolderTakesItsDocumentsAndFiles) {
  // Called for its effect: it writes the default folders, without which FindFolder below would
  // find nothing to return.
  store().Get_Folder_category();
  for (auto id : {"11", "12", "13"}) test::AddDocument(store(), Doc(id, "doc", "3000000", "10"));
  test::AddDocument(store(), Doc("14", "other", "4000000", "10"));
  auto folder = *lib.FindFolder("Receipts,Bills");
  // The count is left to the caller, and the second line of the question appears only when it is
  // not zero.
  EXPECT_EQ(Library::DeleteFolderQuestion(folder, store().GetNumRowByField(kDocumentTable, "File_Folder", "3000000")),
            "Are you sure you want to delete Receipts,Bills Folder ?\r\n(The Folder Contains 3 Documents)");
  EXPECT_EQ(Library::DeleteFolderQuestion(folder, 0), "Are you sure you want to delete Receipts,Bills Folder ?");
  int deleted = 0;
  ASSERT_TRUE(lib.DeleteFolder(folder, &deleted).ok);
  EXPECT_EQ(deleted, 3);
  // The surviving row has lost the separator that followed it, because deleting rewrites the table
  // from its rows alone.
  EXPECT_EQ(test::ReadFile(store().PrivatePath(kDocumentTable)), Doc("14", "other", "4000000", "10").ToRow());
  for (auto id : {"11", "12", "13"}) {
    EXPECT_FALSE(files::Exists(store().JpgPath(id)));
    EXPECT_FALSE(files::Exists(store().PdfPath(id)));
  }
  EXPECT_TRUE(files::Exists(store().PdfPath("14")));
  EXPECT_EQ(store().Get_Folder_category().size(), 5u);
  EXPECT_FALSE(lib.FindFolder("3000000"));

  // Deleting every folder brings the defaults back.
  for (auto& f : store().Get_Folder_category()) ASSERT_TRUE(lib.DeleteFolder(f).ok);
  // Document 14 went with its folder 4000000, so no row is left. The read on the next line then
  // finds an empty folder table and writes the six defaults again.
  EXPECT_EQ(test::ReadFile(store().PrivatePath(kDocumentTable)), "");
  EXPECT_EQ(store().Get_Folder_category().size(), 6u);
}

TEST_F(LibraryTest, MoveDocuments) {
  store().Get_Folder_category();
  test::AddDocument(store(), Doc("21", "a", "1000000", "100"));
  test::AddDocument(store(), Doc("22", "b", "1000000", "200"));
  auto personal = *lib.FindFolder("1000000"), work = *lib.FindFolder("Work Docs"), cards = *lib.FindFolder("2000000");
  // The same folder is refused before anything else, although this one holds two documents that
  // could be moved.
  EXPECT_EQ(lib.MoveDocuments(personal, personal, true).message,
            "You can not move files to the same folder as their source !");
  auto empty = lib.MoveDocuments(cards, work, false);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.message, "The Business Cards Folder Is empty ! You can not move files from empty folder.");
  EXPECT_EQ(Library::MoveQuestion(2, personal, work),
            "Are you sure you want to move 2 documents From Personal Docs To Work Docs ?");
  EXPECT_EQ(Library::MoveQuestion(0, cards, work), "The Business Cards Folder Is empty !");
  auto moved = lib.MoveDocuments(personal, work, false);
  EXPECT_TRUE(moved.ok);
  EXPECT_EQ(moved.message, "Your documents have been moved successfully From Personal Docs To Work Docs");
  // Both documents now count for the target, 100 + 200 = 300, and nothing is left in the source.
  EXPECT_EQ(store().GetDocsSize("4000000"), 300);
  EXPECT_EQ(store().GetDocsSize("1000000"), 0);
  EXPECT_TRUE(files::Exists(store().PdfPath("21"))) << "files keep their names and places";
}

// A text may be the name of one folder and the id of another, or the name of several. The lookup
// then reports the problem and returns no folder, since a wrong guess could move or delete the
// wrong documents. Asking by id or by name alone settles the first case, and only the id settles
// the second.
TEST_F(LibraryTest, FolderLookupNeverPicksOneOfTwoSilently) {
  store().Get_Folder_category();
  FolderItem named_like_an_id, twin_a, twin_b;
  ASSERT_TRUE(lib.CreateFolder("1000000", &named_like_an_id).ok);  // the id of "Personal Docs"
  ++clock;
  ASSERT_TRUE(lib.CreateFolder("Twins", &twin_a).ok);
  ++clock;
  ASSERT_TRUE(lib.CreateFolder("Twins", &twin_b).ok);
  using K = Library::FolderKey;
  using P = Library::LookupProblem;
  struct Case {
    std::string value;
    K key;
    std::optional<std::string> iddir;  // the folder found, or none
    P problem;
  } cases[] = {
      {"Work Docs", K::kNameOrId, "4000000", P::kNone},
      {"4000000", K::kNameOrId, "4000000", P::kNone},
      {"1000000", K::kNameOrId, std::nullopt, P::kNameAndId},
      {"1000000", K::kId, "1000000", P::kNone},
      {"1000000", K::kName, named_like_an_id.iddir, P::kNone},
      {named_like_an_id.iddir, K::kNameOrId, named_like_an_id.iddir, P::kNone},
      {"Twins", K::kNameOrId, std::nullopt, P::kSharedName},
      {"Twins", K::kName, std::nullopt, P::kSharedName},
      {twin_b.iddir, K::kNameOrId, twin_b.iddir, P::kNone},
      {"Work Docs", K::kId, std::nullopt, P::kNotFound},
      {"4000000", K::kName, std::nullopt, P::kNotFound},
      {"work docs", K::kNameOrId, std::nullopt, P::kNotFound},
  };
  for (const Case& c : cases) {
    const auto r = lib.ResolveFolder(c.value, c.key);
    // No folder is turned into an empty optional, so found and not found go through one
    // comparison.
    EXPECT_EQ(r.folder ? std::optional(r.folder->iddir) : std::nullopt, c.iddir) << c.value;
    EXPECT_EQ(r.problem, c.problem) << c.value;
    EXPECT_EQ(r.error.empty(), c.problem == P::kNone) << c.value;
  }
  // Without a key the lookup accepts names and ids alike, so both meanings clash here and the
  // message has to describe each.
  EXPECT_EQ(lib.ResolveFolder("1000000").error, "\"1000000\" is the name of the folder with the id " +
                                                    named_like_an_id.iddir +
                                                    " and the id of the folder \"Personal Docs\"");
  EXPECT_EQ(lib.ResolveFolder("Twins").error,
            "\"Twins\" names 2 folders (ids " + twin_a.iddir + ", " + twin_b.iddir + ")");
}

TEST_F(LibraryTest, RenameAndDeleteDocument) {
  test::AddDocument(store(), Doc("31", "old", "1000000", "1"));
  EXPECT_EQ(lib.RenameDocument("31", "a").message, "Invalid file name");
  EXPECT_EQ(lib.RenameDocument("31", "a=b").message, "Invalid file name");
  EXPECT_FALSE(lib.RenameDocument("99", "new name").ok);
  // Blanks count towards the length and are stored as given: " x " is three units long and is read
  // back untrimmed.
  ASSERT_TRUE(lib.RenameDocument("31", " x ").ok);
  EXPECT_EQ(lib.FindDocument("31")->File_Name, " x ");
  EXPECT_FALSE(lib.DeleteDocument("99").ok);
  ASSERT_TRUE(lib.DeleteDocument("31").ok);
  EXPECT_FALSE(lib.FindDocument("31"));
  EXPECT_FALSE(files::Exists(store().JpgPath("31")));
}

TEST_F(LibraryTest, ListingAndSortOrders) {
  // Rows without files are enough here, as listing and sorting work from the table alone.
  test::AddDocument(store(), Doc("300", "beta", "1000000", "1048576"), false);
  test::AddDocument(store(), Doc("100", "Alpha", "1000000", "3145728"), false);
  test::AddDocument(store(), Doc("200", "gamma", "1000000", "20"), false);
  test::AddDocument(store(), Doc("400", "elsewhere", "6000000", "5"), false);
  FolderListing l = LoadTaskData(store(), "1000000");
  EXPECT_EQ(l.Totalfiles, 3);
  // The sum is 4194324 bytes; document 400 lies in another folder and adds neither to the size nor
  // to the count.
  EXPECT_EQ(l.TotalSize, 1048576 + 3145728 + 20);
  EXPECT_EQ(l.items[0].File_Type, "Single");
  EXPECT_EQ(l.items[0].File_Quality, "72");

  auto ids = [](const std::vector<DocumentRecord>& v) {
    std::vector<std::string> r;
    for (auto& d : v) r.push_back(d.File_ID);
    return r;
  };
  // Case-insensitive collation stands in for the locale's order.
  NameLess caseless = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  };
  struct Case {
    SortOrder order;
    std::vector<std::string> ids;
  } cases[] = {
      {SortOrder::kKeep, {"300", "100", "200"}},
      {SortOrder::kName, {"100", "300", "200"}},
      {SortOrder::kSize, {"200", "300", "100"}},  // as numbers, not as text
      {SortOrder::kNewest, {"300", "200", "100"}},
  };
  for (auto& c : cases) {
    // Sorting works in place, so each case starts from a fresh copy in table order; otherwise
    // kKeep would show the order of the case before it.
    auto items = l.items;
    SortDocuments(items, c.order, caseless);
    EXPECT_EQ(ids(items), c.ids) << static_cast<int>(c.order);
  }
  // Newest first, then "keep": stays newest first.
  auto items = l.items;
  SortDocuments(items, SortOrder::kNewest);
  SortDocuments(items, SortOrder::kKeep);
  EXPECT_EQ(ids(items), (std::vector<std::string>{"300", "200", "100"}));

  EXPECT_EQ(LoadTaskData(store(), "5000000").Totalfiles, 0);
}

TEST(SortedPositions, NumbersThatAreNoNumbersCountZeroAndTiesKeepTheirOrder) {
  // Sizes as the table may hold them: empty, damaged, hexadecimal, with blanks.
  std::vector<DocumentRecord> docs{Doc("3", "e", "1", "junk"), Doc("x", "d", "1", "0x10"), Doc("5", "c", "1", ""),
                                   Doc("1", "b", "1", " 9 "),  Doc("4", "a", "1", "0"),    Doc("2", "f", "1", "3")};
  struct Case {
    SortOrder order;
    std::vector<std::size_t> positions;
  } cases[] = {
      {SortOrder::kKeep, {0, 1, 2, 3, 4, 5}},
      {SortOrder::kSize, {0, 2, 4, 5, 3, 1}},    // junk, "" and "0" tie at 0, in table order
      {SortOrder::kNewest, {2, 4, 0, 5, 3, 1}},  // the id "x" counts 0: last
  };
  for (const auto& c : cases) EXPECT_EQ(SortedPositions(docs, c.order), c.positions) << static_cast<int>(c.order);
  const NameLess bytes = [](const std::string& a, const std::string& b) { return a < b; };
  // Name order is checked apart from the table because it needs a comparison. The names e, d, c,
  // b, a, f put position 4 first and position 5 last.
  EXPECT_EQ(SortedPositions(docs, SortOrder::kName, bytes), (std::vector<std::size_t>{4, 3, 2, 1, 0, 5}));
}

}  // namespace
}  // namespace quarvel
