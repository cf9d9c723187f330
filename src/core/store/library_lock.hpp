#pragma once
// Serialises the changes to one library between processes (the app, quarvel-cli runs, a
// script) and between threads: an exclusive flock on "library.lock" in the private storage.
//
// Every read-modify-write of a table, and each step of a save that must see the tables as
// they are (choosing an id, appending the row, refreshing the backups), runs while a
// LibraryLock is alive. Readers take no lock: tables are replaced whole by a rename, so a
// reader always sees one complete version.
//
// The lock is re-entrant on one thread: an operation that holds it may call others that
// take it again. Other threads (and processes) wait until the outermost holder lets go.
// When the lock file cannot be opened at all (a read-only private storage), the guard holds
// nothing and the operation runs unlocked; its writes fail there anyway.
#include <string_view>

#include "store/storage.hpp"

namespace quarvel {

inline constexpr std::string_view kLibraryLockFile = "library.lock";

class LibraryLock {
 public:
  explicit LibraryLock(const Storage& storage);
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  bool held() const { return held_; }

 private:
  std::string key_;
  bool held_ = false;
};

}  // namespace quarvel
