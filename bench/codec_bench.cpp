// Decoding a camera-sized JPEG (4000 x 3000) at full and half scale, and JPEG encoding of a
// tier-3 page (2480 x 3508) at quality 80 beside cv::imencode on the same pixels.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "codec/image_decode.hpp"
#include "codec/jpeg.hpp"
#include "raster/bitmap.hpp"
#include "raster/cv_view.hpp"

namespace {

using namespace quarvel;

// A photo-like picture: smooth gradients, soft shapes and a little sensor noise.
Bitmap Photo(int w, int h) {
  // Both benchmark inputs come from here. The red ramp runs left to right, the green ramp top to
  // bottom, and the blob adds to red and takes from blue.
  Bitmap b(w, h);
  // The fixed seed gives the same pixels on each run, so timings and byte counts can be compared
  // between runs.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(-5, 5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x - w / 2, cy = y - h / 3;
      // A disc of radius h / 4 centred at (w / 2, h / 3): for 4000 x 3000, 750 pixels around
      // (2000, 1000).
      const int blob = (cx * cx + cy * cy) < (h / 4) * (h / 4) ? 60 : 0;
      // Each channel draws its own noise. Red reaches at most 90 + 99 + 60 + 5 = 254, so these
      // constants stay within a byte even before the clamp.
      const int r = 90 + 100 * x / w + blob + noise(rng), g = 120 + 60 * y / h + noise(rng),
                bl = 160 - blob + noise(rng);
      b.at(x, y) = MakePixel(255, std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(bl, 0, 255));
    }
  return b;
}

// Built on the first call and kept, so callers fetch it before their timed loop to keep the
// encoding out of the measurement.
const std::string& CameraJpeg() {
  static const std::string jpeg = EncodeJpeg(Photo(4000, 3000), 92);
  return jpeg;
}

const Bitmap& Page() {
  static const Bitmap page = Photo(2480, 3508);
  return page;
}

void BM_DecodeCameraJpeg(benchmark::State& state) {
  const std::string& jpeg = CameraJpeg();
  DecodeOptions o;
  // 2000 * 1500 is a quarter of the 12,000,000 source pixels, which means half of each side.
  o.max_pixels = state.range(0) == 1 ? kMaxDecodedPixels : 2000 * 1500;  // half scale: 2000 x 1500
  int w = 0;
  for (auto _ : state) {
    DecodedImage d = DecodeImage(std::as_bytes(std::span(jpeg.data(), jpeg.size())), o);
    w = d.bitmap.width();
    benchmark::DoNotOptimize(d.bitmap.data());
  }
  // Reports the width really decoded, which shows whether the pixel limit led to the intended
  // scale.
  state.counters["out_width"] = w;
}
BENCHMARK(BM_DecodeCameraJpeg)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("scale_denominator")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DecodeCameraJpegOpenCV(benchmark::State& state) {
  const std::string& jpeg = CameraJpeg();
  // Wraps the string's bytes without copying them. The cast is needed because cv::Mat takes a
  // non-const pointer; imdecode only reads the buffer.
  const cv::Mat buf(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data()));
  const int flags = state.range(0) == 1 ? cv::IMREAD_COLOR : cv::IMREAD_REDUCED_COLOR_2;
  for (auto _ : state) {
    cv::Mat m = cv::imdecode(buf, flags | cv::IMREAD_IGNORE_ORIENTATION);
    benchmark::DoNotOptimize(m.data);
  }
}
BENCHMARK(BM_DecodeCameraJpegOpenCV)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("scale_denominator")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EncodePageJpeg(benchmark::State& state) {
  const Bitmap& page = Page();
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = EncodeJpeg(page, 80);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePageJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePageJpegOpenCV(benchmark::State& state) {
  const cv::Mat m = AsConstMat(Page().view());
  std::size_t size = 0;
  for (auto _ : state) {
    // A new vector on each pass keeps the output's allocation in the timing, as the new string
    // does in BM_EncodePageJpeg.
    std::vector<unsigned char> out;
    cv::imencode(".jpg", m, out, {cv::IMWRITE_JPEG_QUALITY, 80});
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePageJpegOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
