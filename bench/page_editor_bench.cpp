// Placing a camera picture on the A4 canvas, and the display path, beside their floors.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <random>

#include <opencv2/core/utility.hpp>
#include "codec/jpeg.hpp"

#include "raster/parallel.hpp"
#include "scanner/display.hpp"
#include "scanner/placement.hpp"

namespace {

using namespace quarvel;

// A 4000 x 3000 photo-like JPEG: smooth light and shade, paper texture and some text.
const std::string& CameraJpeg() {
  static const std::string jpeg = [] {
    Bitmap b(4000, 3000);
    std::mt19937 rng(1);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) {
        const int n = static_cast<int>(rng() % 9);
        const bool ink = (y % 120 > 60 && y % 120 < 70) && (x % 700 > 100);
        const int g = ink ? 40 + n : 170 + x / 80 + y / 100 + n;
        b.at(x, y) = MakePixel(255, std::min(g + 8, 255), std::min(g, 255), std::min(g - 12, 255));
      }
    return EncodeJpeg(b, 92);
  }();
  return jpeg;
}

std::span<const std::byte> Bytes() { return std::as_bytes(std::span(CameraJpeg().data(), CameraJpeg().size())); }

void BM_Floor_CvImdecodeFull(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto& j = CameraJpeg();
  cv::Mat buf(1, static_cast<int>(j.size()), CV_8U, const_cast<char*>(j.data()));
  for (auto _ : state) benchmark::DoNotOptimize(cv::imdecode(buf, cv::IMREAD_COLOR));
}

void BM_PlaceCameraJpegOnTier3(benchmark::State& state) {
  SetRasterThreads(static_cast<int>(state.range(0)));
  cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
  PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
  for (auto _ : state) {
    std::string error = PlacePicture(editor, Bytes());
    if (!error.empty() || editor.EditdisplayBitmap->bitmap.width() != 1860) state.SkipWithError("placing failed");
  }
  SetRasterThreads(0);
}

// The page as a tier-3 screen shows it on a 1080 x 1920 stage, after a magic filter and
// with a colour effect, scaled to fill the canvas.
void BM_DisplayPathTier3(benchmark::State& state) {
  SetRasterThreads(static_cast<int>(state.range(0)));
  PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
  PlacePicture(editor, Bytes());
  editor.RunMagicFilter(1, 90);
  editor.SetHDR();
  editor.colorMatrixFilterFun(1, 20, 10);
  for (auto _ : state) benchmark::DoNotOptimize(RenderDisplay(editor));
  SetRasterThreads(0);
}

// The same straight after placing: an opaque page, no effect.
void BM_DisplayPathTier3Placed(benchmark::State& state) {
  SetRasterThreads(static_cast<int>(state.range(0)));
  PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
  PlacePicture(editor, Bytes());
  editor.colorMatrixFilterFun(4, 33, 0);
  for (auto _ : state) benchmark::DoNotOptimize(RenderDisplay(editor));
  SetRasterThreads(0);
}

void BM_CanvasRenderTier3(benchmark::State& state) {
  PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
  PlacePicture(editor, Bytes());
  editor.SetHDR();
  for (auto _ : state) benchmark::DoNotOptimize(editor.RenderCanvas());
}

BENCHMARK(BM_Floor_CvImdecodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceCameraJpegOnTier3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathTier3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayPathTier3Placed)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasRenderTier3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
