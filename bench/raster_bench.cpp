// Magic filters and raster operations on a tier-3 page (2480 x 3508), with the same
// filter composed from OpenCV primitives and a plain memcpy of the page side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mat_allocation_counter.hpp"
#include "raster/bitmap.hpp"
#include "raster/box_blur.hpp"
#include "raster/cv_view.hpp"
#include "raster/magic_filter.hpp"
#include "raster/parallel.hpp"

// Allocation accounting: the largest single allocation and the bytes live at the peak.
// Both operator new and OpenCV's matrices (which do not come from operator new: a counting
// allocator in front of OpenCV's own reports them) count here.
namespace {
std::atomic<bool> g_track{false};
std::atomic<std::size_t> g_largest{0}, g_live{0}, g_peak{0};

void Count(std::ptrdiff_t n) {
  if (!g_track.load(std::memory_order_relaxed)) return;
  if (n < 0) {
    g_live.fetch_sub(std::min(static_cast<std::size_t>(-n), g_live.load()));
    return;
  }
  const auto size = static_cast<std::size_t>(n);
  std::size_t prev = g_largest.load();
  while (size > prev && !g_largest.compare_exchange_weak(prev, size)) {}
  const std::size_t live = g_live.fetch_add(size) + size;
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {}
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  std::memcpy(p, &n, sizeof n);
  Count(static_cast<std::ptrdiff_t>(n));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  std::size_t n;
  std::memcpy(&n, base, sizeof n);
  Count(-static_cast<std::ptrdiff_t>(n));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Installed for the whole program, before any benchmark runs.
const quarvel::test::MatAllocationCounter g_counting_mats(Count);

}  // namespace

namespace {

using namespace quarvel;

constexpr int kW = 2480, kH = 3508;

// A photographed page: light ground with a slow gradient and noise, dark marks in lines.
const Bitmap& Page() {
  static const Bitmap page = [] {
    Bitmap b(kW, kH);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int ground = 200 + 40 * x / kW - 30 * y / kH;
        const bool mark = (y % 60) < 22 && (x % 37) < 20 && y > 200 && y < kH - 200;
        const int v = mark ? 40 + noise(rng) : ground + noise(rng);
        b.at(x, y) = MakePixel(255, v + 6, v, v - 8);
      }
    }
    return b;
  }();
  return page;
}

void SetThreads(benchmark::State& state, int arg) {
  SetRasterThreads(arg);
  cv::setNumThreads(arg == 0 ? -1 : arg);
  state.counters["threads"] = RasterThreads();
}

void BM_MagicFilter(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0));
  SetThreads(state, static_cast<int>(state.range(1)));
  const Bitmap& working = Page();
  Bitmap page = working.Clone();
  for (auto _ : state) {
    HDRWorking(page, working, filter, 90);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size_bytes()));
}
BENCHMARK(BM_MagicFilter)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 0}})
    ->ArgNames({"filter", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Filter 1 composed from OpenCV primitives: blur, subtract, a LUT for screen/invert/multiply,
// and a red-channel threshold mask.
void BM_Filter1OpenCV(benchmark::State& state) {
  SetThreads(state, static_cast<int>(state.range(0)));
  const Bitmap& working = Page();
  Bitmap page = working.Clone();
  cv::Mat lut(1, 256, CV_8UC1);
  for (int x = 0; x < 256; ++x) {
    const int z = ((255 - x) * (255 - x) + 127) / 255;
    lut.at<std::uint8_t>(x) = static_cast<std::uint8_t>((z * z + 127) / 255);
  }
  cv::Mat lut_z(1, 256, CV_8UC1);
  for (int x = 0; x < 256; ++x)
    lut_z.at<std::uint8_t>(x) = static_cast<std::uint8_t>(((255 - x) * (255 - x) + 127) / 255);
  cv::Mat red, zred, mask;
  for (auto _ : state) {
    const cv::Mat w = AsConstMat(working);
    cv::Mat p = AsMat(page);
    w.copyTo(p);
    cv::blur(p, p, cv::Size(100, 100), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::subtract(p, w, p);
    cv::extractChannel(p, red, 2);
    cv::LUT(red, lut_z, zred);
    cv::LUT(p, lut, p);
    cv::compare(zred, 245, mask, cv::CMP_GE);
    p.setTo(cv::Scalar::all(0), mask);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size_bytes()));
}
BENCHMARK(BM_Filter1OpenCV)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPage(benchmark::State& state) {
  const Bitmap& src = Page();
  Bitmap dst = src.Clone();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size_bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size_bytes()));
}
BENCHMARK(BM_MemcpyPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The box blur's cost must not grow with its size (nor its scratch memory, shown after a
// last untimed run).
void BM_BoxBlur(benchmark::State& state) {
  SetThreads(state, 1);
  Bitmap page = Page().Clone();
  const double size = static_cast<double>(state.range(0));
  for (auto _ : state) {
    BoxBlur(page, size, size, 1);
    benchmark::ClobberMemory();
  }
  g_live = 0;
  g_peak = 0;
  g_track = true;
  BoxBlur(page, size, size, 1);
  g_track = false;
  state.counters["peak_scratch_MB"] = g_peak.load() / 1e6;
}
BENCHMARK(BM_BoxBlur)
    ->Arg(3)
    ->Arg(10)
    ->Arg(20)
    ->Arg(100)
    ->Arg(128)
    ->Arg(129)
    ->Arg(200)
    ->Arg(201)
    ->Arg(400)
    ->Arg(2000)
    ->Arg(10000)
    ->ArgName("size")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Memory of one run, OpenCV's matrices included: no allocation may come near the page's size.
void BM_MagicFilterMemory(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0));
  SetThreads(state, static_cast<int>(state.range(1)));
  const Bitmap& working = Page();
  Bitmap page = working.Clone();
  std::size_t largest = 0, peak = 0;
  for (auto _ : state) {
    g_largest = 0;
    g_live = 0;
    g_peak = 0;
    g_track = true;
    HDRWorking(page, working, filter, 90);
    g_track = false;
    largest = std::max(largest, g_largest.load());
    peak = std::max(peak, g_peak.load());
  }
  state.counters["page_MB"] = page.size_bytes() / 1e6;
  state.counters["largest_alloc_MB"] = largest / 1e6;
  state.counters["peak_scratch_MB"] = peak / 1e6;
}
BENCHMARK(BM_MagicFilterMemory)
    ->ArgsProduct({{1, 3, 4, 6, 8, 9}, {1, 0}})
    ->ArgNames({"filter", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
