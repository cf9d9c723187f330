#pragma once
// A qpdf pipeline that collects what is written to it in a string: how the PDF writers
// get a whole file in memory.
#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <string>

namespace quarvel {

class StringPipeline : public Pipeline {
 public:
  explicit StringPipeline(std::string* out) : Pipeline("string", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override { out_->append(reinterpret_cast<const char*>(data), len); }
  void finish() override {}

 private:
  std::string* out_;
};

}  // namespace quarvel
