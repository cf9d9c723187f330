/*
 * Tests that the document and folder tables survive a backup and a restore byte for byte, and that
 * damaged backups are refused. Tables live in the store's private directory and backups in its
 * documents directory, so a reinstall is played by pairing a new private directory with the old
 * documents one. The backup format is checked from both sides: Inflate opens what the store wrote,
 * while Deflate and Prefixed build streams by hand, including malformed ones. A table of cases
 * then seeds files, runs Restore and compares its outcome and the files left behind.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "library_fixture.hpp"
#include "store/backup_codec.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

using Outcome = RecordStore::RestoreOutcome;
using test::ReadFile;
using test::WriteFile;

// The buffer is fixed at 4 MiB, so a stream holding more makes uncompress fail and the expectation
// with it. On entry n is the capacity; on return it is the number of bytes written, which resize
// then keeps.
std::string Inflate(const std::string& z) {
  std::string out(1 << 22, '\0');
  uLongf n = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()), z.size()),
            Z_OK);
  out.resize(n);
  return out;
}

// compressBound gives the worst-case size, so compress cannot run out of room and its result is
// not checked.
std::string Deflate(const std::string& plain) {
  uLongf n = compressBound(plain.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
  out.resize(n);
  return out;
}

// Puts the length in front as two bytes, high byte first: 300 characters give 01 2C. It holds only
// for texts up to 65535 bytes, because higher bits of the size are cut off; longer texts need the
// FF FF prefix written out by hand.
std::string Prefixed(const std::string& text) {
  return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} + text;
}

class BackupTest : public ::testing::Test {
 protected:
  test::TempLibrary lib;
  // Must stay declared after lib, since members are initialised in order and the store is built
  // from lib.storage.
  RecordStore store{lib.storage};
  std::filesystem::path table(std::string_view f) { return store.PrivatePath(f); }
  std::filesystem::path backup(std::string_view f) { return store.DocumentsPath(f); }
};

TEST_F(BackupTest, BackupIsAZlibStreamOfTheLengthPrefixedText) {
  store.Get_Folder_category();
  test::AddDocument(store, test::Doc("1", "Caf\xC3\xA9 menu", "1000000", "10"));
  test::AddDocument(store, test::Doc("2", "two", "1000000", "20"));
  ASSERT_TRUE(store.DeleteRowByField(kDocumentTable, "File_ID", "2"));  // rows now back to back
  ASSERT_TRUE(store.Backup_Update());
  EXPECT_EQ(Inflate(ReadFile(backup(kDocumentBackup))), Prefixed(ReadFile(table(kDocumentTable))));
  EXPECT_EQ(Inflate(ReadFile(backup(kFolderBackup))), Prefixed(DefaultFolderTable()));

  // Missing tables back up as N = 0.
  test::TempLibrary empty;
  RecordStore fresh(empty.storage);
  ASSERT_TRUE(fresh.Backup_Update());
  EXPECT_EQ(Inflate(ReadFile(fresh.DocumentsPath(kDocumentBackup))), std::string(2, '\0'));
  EXPECT_EQ(Inflate(ReadFile(fresh.DocumentsPath(kFolderBackup))), std::string(2, '\0'));
}

TEST_F(BackupTest, RoundTripRestoresExactText) {
  store.Get_Folder_category();
  ASSERT_TRUE(store.AppendFolder({"Mine", "1700000000000"}));
  test::AddDocument(store, test::Doc("1", "one", "1700000000000", "10"));
  test::AddDocument(store, test::Doc("2", "two", "1000000", "20"));
  // Taken from disk before the backup, so the restored files are compared with the original bytes.
  const std::string docs = ReadFile(table(kDocumentTable)), folders = ReadFile(table(kFolderTable));
  ASSERT_TRUE(store.Backup_Update());

  // A reinstall: an empty private directory, the documents area kept.
  test::TempDir fresh_private;
  // Shares only the documents directory with the first store, so whatever it restores must have
  // come from the backups.
  RecordStore reinstalled({fresh_private.path(), lib.storage.documents_dir});
  EXPECT_TRUE(reinstalled.CheckBackup());
  EXPECT_EQ(ReadFile(reinstalled.PrivatePath(kDocumentTable)), docs);
  EXPECT_EQ(ReadFile(reinstalled.PrivatePath(kFolderTable)), folders);
  EXPECT_TRUE(files::Exists(backup(kDocumentBackup))) << "restoring keeps the backups";
  // Once the table exists nothing more is restored.
  EXPECT_EQ(reinstalled.Restore(), Outcome::kTableExists);
}

TEST_F(BackupTest, TablesLongerThanTheLengthFieldSurvive) {
  // The rows must average at least 164 bytes for 400 of them to pass 65535; the assertion below
  // stops the test if they become shorter.
  for (int i = 0; i < 400; ++i)
    test::AddDocument(store, test::Doc(std::to_string(1000 + i), "document", "1000000", "1"), false);
  const std::string docs = ReadFile(table(kDocumentTable));
  ASSERT_GT(docs.size(), 65535u);
  ASSERT_TRUE(store.Backup_Update());
  const std::string plain = Inflate(ReadFile(backup(kDocumentBackup)));
  // The length field stays at its maximum of 65535 for longer texts, and the whole table follows
  // it. A decoder that stopped at the stated length would lose the tail.
  EXPECT_EQ(plain.substr(0, 2), "\xFF\xFF");
  EXPECT_EQ(plain.substr(2), docs);

  test::TempDir fresh_private;
  RecordStore reinstalled({fresh_private.path(), lib.storage.documents_dir});
  reinstalled.CheckBackup();
  EXPECT_EQ(ReadFile(reinstalled.PrivatePath(kDocumentTable)), docs);

  // Exactly 65535 bytes is the plain form.
  const std::string exact(65535, 'x');
  EXPECT_EQ(Inflate(backup::Encode(exact)), "\xFF\xFF" + exact);
  EXPECT_EQ(backup::Decode(backup::Encode(exact)), exact);
  // A bad byte past the length field's reach is replaced too.
  EXPECT_EQ(backup::Decode(Deflate("\xFF\xFF" + exact + "\xFF")), exact + "\xEF\xBF\xBD");
}

// Damage is tried at several layers. Dropping the last three bytes cuts into the checksum that
// ends a zlib stream, whereas "length past end" is a sound stream whose prefix 01 00 promises 256
// bytes when five follow. Invalid UTF-8 is not damage: the cut-off sequence E2 82 comes back as
// two replacement characters, one for each byte.
TEST_F(BackupTest, CheckBackupCases) {
  const std::string docs_text = test::Doc("1", "one", "4000000", "10").ToRow();
  const std::string folder_text = "<row><name==Mine><iddir==17></row>";
  const std::string good_docs = backup::Encode(docs_text), good_folders = backup::Encode(folder_text);
  // Zeros compress extremely well, so a small backup file expands to 65 MiB, just over the 64 MiB
  // limit.
  const std::string zeros_bomb = Deflate(Prefixed("") + std::string(65u << 20, '\0'));
  // The first four optionals are the files present before the restore, and an unset one is not
  // created. An empty string differs from that: it creates an empty file.
  struct Case {
    std::string name;
    std::optional<std::string> filedata, folder_table, files_db, folder_db;
    Outcome outcome;
    std::optional<std::string> filedata_after, folder_after;  // nullopt: missing
  } cases[] = {
      {"first start", {}, {}, {}, {}, Outcome::kNoDocumentBackup, {}, {}},
      {"reinstall", {}, {}, good_docs, good_folders, Outcome::kRestored, docs_text, folder_text},
      {"folder table overwritten",
       {},
       "<row><name==Old><iddir==1></row>",
       good_docs,
       good_folders,
       Outcome::kRestored,
       docs_text,
       folder_text},
      {"empty table exists", "", {}, good_docs, good_folders, Outcome::kTableExists, "", {}},
      {"no folder backup", {}, {}, good_docs, {}, Outcome::kNoFolderBackup, docs_text, {}},
      {"empty backup", {}, {}, backup::Encode(""), backup::Encode(""), Outcome::kRestored, "", ""},
      {"not zlib", {}, {}, "garbage", good_folders, Outcome::kDocumentBackupDamaged, {}, {}},
      {"truncated stream",
       {},
       {},
       good_docs.substr(0, good_docs.size() - 3),
       good_folders,
       Outcome::kDocumentBackupDamaged,
       {},
       {}},
      {"length past end",
       {},
       {},
       Deflate(std::string("\x01\x00", 2) + "short"),
       good_folders,
       Outcome::kDocumentBackupDamaged,
       {},
       {}},
      {"one byte", {}, {}, Deflate("x"), good_folders, Outcome::kDocumentBackupDamaged, {}, {}},
      // Bytes that are not UTF-8 come back as U+FFFD; the rest of both tables is restored.
      {"not utf-8",
       {},
       {},
       Deflate(Prefixed("<row>\xFF</row>")),
       good_folders,
       Outcome::kRestored,
       "<row>\xEF\xBF\xBD</row>",
       folder_text},
      {"folder backup not utf-8",
       {},
       {},
       good_docs,
       Deflate(Prefixed("<row><name==Caf\xE9><iddir==17></row>\xE2\x82")),
       Outcome::kRestored,
       docs_text,
       "<row><name==Caf\xEF\xBF\xBD><iddir==17></row>\xEF\xBF\xBD\xEF\xBF\xBD"},
      // 30 MiB of bad bytes inflate within the cap but would take 90 MiB as U+FFFD.
      {"grows past 64 MiB as U+FFFD",
       {},
       {},
       Deflate("\xFF\xFF" + std::string(30u << 20, '\xFF')),
       good_folders,
       Outcome::kDocumentBackupDamaged,
       {},
       {}},
      {"inflates past 64 MiB", {}, {}, zeros_bomb, good_folders, Outcome::kDocumentBackupDamaged, {}, {}},
      {"damaged folder backup", {}, {}, good_docs, "garbage", Outcome::kFolderBackupDamaged, docs_text, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempLibrary l;
    RecordStore s(l.storage);
    // Tests whether the optional is set, not whether the text is empty, because an empty document
    // table is already enough to block a restore.
    if (c.filedata) WriteFile(s.PrivatePath(kDocumentTable), *c.filedata);
    if (c.folder_table) WriteFile(s.PrivatePath(kFolderTable), *c.folder_table);
    if (c.files_db) WriteFile(s.DocumentsPath(kDocumentBackup), *c.files_db);
    if (c.folder_db) WriteFile(s.DocumentsPath(kFolderBackup), *c.folder_db);
    // Must be taken after seeding and before Restore, or the seeded files would count as changes.
    const auto private_files = test::FileNames(l.storage.private_dir);
    EXPECT_EQ(s.Restore(), c.outcome);
    if (c.outcome == Outcome::kNoDocumentBackup || c.outcome == Outcome::kTableExists) {
      EXPECT_EQ(test::FileNames(l.storage.private_dir), private_files) << "nothing to restore writes nothing";
    }
    // Keeps a missing file apart from an empty one, which ReadFile's text alone would not show.
    auto content = [](const std::filesystem::path& p) -> std::optional<std::string> {
      if (!files::Exists(p)) return std::nullopt;
      return ReadFile(p);
    };
    EXPECT_EQ(content(s.PrivatePath(kDocumentTable)), c.filedata_after);
    // An unset folder_after means the folder table is left as seeded, or still missing if none was
    // seeded.
    EXPECT_EQ(content(s.PrivatePath(kFolderTable)), c.folder_after ? c.folder_after : c.folder_table);
    // The backups are never changed or removed by a restore.
    EXPECT_EQ(content(s.DocumentsPath(kDocumentBackup)), c.files_db);
    EXPECT_EQ(content(s.DocumentsPath(kFolderBackup)), c.folder_db);
  }
}

TEST_F(BackupTest, CheckBackupAnswersTrueOnlyForAFullRestore) {
  WriteFile(backup(kDocumentBackup), backup::Encode("<row></row>"));
  EXPECT_FALSE(store.CheckBackup());  // no folder backup: documents restored, answer false
  EXPECT_EQ(ReadFile(table(kDocumentTable)), "<row></row>");
  // The folder list is still usable after the partial restore: with no folder table restored, six
  // entries come back.
  EXPECT_EQ(store.Get_Folder_category().size(), 6u);
}

}  // namespace
}  // namespace quarvel
