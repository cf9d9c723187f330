#pragma once
// File primitives the record store and the document writers rely on.
// Whole-file replacement goes through a temporary file in the same folder that is
// renamed over the old one, so a killed process never leaves half a file behind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarvel::files {

namespace fs = std::filesystem;

bool Exists(const fs::path& p);
// Size in bytes, or nullopt when the file is missing or unreadable.
std::optional<std::uintmax_t> Size(const fs::path& p);
// Whole content; nullopt when missing or unreadable. Files larger than max_bytes are refused.
std::optional<std::string> ReadWhole(const fs::path& p, std::uintmax_t max_bytes = UINTMAX_MAX);
// Creates or replaces the file with exactly these bytes (temporary file + rename).
bool WriteWhole(const fs::path& p, std::string_view bytes);
// Replaces a file whole with bytes written piece by piece: a temporary file in the same
// folder that Commit() renames over the old one. Without a successful Commit() the
// temporary file is removed and the old file stays as it was.
class AtomicWriter {
 public:
  explicit AtomicWriter(const fs::path& p);
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  bool ok() const { return fd_ >= 0 && ok_; }
  void Write(std::string_view bytes);
  bool Commit();

 private:
  void Flush();
  fs::path path_, tmp_;
  int fd_ = -1;
  bool ok_ = true;
  std::string buffer_;
};

// Appends in one write at the end, creating the file when missing. On failure the file is
// cut back to its old length, so it is as it was.
bool Append(const fs::path& p, std::string_view bytes);
// Temporary files are named "<name>.tmp-<pid>-<unique>" beside the file they become, so
// that the temporaries of a process that no longer runs can be told and removed.
std::string TempName(const fs::path& target);
// The process id in a temporary's file name, or nullopt when the name is no temporary.
std::optional<long> TemporaryOwner(std::string_view file_name);
// A file moved aside while a change is under way (a delete not yet committed) is named
// "<name>.deleting-<pid>" beside it; AsideOriginal answers "<name>" and the pid of such a name.
fs::path AsideName(const fs::path& p);
std::optional<std::pair<std::string, long>> AsideOriginal(std::string_view file_name);
// True when a process with this id runs (or may run: one of another user counts too).
bool ProcessRuns(long pid);

// Deletes a file; true when it is gone afterwards (also when it never existed).
bool Remove(const fs::path& p);
// Creates the folder and its parents; true when it exists afterwards.
bool MakeDirs(const fs::path& p);
// Free bytes available to this user on the file system that holds p (or its nearest
// existing parent); nullopt when it cannot be told.
std::optional<std::uintmax_t> FreeSpace(const fs::path& p);

}  // namespace quarvel::files
