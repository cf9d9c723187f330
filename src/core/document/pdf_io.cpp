/*
 * Moves PDF bytes between files and memory with plain POSIX calls. FdPipeline collects small
 * pieces and writes large ones directly, and the last buffered bytes reach the descriptor only
 * through finish(). MappedFile does its work in the constructor and reports the outcome through
 * ok().
 */
#include "document/pdf_io.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quarvel {

FdPipeline::FdPipeline(int fd, std::size_t buffer_bytes) : Pipeline("file", nullptr), fd_(fd), limit_(buffer_bytes) {
  buffer_.reserve(limit_);
}

void FdPipeline::write(unsigned char const* data, size_t len) {
  // Flushing first keeps the bytes in order: with a limit of 100 and 80 held, a piece of 30 sends
  // the 80 out and is then buffered.
  if (buffer_.size() + len > limit_) Flush();
  if (len >= limit_) {
    WriteAll(data, len);
  } else {
    buffer_.append(reinterpret_cast<const char*>(data), len);
  }
}

void FdPipeline::Flush() {
  WriteAll(reinterpret_cast<const unsigned char*>(buffer_.data()), buffer_.size());
  buffer_.clear();
}

void FdPipeline::WriteAll(unsigned char const* data, size_t len) {
  while (len > 0 && !failed_) {
    const ssize_t n = ::write(fd_, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return;
    }
    // A write may take only part of the data; the loop goes on with the rest.
    data += n;
    len -= static_cast<size_t>(n);
  }
}

MappedFile::MappedFile(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= max_bytes) {
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file is ok without a mapping.
    if (size_ == 0) {
      ok_ = true;
    } else if (void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0); m != MAP_FAILED) {
      data_ = static_cast<const char*>(m);
      ok_ = true;
    }
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace quarvel
