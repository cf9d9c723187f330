#include "store/library_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "store/files.hpp"

namespace quarvel {
namespace {

struct Held {
  int fd = -1;
  int depth = 0;
};

// The locks this thread holds, by lock file. A thread opens its own descriptor, so flock
// also keeps two threads of one process apart.
std::map<std::string, Held>& ThreadLocks() {
  thread_local std::map<std::string, Held> locks;
  return locks;
}

int OpenLockFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);  // flock works on a read-only descriptor
  return fd;
}

}  // namespace

LibraryLock::LibraryLock(const Storage& storage) {
  files::MakeDirs(storage.private_dir);
  const fs::path path = storage.PrivateFile(kLibraryLockFile);
  key_ = path.lexically_normal().string();
  auto& locks = ThreadLocks();
  if (auto it = locks.find(key_); it != locks.end()) {
    ++it->second.depth;
    held_ = true;
    return;
  }
  const int fd = OpenLockFile(path);
  if (fd < 0) return;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  locks[key_] = {fd, 1};
  held_ = true;
}

LibraryLock::~LibraryLock() {
  if (!held_) return;
  auto& locks = ThreadLocks();
  auto it = locks.find(key_);
  if (it == locks.end()) return;
  if (--it->second.depth > 0) return;
  ::close(it->second.fd);  // closing the last descriptor releases the flock
  locks.erase(it);
}

}  // namespace quarvel
