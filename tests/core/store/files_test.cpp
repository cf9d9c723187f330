/*
 * Checks that a file written piece by piece replaces its target only on commit, and that a write
 * dropped before its commit, or aimed at a missing folder, leaves nothing behind.
 */
#include "store/files.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quarvel::files {
namespace {

TEST(AtomicWriterTest, PiecesAcrossChunkBoundariesAndAbandonedWrites) {
  test::TempDir dir;
  const auto path = dir / "table.dat";
  test::WriteFile(path, "old");
  std::string expect;
  {
    AtomicWriter w(path);
    for (int i = 0; i < 3000; ++i) {
      // Pieces from 1 byte to past the buffer's size.
      const std::string piece(static_cast<std::size_t>((i * 7919) % 1500 + 1) + (i % 500 == 0 ? 300000 : 0),
                              static_cast<char>('a' + i % 26));
      w.Write(piece);
      expect += piece;
    }
    EXPECT_EQ(test::ReadFile(path), "old") << "nothing changes before the commit";
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ(test::ReadFile(path), expect);
  {
    AtomicWriter w(path);
    w.Write("never committed");
  }
  EXPECT_EQ(test::ReadFile(path), expect);
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left";

  AtomicWriter nowhere(dir / "missing-folder" / "x.dat");
  nowhere.Write("x");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Commit());
}

}  // namespace
}  // namespace quarvel::files
