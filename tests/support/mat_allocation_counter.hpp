#pragma once
// Counts the bytes of OpenCV matrices while it is installed (OpenCV's own allocations do not
// go through operator new): every matrix OpenCV allocates reports +size, and -size when freed,
// to `on_change`. It becomes OpenCV's default allocator for its lifetime, and puts the one
// before it back when it goes (a null default is not OpenCV's own: it crashes the next
// matrix).
#include <cstddef>
#include <functional>
#include <opencv2/core/mat.hpp>
#include <utility>

namespace quarvel::test {

class MatAllocationCounter : public cv::MatAllocator {
 public:
  explicit MatAllocationCounter(std::function<void(std::ptrdiff_t)> on_change)
      : std_(cv::Mat::getStdAllocator()), before_(cv::Mat::getDefaultAllocator()), on_change_(std::move(on_change)) {
    cv::Mat::setDefaultAllocator(this);
  }
  ~MatAllocationCounter() override { cv::Mat::setDefaultAllocator(before_); }
  MatAllocationCounter(const MatAllocationCounter&) = delete;
  MatAllocationCounter& operator=(const MatAllocationCounter&) = delete;

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                         cv::UMatUsageFlags usage) const override {
    cv::UMatData* u = std_->allocate(dims, sizes, type, data, step, flags, usage);
    if (u) {
      u->currAllocator = this;
      if (!data) on_change_(static_cast<std::ptrdiff_t>(u->size));
    }
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    return std_->allocate(u, flags, usage);
  }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) on_change_(-static_cast<std::ptrdiff_t>(u->size));
    u->currAllocator = std_;
    std_->deallocate(u);
  }

 private:
  cv::MatAllocator* std_;
  cv::MatAllocator* before_;
  std::function<void(std::ptrdiff_t)> on_change_;
};

}  // namespace quarvel::test
