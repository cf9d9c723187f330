/*
 * Splits a span of work into contiguous ranges, runs the first on the caller and one new thread
 * for each of the others, and joins them all before returning. The thread setting is atomic and is
 * read when a call sizes its split.
 */
#include "raster/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>

namespace quarvel {

namespace {
std::atomic<int> g_threads{0};
}

void SetRasterThreads(int n) {
  g_threads.store(std::max(n, 0));
  // OpenCV: a negative count restores its default (every core); 1 runs its work on the caller.
  cv::setNumThreads(n > 0 ? n : -1);
}

int RasterThreads() {
  const int n = g_threads.load();
  if (n > 0) return n;
  // hardware_concurrency() may return 0 when the core count is unknown.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int RangeCount(int n, int min_chunk, int parts) {
  if (n <= 0) return 0;
  if (parts <= 0) parts = RasterThreads();
  // Rounding down keeps ranges from falling below min_chunk: 130 items at 64 give two ranges of
  // 65, while 100 give one.
  const int by_size = std::max(1, n / std::max(1, min_chunk));
  return std::max(1, std::min(parts, by_size));
}

void ParallelRanges(int n, int min_chunk, const std::function<void(int, int, int)>& fn, int parts) {
  const int count = RangeCount(n, min_chunk, parts);
  if (count == 0) return;
  if (count == 1) {
    fn(0, 0, n);
    return;
  }
  // One slot per part, so threads store failures without a lock; an exception leaving a thread's
  // function would end the program.
  std::vector<std::exception_ptr> errors(count);
  auto run = [&](int part) {
    // Widened because n * part can overflow int. Each end equals the next begin: 10 items in 3
    // parts split at 3 and 6.
    const int begin = static_cast<int>(static_cast<long long>(n) * part / count);
    const int end = static_cast<int>(static_cast<long long>(n) * (part + 1) / count);
    try {
      fn(part, begin, end);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count - 1);
  for (int part = 1; part < count; ++part) threads.emplace_back(run, part);
  run(0);
  for (auto& t : threads) t.join();
  // Only after every join; the lowest failing part wins.
  for (auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace quarvel
