// Finding the page in a phone's full-size picture on one thread, beside the reduction it
// starts with (its own and OpenCV's area resize of the same picture).
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "detect/detect_reduce.hpp"
#include "detect/page_detect.hpp"
#include "page_photo.hpp"
#include "raster/cv_view.hpp"
#include "raster/parallel.hpp"

namespace {

const quarvel::test::PagePhoto& Photo() {
  static const quarvel::test::PagePhoto photo =
      quarvel::test::MakePagePhoto(quarvel::test::PhotoKind::kWood, 1, 4000, 3000);
  return photo;
}

void BM_DetectPage(benchmark::State& state) {
  quarvel::SetRasterThreads(1);
  const auto& photo = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(quarvel::detect::DetectPage(photo.photo.view()));
}
BENCHMARK(BM_DetectPage)->Unit(benchmark::kMillisecond);

void BM_ReductionAlone(benchmark::State& state) {
  quarvel::SetRasterThreads(1);
  const auto& photo = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(quarvel::detect::ReduceForDetection(photo.photo.view(), 640));
}
BENCHMARK(BM_ReductionAlone)->Unit(benchmark::kMillisecond);

void BM_OpenCvAreaResizeSameSize(benchmark::State& state) {
  quarvel::SetRasterThreads(1);
  const auto& photo = Photo();
  const cv::Mat in = quarvel::AsConstMat(photo.photo.view());
  for (auto _ : state) {
    cv::Mat out;
    cv::resize(in, out, cv::Size(571, 428), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvAreaResizeSameSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
