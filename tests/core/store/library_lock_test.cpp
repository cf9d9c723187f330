#include "store/library_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "test_support.hpp"

namespace quarvel {
namespace {

// Whether someone else (another open file description, as another process has) could take
// the lock right now.
bool OthersCanLock(const Storage& s) {
  const int fd = ::open(s.PrivateFile(kLibraryLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(LibraryLock, HeldUntilTheOutermostGuardGoesAndReentrantOnOneThread) {
  test::TempLibrary lib;
  {
    LibraryLock outer(lib.storage);
    EXPECT_TRUE(outer.held());
    EXPECT_FALSE(OthersCanLock(lib.storage));
    {
      LibraryLock inner(lib.storage);  // an operation calling another: no deadlock
      EXPECT_TRUE(inner.held());
    }
    EXPECT_FALSE(OthersCanLock(lib.storage)) << "the inner guard must not release the outer one's lock";
  }
  EXPECT_TRUE(OthersCanLock(lib.storage));

  // Another library has a lock of its own: holding one leaves the other free.
  test::TempLibrary other;
  LibraryLock a(lib.storage);
  EXPECT_TRUE(OthersCanLock(other.storage));
  LibraryLock b(other.storage);
  EXPECT_TRUE(b.held());
}

TEST(LibraryLock, AnotherThreadWaitsForIt) {
  test::TempLibrary lib;
  std::atomic<bool> got{false};
  std::thread t;
  {
    LibraryLock held(lib.storage);
    t = std::thread([&] {
      LibraryLock mine(lib.storage);
      got = mine.held();
    });
    // Give the thread every chance to (wrongly) get in while the lock is held.
    for (int i = 0; i < 50 && !got; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(got);
  }
  t.join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace quarvel
