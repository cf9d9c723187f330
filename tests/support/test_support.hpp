#pragma once
// Helpers shared by the test programs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/storage.hpp"

namespace quarvel::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view rel) const { return path_ / fs::path(std::string(rel)); }

 private:
  fs::path path_;
};

// A temporary library: private storage and documents area side by side.
struct TempLibrary {
  TempDir root;
  Storage storage{root / "private", root / "documents"};
  TempLibrary();
};

// A shell command's exit status and what it printed (stdout and stderr together).
struct ToolResult {
  int status = -1;
  std::string out;
};
ToolResult Tool(const std::string& command);
std::string Quote(const fs::path& p);  // for the shell, in single quotes

std::string ReadFile(const fs::path& p);                    // whole content; fails the test when missing
void WriteFile(const fs::path& p, std::string_view bytes);  // creates parents
std::vector<std::string> FileNames(const fs::path& dir);    // sorted; none when dir is missing

}  // namespace quarvel::test

namespace quarvel::test {

// While alive, files this process writes may not grow beyond `bytes` (writes past it fail
// with EFBIG, also for root): a way to make a write fail half-way.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

}  // namespace quarvel::test
