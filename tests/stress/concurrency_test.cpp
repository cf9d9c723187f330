// Several quarvel-cli processes work in one library at once, as a script beside the app
// would: every change a process acknowledged (exit 0) must be in the tables afterwards,
// with its own picture, and no two rows may share an id.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "cli_runner.hpp"
#include "codec/image_decode.hpp"
#include "store/files.hpp"
#include "stress_support.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

struct Expected {
  std::string name, folder;
};

// One worker: its own folders and documents in the shared library, changed by one
// process after another; what it expects the tables to hold is kept alongside.
class Worker {
 public:
  Worker(int n, const Storage& storage, const std::filesystem::path& picture)
      : n_(n), storage_(storage), picture_(picture.string()), random_(1234 + n) {}

  // Works until `until`, and on past it (up to `deadline`) until it has done `at_least`
  // operations, so that a slow machine (sanitizers, two cores) still shows something.
  void Run(std::chrono::steady_clock::time_point until, int at_least, std::chrono::steady_clock::time_point deadline) {
    folders_ = {MakeFolder("A"), MakeFolder("B")};
    while (failures.empty()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline || (now >= until && operations >= at_least)) break;
      switch (random_() % 10) {
        case 0:
        case 1:
        case 2:
        case 3: Scan(); break;
        case 4:
        case 5: Rename(); break;
        case 6: Delete(); break;
        case 7: Move(); break;
        case 8: extra_.push_back(MakeFolder("extra " + std::to_string(++count_))); break;
        case 9: RemoveExtra(); break;
      }
    }
  }

  std::map<std::string, Expected> documents;  // id -> what the table must say
  std::set<std::string> live_folders, removed_folders;
  std::vector<std::string> failures;
  int operations = 0;

 private:
  CliResult Cli(std::vector<std::string> args) {
    ++operations;
    auto r = RunCli(QUARVEL_CLI_PATH, storage_, args);
    if (r.status != 0) {
      std::string line;
      for (auto& a : args) line += a + " ";
      failures.push_back(line + "-> " + std::to_string(r.status) + ": " + r.out + r.err);
    }
    return r;
  }
  std::string Name(const std::string& what) { return "w" + std::to_string(n_) + " " + what; }
  template <class C>
  auto& Pick(C& c) {
    auto it = c.begin();
    std::advance(it, random_() % c.size());
    return *it;
  }

  std::string MakeFolder(const std::string& what) {
    auto r = Cli({"--json", "mkdir", Name(what)});
    const std::string id = JsonField(r.out, "id");
    if (r.status == 0) live_folders.insert(id);
    return id;
  }
  void Scan() {
    const std::string folder = Pick(folders_);
    const std::string name = Name("doc " + std::to_string(++count_));
    auto r = Cli({"--json", "scan", picture_, "--name", name, "--folder-id", folder, "--no-filter"});
    if (r.status == 0) documents[JsonField(r.out, "id")] = {name, folder};
  }
  void Rename() {
    if (documents.empty()) return;
    auto& [id, doc] = Pick(documents);
    const std::string name = Name("renamed " + std::to_string(++count_));
    if (Cli({"rename", id, name}).status == 0) doc.name = name;
  }
  void Delete() {
    if (documents.empty()) return;
    const std::string id = Pick(documents).first;
    if (Cli({"delete", id}).status == 0) documents.erase(id);
  }
  void Move() {
    const bool a_to_b = random_() % 2;
    const std::string from = folders_[a_to_b ? 0 : 1], to = folders_[a_to_b ? 1 : 0];
    bool any = false;
    for (auto& [id, doc] : documents) any = any || doc.folder == from;
    if (!any) return;  // a move out of an empty folder is refused, rightly
    if (Cli({"move", "--id", from, to}).status == 0)
      for (auto& [id, doc] : documents)
        if (doc.folder == from) doc.folder = to;
  }
  void RemoveExtra() {
    if (extra_.empty()) return;
    const std::string id = extra_.back();
    extra_.pop_back();
    if (Cli({"rmdir", "--id", id}).status == 0) {
      live_folders.erase(id);
      removed_folders.insert(id);
    }
  }

  int n_;
  Storage storage_;
  std::string picture_;
  std::minstd_rand random_;
  std::vector<std::string> folders_, extra_;
  int count_ = 0;
};

TEST(Concurrency, SeveralProcessesLoseNothingTheyAcknowledged) {
  TempLibrary lib;
  constexpr int kWorkers = 4;
  const Pixel colours[kWorkers] = {0xFFC03020, 0xFF20A040, 0xFF3040C0, 0xFFA0A020};
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < kWorkers; ++i) {
    const auto picture = lib.root / ("worker" + std::to_string(i) + ".jpg");
    WriteFile(picture, SolidJpeg(120, 160, colours[i]));
    workers.push_back(std::make_unique<Worker>(i, lib.storage, picture));
  }
  const auto until = std::chrono::steady_clock::now() + StressTime();
  const auto deadline = until + 10 * StressTime();
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back([&w, until, deadline] { w->Run(until, 10, deadline); });
  std::atomic<int> writers_left{kWorkers};
  // Beside them, text recognition rewrites the documents' PDFs over and over, as the app's
  // background queue does: it may never bring back a deleted document's files nor put its
  // text over another PDF than the one it read.
  std::vector<std::string> recognition_failures;
  int recognitions = 0;
  threads.emplace_back([&] {
    // One thread and a pause between runs: the writers keep most of the machine.
    while (writers_left > 0) {
      auto r = RunCli(QUARVEL_CLI_PATH, lib.storage, {"ocr", "--all", "--wait", "--threads", "1"});
      ++recognitions;
      if (r.status != 0) recognition_failures.push_back(r.out + r.err);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (std::size_t i = 0; i < workers.size(); ++i) {
    threads[i].join();
    --writers_left;
  }
  threads.back().join();
  for (const auto& f : recognition_failures) ADD_FAILURE() << "ocr --all: " << f;

  RecordStore store(lib.storage);
  const TableRows docs = RowsBy(store.ReadDataFile(kDocumentTable), "File_ID");
  const TableRows folders = RowsBy(store.ReadDataFile(kFolderTable), "iddir");
  for (auto& [id, n] : docs.count) EXPECT_EQ(n, 1) << "two documents share the id " << id;
  for (auto& [id, n] : folders.count) EXPECT_EQ(n, 1) << "two folders share the id " << id;

  std::size_t expected_rows = 0;
  int operations = 0;
  for (int i = 0; i < kWorkers; ++i) {
    const Worker& w = *workers[i];
    operations += w.operations;
    for (const auto& f : w.failures) ADD_FAILURE() << "worker " << i << ": " << f;
    for (const auto& id : w.live_folders) EXPECT_TRUE(folders.rows.contains(id)) << "folder " << id << " was lost";
    for (const auto& id : w.removed_folders) EXPECT_FALSE(folders.rows.contains(id)) << "folder " << id << " came back";
    // The worker's folders hold exactly its documents, each as it last left them.
    std::size_t in_its_folders = 0;
    for (const auto& [id, row] : docs.rows)
      in_its_folders += w.live_folders.contains(std::string(records::getValString("File_Folder", row)));
    EXPECT_EQ(in_its_folders, w.documents.size()) << "worker " << i;
    expected_rows += w.documents.size();
    for (const auto& [id, doc] : w.documents) {
      auto it = docs.rows.find(id);
      if (it == docs.rows.end()) {
        ADD_FAILURE() << "worker " << i << ": the acknowledged document " << id << " is gone";
        continue;
      }
      const DocumentRecord r = DocumentRecord::FromRow(it->second);
      EXPECT_EQ(r.File_Name, doc.name) << id;
      EXPECT_EQ(r.File_Folder, doc.folder) << id;
      // Its own picture, not another scan's: the page's centre has the worker's colour.
      const DecodedImage page = DecodeImageFile(store.JpgPath(id));
      ASSERT_TRUE(page.ok()) << id;
      const Pixel c = page.bitmap.at(page.bitmap.width() / 2, page.bitmap.height() / 2);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((c >> shift) & 0xFF), static_cast<int>((colours[i] >> shift) & 0xFF), 12)
            << "document " << id << " of worker " << i << " holds another picture";
      EXPECT_TRUE(files::Exists(store.PdfPath(id))) << id;
      const auto pdf_check = Tool("qpdf --check " + Quote(store.PdfPath(id)));
      EXPECT_EQ(pdf_check.status, 0) << id << ": " << pdf_check.out;
    }
  }
  EXPECT_EQ(static_cast<std::size_t>(docs.total), expected_rows) << "a deleted document came back";
  EXPECT_GT(operations, 8 * kWorkers) << "the processes did too little to show anything";

  const auto check = RunCli(QUARVEL_CLI_PATH, lib.storage, {"check"});
  EXPECT_EQ(check.status, 0) << check.out;
  std::cout << operations << " operations by " << kWorkers << " workers, " << recognitions << " recognition runs, "
            << docs.total << " documents\n";
}

}  // namespace
}  // namespace quarvel::test
