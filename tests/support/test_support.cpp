/*
 * Gives tests scratch folders, shell commands, whole-file access and a cap on file size. The
 * folder and the cap belong to objects whose destructors undo them, so a test that returns early
 * still cleans up.
 */
#include "test_support.hpp"

#include <sys/wait.h>

#include <cstdio>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

namespace quarvel::test {

TempDir::TempDir() {
  static std::atomic<unsigned> n{0};
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("quarvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + "-" + std::to_string(rd()));
    // False means that the name already exists, so another is tried; other errors throw.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // Error codes are used throughout, since an exception leaving a destructor would end the
  // program.
  std::error_code ec;
  // Tests may have made folders read-only; give write access back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TempLibrary::TempLibrary() {
  fs::create_directories(storage.private_dir);
  fs::create_directories(storage.documents_dir);
}

ToolResult Tool(const std::string& command) {
  ToolResult r;
  FILE* f = ::popen((command + " 2>&1").c_str(), "r");
  if (!f) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  const int st = ::pclose(f);
  // -1 stands for a shell that did not exit normally, as well as for a failed popen.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Quote(const fs::path& p) {
  std::string s = "'";
  // Single quotes cannot hold a quote, so it closes them, adds an escaped one and reopens: it's
  // becomes 'it'\''s'.
  for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // EXPECT lets the function go on, so a missing file fails the test and yields an empty string.
  EXPECT_TRUE(in.good()) << "cannot read " << p;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << p;
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> v;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace quarvel::test

#include <sys/resource.h>
#include <csignal>

namespace quarvel::test {

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  // The signal's default action would end the process; ignored, it leaves the write to fail with
  // an error.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  old_soft_ = r.rlim_cur;
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
  // again.
  r.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &r);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  // The limit is lifted before the old handler returns, so the signal cannot strike in between.
  r.rlim_cur = old_soft_;
  setrlimit(RLIMIT_FSIZE, &r);
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace quarvel::test
