// Flattening a page to a 300 DPI A4 bitmap beside one plain cv::warpPerspective of that size,
// on one thread and on all of them.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "detect/straighten.hpp"
#include "raster/cv_view.hpp"
#include "raster/parallel.hpp"
#include "scanner/placement.hpp"

namespace {

using namespace quarvel;

// A 4000 x 3000 photo with some texture, so the warp reads real memory.
const Bitmap& Photo() {
  static const Bitmap photo = [] {
    Bitmap b(4000, 3000);
    std::mt19937 rng(7);
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        const unsigned n = rng() % 16;
        b.at(x, y) = MakePixel(255, 120 + n + x / 50, 110 + n + y / 40, 100 + n);
      }
    return b;
  }();
  return photo;
}

// A tilted page filling much of the frame.
const detect::Quad kQuad{detect::Point{700, 250}, detect::Point{3350, 420}, detect::Point{3500, 2800},
                         detect::Point{480, 2650}};
constexpr int kPageWidth = 2480, kPageHeight = 3508;

void Threads(const benchmark::State& state) {
  SetRasterThreads(static_cast<int>(state.range(0)));  // OpenCV's threads follow
}

void BM_Floor_WarpPerspective(benchmark::State& state) {
  Threads(state);
  const cv::Point2f from[4] = {{0, 0}, {kPageWidth, 0}, {kPageWidth, kPageHeight}, {0, kPageHeight}};
  cv::Point2f to[4];
  for (size_t i = 0; i < 4; ++i) to[i] = {static_cast<float>(kQuad[i].x), static_cast<float>(kQuad[i].y)};
  const cv::Mat m = cv::getPerspectiveTransform(from, to);
  const cv::Mat in = AsConstMat(Photo());
  for (auto _ : state) {
    cv::Mat out;
    cv::warpPerspective(in, out, m, cv::Size(kPageWidth, kPageHeight), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 255));
    benchmark::DoNotOptimize(out.data);
  }
  SetRasterThreads(0);
}

void BM_Straighten(benchmark::State& state) {
  Threads(state);
  for (auto _ : state) {
    Bitmap page = detect::Straighten(Photo(), kQuad, 0, {kPageWidth, kPageHeight});
    benchmark::DoNotOptimize(page.data());
  }
  SetRasterThreads(0);
}

// What confirming the corners costs in the editor: flattened straight into the fitted page
// (the fitting then only copies it), from a picture the editor no longer needs.
void BM_PlaceStraightenedTier3(benchmark::State& state) {
  Threads(state);
  PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
  for (auto _ : state) {
    state.PauseTiming();
    EditorPicture picture;
    picture.bitmap = Photo().Clone();
    picture.original_width = picture.bitmap.width();
    picture.original_height = picture.bitmap.height();
    state.ResumeTiming();
    PlaceStraightened(editor, std::move(picture), kQuad, 0);
    if (editor.scan_width != 2480) state.SkipWithError("not placed on tier 3");
  }
  SetRasterThreads(0);
}

BENCHMARK(BM_Floor_WarpPerspective)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Straighten)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceStraightenedTier3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
