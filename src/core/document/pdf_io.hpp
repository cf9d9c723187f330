#pragma once
// Reading and writing the documents' PDFs with qpdf: a pipeline into a string, a buffered
// pipeline into a file descriptor, and a PDF file mapped into memory for reading.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4  // qpdf's own smart pointers are not used
#endif
#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel {

// Collects what is written to it in a string: how a whole file is made in memory.
class StringPipeline : public Pipeline {
 public:
  explicit StringPipeline(std::string* out) : Pipeline("string", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override { out_->append(reinterpret_cast<const char*>(data), len); }
  void finish() override {}

 private:
  std::string* out_;
};

// Writes to a file descriptor through a buffer (qpdf hands over the file token by token; the
// images, in large pieces, go straight through). After a failed write the rest is dropped
// and failed() tells; nothing throws, since qpdf also finishes its pipelines from
// destructors.
class FdPipeline : public Pipeline {
 public:
  explicit FdPipeline(int fd, std::size_t buffer_bytes = 256 * 1024);
  void write(unsigned char const* data, size_t len) override;
  void finish() override { Flush(); }
  bool failed() const { return failed_; }

 private:
  void Flush();
  void WriteAll(unsigned char const* data, size_t len);
  int fd_;
  std::size_t limit_;
  bool failed_ = false;
  std::string buffer_;
};

// A regular file mapped read-only, for qpdf to read without a copy of our own (its pages come
// from the page cache). The documents' PDFs are only ever replaced by renaming a new file
// over them, never cut short in place, so a mapped file stays whole while it is read. Not ok
// for a missing file, one that is no regular file, one above max_bytes, or a failed mapping.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path, std::uintmax_t max_bytes = UINTMAX_MAX);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  std::string_view bytes() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace quarvel
