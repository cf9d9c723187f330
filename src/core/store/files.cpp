/*
 * File access for the store: capped whole-file reads, appends in place, and replacement of a file
 * through a temporary sibling. AtomicWriter buffers bytes, writes them to the sibling and renames
 * it over the target in Commit; without a successful Commit the target keeps its old content.
 * Temporary and set-aside names carry the process id of their maker, which TemporaryOwner and
 * AsideOriginal read back and ProcessRuns can test. Failures come back as false or nullopt.
 */
#include "store/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace quarvel::files {
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::string_view kAsideMark = ".deleting-";

// The process id in a file name: the digits (at most 10) right after the last `mark`, which
// may not start the name; `at` is where the mark stands, `rest` what follows the digits.
struct MarkedPid {
  std::size_t at;
  long pid;
  std::string_view rest;
};
// For "a.dat.tmp-123-9-0" and kTempMark this gives at 5, pid 123 and rest "-9-0".
std::optional<MarkedPid> PidAfter(std::string_view name, std::string_view mark) {
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view rest = name.substr(at + mark.size());
  long pid = 0;
  std::size_t digits = 0;
  // Reads up to 11 digits, one more than allowed, so that a longer run is refused below instead of
  // being cut to a wrong pid.
  while (digits < rest.size() && digits < 11 && rest[digits] >= '0' && rest[digits] <= '9')
    pid = pid * 10 + (rest[digits++] - '0');
  if (digits == 0 || digits > 10) return std::nullopt;
  return MarkedPid{at, pid, rest.substr(digits)};
}

// Writes all bytes, retrying short writes and interrupts.
bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string TempName(const fs::path& p) {
  // Keeps names apart within one process even when two calls get the same clock value.
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return p.filename().string() + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(stamp) +
         "-" + std::to_string(counter++);
}

std::optional<long> TemporaryOwner(std::string_view name) {
  const auto m = PidAfter(name, kTempMark);
  if (!m || !m->rest.starts_with('-') || m->pid <= 0) return std::nullopt;
  return m->pid;
}

fs::path AsideName(const fs::path& p) {
  fs::path aside = p;
  // Appended to the whole path, so the new name stays in the same directory. It has no counter:
  // one process gets the same name for the same path each time.
  aside += std::string(kAsideMark) + std::to_string(::getpid());
  return aside;
}

std::optional<std::pair<std::string, long>> AsideOriginal(std::string_view name) {
  const auto m = PidAfter(name, kAsideMark);
  // The name must end with the digits: "a.jpg.deleting-77" gives "a.jpg" and 77,
  // "a.jpg.deleting-77x" gives nothing.
  if (!m || !m->rest.empty()) return std::nullopt;
  return std::pair{std::string(name.substr(0, m->at)), m->pid};
}

bool ProcessRuns(long pid) {
  // To kill, zero and negative values mean process groups, and a larger value would change in the
  // cast to pid_t.
  if (pid <= 0 || pid > INT32_MAX) return false;
  if (pid == ::getpid()) return true;
  // Signal 0 only checks that the process exists; EPERM means it does but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<std::uintmax_t> Size(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return n;
}

std::optional<std::string> ReadWhole(const fs::path& p, std::uintmax_t max_bytes) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (true) {
    if (got == out.size()) {
      // The file may have grown since fstat; keep reading until the end.
      if (out.size() >= max_bytes) break;
      // An unchanged file gets here too: after 100 bytes the buffer grows to 4296 (if the cap
      // allows), the next read returns 0 and the last resize trims it to 100.
      out.resize(std::min<std::uintmax_t>(max_bytes, out.size() * 2 + 4096));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

AtomicWriter::AtomicWriter(const fs::path& p) : path_(p) {
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // Same directory as the target, because rename cannot cross file systems.
  tmp_ = dir / TempName(p);
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

AtomicWriter::~AtomicWriter() {
  // Commit sets fd_ to -1, so this only cleans up after a writer that was never committed.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  }
}

void AtomicWriter::Flush() {
  if (ok_ && fd_ >= 0 && !buffer_.empty()) ok_ = WriteAll(fd_, buffer_);
  buffer_.clear();
}

void AtomicWriter::Write(std::string_view bytes) {
  constexpr std::size_t kChunk = 256 * 1024;
  if (!ok()) return;
  if (buffer_.capacity() < kChunk) buffer_.reserve(kChunk);
  // Buffered bytes go out first to keep the order; a piece of 256 KiB or more then skips the
  // buffer.
  if (buffer_.size() + bytes.size() > kChunk) {
    Flush();
    if (bytes.size() >= kChunk) {
      ok_ = ok_ && WriteAll(fd_, bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

bool AtomicWriter::Commit() {
  if (fd_ < 0) return false;
  Flush();
  // close stands first so that it runs even after a failed write, and its own error also prevents
  // the rename.
  bool ok = (::close(fd_) == 0) && ok_;
  fd_ = -1;
  if (ok && ::rename(tmp_.c_str(), path_.c_str()) == 0) return true;
  ::unlink(tmp_.c_str());
  return false;
}

bool WriteWhole(const fs::path& p, std::string_view bytes) {
  AtomicWriter w(p);
  w.Write(bytes);
  return w.Commit();
}

bool Append(const fs::path& p, std::string_view bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  // The point to cut back to if the write fails; bytes another writer appended meanwhile would be
  // cut too.
  const off_t old_size = st.st_size;
  bool ok = WriteAll(fd, bytes);
  if (!ok) {
    // Leave the table as it was rather than with half a row at its end.
    [[maybe_unused]] int r = ::ftruncate(fd, old_size);
  }
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool Remove(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
  // Success means the name is gone, so a file that was already missing counts. symlink_status also
  // sees a dangling link.
  return !fs::exists(fs::symlink_status(p, ec));
}

bool MakeDirs(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  // create_directories answers false for a directory that already exists, so the result is checked
  // directly.
  return fs::is_directory(p, ec);
}

std::optional<std::uintmax_t> FreeSpace(const fs::path& p) {
  std::error_code ec;
  fs::path probe = p;
  // Climbs to the nearest existing ancestor, as space fails on a missing path. The root is its own
  // parent, which ends the loop; a relative path can run out and becomes ".".
  while (!probe.empty() && !fs::exists(probe, ec)) {
    if (probe == probe.parent_path()) break;
    probe = probe.parent_path();
  }
  if (probe.empty()) probe = ".";
  auto info = fs::space(probe, ec);
  if (ec) return std::nullopt;
  return info.available;
}

}  // namespace quarvel::files
