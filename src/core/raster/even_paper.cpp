#include "raster/even_paper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "raster/detail/lanes.hpp"
#include "raster/detail/simd.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

namespace {

// Tone curve of the colour filter, on evened values (paper = 1): values at or above the white
// point become white, at or below the black point black. The black point is the page's own
// ink level (the median of the evened luminance of its clearly dark pixels, sampled on every
// 32nd row), within limits; a page without such pixels keeps the lowest.
constexpr float kWhitePoint = 0.88f;
constexpr float kLowestBlackPoint = 0.08f, kHighestBlackPoint = 0.42f;
constexpr float kClearlyDark = 0.6f;
constexpr int kInkSampleRows = 32;
// Light colours: from this luminance on, a floor under every channel rising to kPaleFloor at
// a luminance of 0.9.
constexpr float kPaleFrom = 0.55f, kPaleFloor = 0.65f;
// The paper's brightness is never taken below this share of the page's paper level, so that
// dark areas (a table around the sheet, a black picture) are not lifted into noise.
constexpr float kFloorShare = 0.2f;
// How far above a cell's mean the reconstruction of shadows stops lowering the closing.
constexpr float kReconstructionTolerance = 1.05f;
// Sauvola's dynamic range of the spread, on evened values.
constexpr float kSauvolaRange = 0.5f;

using f32x8 = detail::Vec<float, 32>;
using i32x8 = detail::Vec<std::int32_t, 32>;
using u32x8 = detail::Vec<std::uint32_t, 32>;

// Luminance of a pixel, 0..255, with integer weights summing to 256.
inline std::uint32_t Luma(Pixel p) { return (77u * RedOf(p) + 150u * GreenOf(p) + 29u * BlueOf(p) + 128u) >> 8; }

// The cells: f by f pixels (the last row and column of cells may be cut short).
struct Grid {
  int f = 1;
  int cols = 0, rows = 0;
  // Cell size: the grid's longer side about 440 cells, each 4 to 8 pixels wide (so that the
  // grid, three floats a cell, stays well below the page's own size).
  Grid(int width, int height) {
    f = std::clamp(static_cast<int>(std::lround(std::max(width, height) / 440.0)), 4, 8);
    cols = (width + f - 1) / f;
    rows = (height + f - 1) / f;
  }
  int Longer() const { return std::max(cols, rows); }
};

// The working copy's rows as drawn on white: a row itself where it is opaque. Whether it is
// is found on the row's first use and kept (rows are used by one thread at a time).
class OnWhite {
 public:
  explicit OnWhite(ConstBitmapView working)
      : working_(working), opaque_(static_cast<std::size_t>(working.height()), kUnknown) {}
  ConstBitmapView view() const { return working_; }

  const Pixel* Row(int y, std::vector<Pixel>& scratch) const {
    const int width = working_.width();
    const Pixel* row = working_.row(y);
    std::int8_t& opaque = opaque_[static_cast<std::size_t>(y)];
    if (opaque == kUnknown) opaque = RowIsOpaque(row, width) ? 1 : 0;
    if (opaque == 1) return row;
    scratch.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
      const Pixel p = row[x];
      const std::uint32_t a = AlphaOf(p), rest = (255u - a) * 255u;
      const auto over = [&](std::uint32_t c) { return (a * c + rest + 127u) / 255u; };
      scratch[x] = MakePixel(255, over(RedOf(p)), over(GreenOf(p)), over(BlueOf(p)));
    }
    return scratch.data();
  }

 private:
  static constexpr std::int8_t kUnknown = -1;
  ConstBitmapView working_;
  mutable std::vector<std::int8_t> opaque_;
};

QUARVEL_VECTOR_CLONES
void AddChannels(const Pixel* row, int width, float* const* sums) {
  float *sb = sums[0], *sg = sums[1], *sr = sums[2];
  for (int x = 0; x < width; ++x) {
    const Pixel p = row[x];
    sb[x] += static_cast<float>(static_cast<int>(p & 0xFFu));
    sg[x] += static_cast<float>(static_cast<int>((p >> 8) & 0xFFu));
    sr[x] += static_cast<float>(static_cast<int>((p >> 16) & 0xFFu));
  }
}

QUARVEL_VECTOR_CLONES
void AddLuma(const Pixel* row, int width, float* const* sums) {
  for (int x = 0; x < width; ++x) sums[0][x] += static_cast<float>(static_cast<int>(Luma(row[x])));
}

// The evened luminance e = min(1, Y / paper) and its square; `inverse` is 1 / paper per pixel.
QUARVEL_VECTOR_CLONES
void AddEvened(const Pixel* row, int width, const float* inverse, float* const* sums) {
  float* __restrict se = sums[0];
  float* __restrict sq = sums[1];
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    u32x8 p;
    f32x8 inv, e_sum, q_sum;
    detail::LoadLanes(p, row + x);
    detail::LoadLanes(inv, inverse + x);
    detail::LoadLanes(e_sum, se + x);
    detail::LoadLanes(q_sum, sq + x);
    const u32x8 y = (77u * ((p >> 16) & 0xFFu) + 150u * ((p >> 8) & 0xFFu) + 29u * (p & 0xFFu) + 128u) >> 8;
    f32x8 e = __builtin_convertvector(__builtin_convertvector(y, i32x8), f32x8) * inv;
    e = e < 1.0f ? e : 1.0f;
    detail::StoreLanes(se + x, e_sum + e);
    detail::StoreLanes(sq + x, q_sum + e * e);
  }
  for (; x < width; ++x) {
    const float e = std::min(1.0f, static_cast<float>(static_cast<int>(Luma(row[x]))) * inverse[x]);
    se[x] += e;
    sq[x] += e * e;
  }
}

// The cells' means of N values per pixel, one float plane each. add(y, row, sums) adds row
// y's values to the N rows of column sums (each `width` floats).
template <int N, class Add>
std::vector<cv::Mat> MeasureCells(const OnWhite& source, const Grid& g, const Add& add) {
  const ConstBitmapView working = source.view();
  std::vector<cv::Mat> means(N);
  for (cv::Mat& plane : means) plane.create(g.rows, g.cols, CV_32FC1);
  const int width = working.width(), height = working.height();
  ParallelRanges(g.rows, 8, [&](int, int r0, int r1) {
    std::vector<float> col(static_cast<std::size_t>(width) * N);
    float* sums[N];
    for (int k = 0; k < N; ++k) sums[k] = col.data() + static_cast<std::size_t>(k) * width;
    std::vector<Pixel> scratch;
    for (int r = r0; r < r1; ++r) {
      std::fill(col.begin(), col.end(), 0.0f);
      const int y0 = r * g.f, y1 = std::min(height, y0 + g.f);
      for (int y = y0; y < y1; ++y) add(y, source.Row(y, scratch), sums);
      for (int k = 0; k < N; ++k) {
        float* out = means[k].ptr<float>(r);
        for (int c = 0; c < g.cols; ++c) {
          const int x0 = c * g.f, x1 = std::min(width, x0 + g.f);
          float total = 0;
          for (int x = x0; x < x1; ++x) total += sums[k][x];
          out[c] = total / static_cast<float>((x1 - x0) * (y1 - y0));
        }
      }
    }
  });
  return means;
}

// The value below which `share` of the cells' values of one channel lie.
float Percentile(const cv::Mat& plane, double share) {
  std::vector<float> v(plane.begin<float>(), plane.end<float>());
  if (v.empty()) return 255.0f;
  const auto nth = v.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), nth, v.end());
  return *nth;
}

// Reconstruction by erosion of `marker` (>= `floor` everywhere) over `floor`, one channel:
// the marker is lowered toward the floor wherever a lower marker value can reach through
// cells whose floor lets it (8-connected). One raster and one anti-raster scan do most of it;
// a queue of the cells that can still pass a lower value on does the rest.
void ReconstructByErosion(cv::Mat& marker, const cv::Mat& floor) {
  const int rows = marker.rows, cols = marker.cols, stride = cols + 2;
  // Padded copies: a border of +inf in both never lowers a neighbour and is never lowered.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  std::vector<float> m(static_cast<std::size_t>(rows + 2) * stride, kNone), fl(m.size(), kNone);
  for (int r = 0; r < rows; ++r) {
    std::copy_n(marker.ptr<float>(r), cols, m.begin() + (r + 1) * stride + 1);
    std::copy_n(floor.ptr<float>(r), cols, fl.begin() + (r + 1) * stride + 1);
  }
  std::vector<float> bound(static_cast<std::size_t>(cols));
  const auto scan = [&](int dir) {
    for (int i = 0; i < rows; ++i) {
      const int r = 1 + (dir > 0 ? i : rows - 1 - i);
      float* row = m.data() + r * stride + 1;
      const float* before = row - dir * stride;
      const float* f = fl.data() + r * stride + 1;
      // What the row scanned before allows, in any order; then along the row, in scan order.
      for (int c = 0; c < cols; ++c) bound[c] = std::min({row[c], before[c - 1], before[c], before[c + 1]});
      float last = row[dir > 0 ? -1 : cols];
      for (int k = 0; k < cols; ++k) {
        const int c = dir > 0 ? k : cols - 1 - k;
        row[c] = last = std::max(f[c], std::min(bound[c], last));
      }
    }
  };
  scan(1);
  scan(-1);
  const int offsets[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
  // Cells that can still pass a lower value on to a neighbour start the queue.
  std::vector<int> queue;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const int at = r * stride + c;
      for (int o : {1, stride - 1, stride, stride + 1}) {  // the later ones: the scans did the others
        if (m[at + o] > m[at] && m[at + o] > fl[at + o]) {
          queue.push_back(at);
          break;
        }
      }
    }
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const int at = queue[head];
    for (int o : offsets) {
      const float lowered = std::max(m[at], fl[at + o]);
      if (lowered < m[at + o]) {
        m[at + o] = lowered;
        queue.push_back(at + o);
      }
    }
  }
  for (int r = 0; r < rows; ++r) std::copy_n(m.begin() + (r + 1) * stride + 1, cols, marker.ptr<float>(r));
}

// Turns each plane of the cells' means into the paper's brightness in every cell, in place:
//   - a closing removes the marks, every dark shape narrower than about 6 % of the page's
//     longer side;
//   - a reconstruction by erosion then gives back, whole, every dark shape that the closing
//     did not remove entirely: a shadow keeps its sharp edges and the narrow parts where it
//     runs out at the page's border or at a corner, which the closing alone fills in;
//   - a small closing and a median take out the marks that came back with it, those that
//     touch a shadow;
//   - a small erosion errs toward the darker side at the edge of a shadow (the lit side just
//     past it comes out white rather than the shaded side grey);
//   - and a floor.
// The pixels' values come from these by bilinear interpolation, which smooths the steps.
void PaperBrightness(std::vector<cv::Mat>& planes, const Grid& g) {
  const int r = std::max(2, static_cast<int>(std::lround(0.03 * g.Longer())));
  // The channels are independent: one thread each.
  ParallelRanges(static_cast<int>(planes.size()), 1, [&](int, int p0, int p1) {
    for (int p = p0; p < p1; ++p) {
      cv::Mat& plane = planes[p];
      cv::Mat bg;
      cv::morphologyEx(plane, bg, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {2 * r + 1, 2 * r + 1}),
                       {-1, -1}, 1, cv::BORDER_REPLICATE);
      // The floor lies a little above the cells' means, so that paper (whose closing is
      // within noise of its means) stays as it is and only what the closing lifted by more,
      // the shadows' narrow parts, comes down.
      plane = cv::min(bg, plane * kReconstructionTolerance);
      ReconstructByErosion(bg, plane);
      cv::morphologyEx(bg, bg, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}), {-1, -1}, 1,
                       cv::BORDER_REPLICATE);
      if (bg.rows >= 5 && bg.cols >= 5) cv::medianBlur(bg, bg, 5);
      cv::erode(bg, bg, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}), {-1, -1}, 1, cv::BORDER_REPLICATE);
      const float floor = std::max(8.0f, kFloorShare * Percentile(bg, 0.95));
      plane = cv::max(bg, floor);
    }
  });
}

// Bilinear interpolation of per-cell values to pixels, cell centres at the middle of their
// f by f pixels; outside the outer centres the values stay flat.
class CellLerp {
 public:
  explicit CellLerp(const Grid& grid) : g_(grid), weights_(static_cast<std::size_t>(grid.f)) {
    // Between two centres, pixel i of the f pixels from the first centre on lies
    // (i + 0.5) / f of the way for an even f (the centres fall between pixels), i / f for an odd f.
    for (int i = 0; i < g_.f; ++i) weights_[i] = (static_cast<float>(i) + (g_.f % 2 == 0 ? 0.5f : 0.0f)) / g_.f;
  }

  // Row y of one plane of per-cell values (rows x cols floats) as `width` pixel values;
  // `cells_row` is scratch of cols floats.
  void Row(const float* plane, int y, int width, float* cells_row, float* out) const {
    Vertical(plane, y, cells_row);
    Horizontal(cells_row, width, out);
  }
  // The values of row y at the cells' centres across.
  void Vertical(const float* plane, int y, float* cells_row) const {
    const float v = (static_cast<float>(y) - 0.5f * static_cast<float>(g_.f - 1)) / static_cast<float>(g_.f);
    const int r0 = std::clamp(static_cast<int>(std::floor(v)), 0, g_.rows - 1);
    const int r1 = std::min(r0 + 1, g_.rows - 1);
    const float ty = std::clamp(v - static_cast<float>(r0), 0.0f, 1.0f);
    const float* a = plane + static_cast<std::size_t>(r0) * g_.cols;
    const float* b = plane + static_cast<std::size_t>(r1) * g_.cols;
    for (int c = 0; c < g_.cols; ++c) cells_row[c] = a[c] + ty * (b[c] - a[c]);
  }
  // From the centres' values to pixel x's: pixel f/2 + c*f + i (0 <= i < f) lies between
  // the centres of cells c and c + 1, weights()[i] of the way.
  float At(const float* cells_row, int x) const {
    const int f = g_.f, from = x - f / 2;
    if (from < 0) return cells_row[0];
    const int c = from / f;
    if (c + 1 >= g_.cols) return cells_row[g_.cols - 1];
    return cells_row[c] + weights_[from % f] * (cells_row[c + 1] - cells_row[c]);
  }
  void Horizontal(const float* cells_row, int width, float* out) const {
    const int f = g_.f;
    int x = 0;
    for (; x < std::min(width, f / 2); ++x) out[x] = cells_row[0];
    for (int c = 0; c + 1 < g_.cols && x + f <= width; ++c, x += f) {
      const float left = cells_row[c], step = cells_row[c + 1] - left;
      for (int i = 0; i < f; ++i) out[x + i] = left + weights_[i] * step;
    }
    for (; x < width; ++x) out[x] = At(cells_row, x);
  }
  const Grid& grid() const { return g_; }
  const float* weights() const { return weights_.data(); }

 private:
  const Grid& g_;
  std::vector<float> weights_;
};

void CheckSizes(BitmapView page, ConstBitmapView working) {
  if (page.width() != working.width() || page.height() != working.height()) {
    throw std::invalid_argument("the working copy does not have the page's size");
  }
}

// Eight pixels or one: the evened channels, and every channel scaled by the same factor, so
// that the hue stays. The factor pushes dark and grey pixels toward black, the darker the
// harder, and spares strong colours (a blue signature stays blue). Vectors go by reference
// (see lanes.hpp).
template <class F, class I, class U>
inline void CleanColourPixels(const U& p, const F& gb, const F& gg, const F& gr, float scale, float black, float push,
                              U& out) {
  F c[3];
  const F* gains[3] = {&gb, &gg, &gr};
  for (int k = 0; k < 3; ++k) {
    const U byte = (p >> (8 * k)) & 0xFFu;
    F x;
    if constexpr (std::is_same_v<F, float>) {
      x = static_cast<float>(static_cast<I>(byte));
    } else {
      x = __builtin_convertvector(__builtin_convertvector(byte, I), F);
    }
    x = x * *gains[k] * scale - black;
    x = x < 1.0f ? x : 1.0f;
    c[k] = x > 0.0f ? x : 0.0f;
  }
  const F hi = c[0] > c[1] ? c[0] : c[1], lo = c[0] < c[1] ? c[0] : c[1];
  const F chroma = (hi > c[2] ? hi : c[2]) - (lo < c[2] ? lo : c[2]);
  const F luma = 0.114f * c[0] + 0.587f * c[1] + 0.299f * c[2];
  const F factor = 1.0f - push * (1.0f - luma) * (1.0f - chroma);
  // A light colour (a highlighter's) keeps its hue, but none of its channels drops below a
  // floor that rises with its luminance: a saturated yellow's blue is as dark as ink, and
  // text under it would be lost to a reader that thresholds each channel on its own.
  F pale = (luma - kPaleFrom) * (1.0f / (1.0f - kPaleFrom - 0.1f));
  pale = pale < 1.0f ? pale : 1.0f;
  pale = (pale > 0.0f ? pale : 0.0f) * kPaleFloor;
  out = p - p + 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    F v = c[k] * factor;
    v = (v > pale ? v : pale) * 255.0f + 0.5f;
    if constexpr (std::is_same_v<F, float>) {
      out |= static_cast<U>(static_cast<I>(v)) << (8 * k);
    } else {
      out |= __builtin_convertvector(__builtin_convertvector(v, I), U) << (8 * k);
    }
  }
}

QUARVEL_VECTOR_CLONES
void CleanColourRow(const Pixel* src, Pixel* out, int width, const float* gb, const float* gg, const float* gr,
                    float scale, float black, float push) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    u32x8 p;
    f32x8 b, g, r;
    detail::LoadLanes(p, src + x);
    detail::LoadLanes(b, gb + x);
    detail::LoadLanes(g, gg + x);
    detail::LoadLanes(r, gr + x);
    u32x8 q;
    CleanColourPixels<f32x8, i32x8, u32x8>(p, b, g, r, scale, black, push, q);
    detail::StoreLanes(out + x, q);
  }
  for (; x < width; ++x) {
    CleanColourPixels<float, std::int32_t, std::uint32_t>(src[x], gb[x], gg[x], gr[x], scale, black, push, out[x]);
  }
}

// The same for cells of 8 pixels, the vector's width: between two cells' centres the gains of
// 8 pixels are the left cell's plus fixed weights times the step, worked out in the loop
// instead of being stored. c_b, c_g, c_r: the gains at the cells' centres across.
QUARVEL_VECTOR_CLONES
void CleanColourRowOf8(const Pixel* src, Pixel* out, int width, const CellLerp& lerp, const float* c_b,
                       const float* c_g, const float* c_r, float scale, float black, float push) {
  f32x8 w;
  detail::LoadLanes(w, lerp.weights());
  const int cols = lerp.grid().cols;
  const auto one = [&](int x) {
    CleanColourPixels<float, std::int32_t, std::uint32_t>(src[x], lerp.At(c_b, x), lerp.At(c_g, x), lerp.At(c_r, x),
                                                          scale, black, push, out[x]);
  };
  int x = 0;
  for (; x < std::min(width, 4); ++x) one(x);
  for (int c = 0; c + 1 < cols && x + 8 <= width; ++c, x += 8) {
    u32x8 p, q;
    detail::LoadLanes(p, src + x);
    const f32x8 b = c_b[c] + w * (c_b[c + 1] - c_b[c]);
    const f32x8 g = c_g[c] + w * (c_g[c + 1] - c_g[c]);
    const f32x8 r = c_r[c] + w * (c_r[c + 1] - c_r[c]);
    CleanColourPixels<f32x8, i32x8, u32x8>(p, b, g, r, scale, black, push, q);
    detail::StoreLanes(out + x, q);
  }
  for (; x < width; ++x) one(x);
}

// Opaque black where the evened luminance is below the limit, else transparent.
QUARVEL_VECTOR_CLONES
void ThresholdRow(const Pixel* src, Pixel* out, int width, const float* inverse, const float* limit) {
  for (int x = 0; x < width; ++x) {
    const float e = static_cast<float>(static_cast<int>(Luma(src[x]))) * inverse[x];
    out[x] = e < limit[x] ? 0xFF000000u : kTransparent;
  }
}

}  // namespace

// The three planes of per-cell values as three rows of pixel values for row y; `rows` is
// scratch that holds them (blue, green, red, each `width` long).
struct ChannelRows {
  const CellLerp& lerp;
  const std::vector<cv::Mat>& planes;
  int width;
  std::vector<float> rows;
  ChannelRows(const CellLerp& l, const std::vector<cv::Mat>& p, int w, int cols)
      : lerp(l), planes(p), width(w), rows(3 * static_cast<std::size_t>(w) + static_cast<std::size_t>(cols)) {}
  const float* operator()(int channel) const { return rows.data() + static_cast<std::size_t>(channel) * width; }
  void Fill(int y) {
    for (int c = 0; c < 3; ++c)
      lerp.Row(planes[c].ptr<float>(), y, width, rows.data() + 3 * width, rows.data() + c * width);
  }
  // Only the values at the cells' centres, in the first 3 * cols floats.
  const float* FillCells(int y) {
    const int cols = lerp.grid().cols;
    for (int c = 0; c < 3; ++c) lerp.Vertical(planes[c].ptr<float>(), y, rows.data() + c * cols);
    return rows.data();
  }
};

float InkLevel(const OnWhite& source, const Grid& g, const CellLerp& lerp, const std::vector<cv::Mat>& inverse) {
  const ConstBitmapView working = source.view();
  const int width = working.width();
  const int samples = (working.height() + kInkSampleRows - 1) / kInkSampleRows;
  std::vector<std::vector<std::uint32_t>> parts(static_cast<std::size_t>(RangeCount(samples, 16)));
  ParallelRanges(samples, 16, [&](int part, int s0, int s1) {
    std::vector<std::uint32_t>& hist = parts[part];
    hist.assign(256, 0);
    ChannelRows rows(lerp, inverse, width, g.cols);
    std::vector<Pixel> scratch;
    for (int s = s0; s < s1; ++s) {
      const int y = std::min(working.height() - 1, s * kInkSampleRows + kInkSampleRows / 2);
      rows.Fill(y);
      const Pixel* src = source.Row(y, scratch);
      const float *ib = rows(0), *ig = rows(1), *ir = rows(2);
      for (int x = 0; x < width; ++x) {
        const Pixel p = src[x];
        const float e = 0.114f * std::min(1.0f, BlueOf(p) * ib[x]) + 0.587f * std::min(1.0f, GreenOf(p) * ig[x]) +
                        0.299f * std::min(1.0f, RedOf(p) * ir[x]);
        ++hist[std::min(255, static_cast<int>(e * 255.0f))];
      }
    }
  });
  std::vector<std::uint64_t> hist(256, 0);
  for (const auto& part : parts)
    for (std::size_t i = 0; i < part.size(); ++i) hist[i] += part[i];
  const int dark_bins = static_cast<int>(kClearlyDark * 255.0f);
  std::uint64_t dark = 0, total = 0;
  for (int i = 0; i < 256; ++i) (i < dark_bins ? dark : total) += hist[i];
  total += dark;
  // Too few dark pixels to speak of (less than one in a thousand): no ink to measure.
  if (dark == 0 || dark * 1000 < total) return kLowestBlackPoint;
  std::uint64_t seen = 0;
  int median = 0;
  while (median < dark_bins && (seen += hist[median]) * 2 < dark) ++median;
  return std::clamp((static_cast<float>(median) + 0.5f) / 255.0f, kLowestBlackPoint, kHighestBlackPoint);
}

void CleanColour(BitmapView page, ConstBitmapView working, int v) {
  CheckSizes(page, working);
  if (page.empty()) return;
  const OnWhite source(working);
  const Grid g(page.width(), page.height());
  std::vector<cv::Mat> inverse = MeasureCells<3>(
      source, g, [w = page.width()](int, const Pixel* row, float* const* sums) { AddChannels(row, w, sums); });
  PaperBrightness(inverse, g);
  // 1 / paper per cell and channel: paper comes to 1.
  for (cv::Mat& plane : inverse) cv::divide(1.0, plane, plane);
  const CellLerp lerp(g);
  const float black_point = InkLevel(source, g, lerp, inverse);
  // The tone curve's input: (evened - black point) / (white point - black point).
  const float scale = 1.0f / (kWhitePoint - black_point), black = black_point * scale;
  const float push = static_cast<float>(std::clamp(v, 0, 100)) / 100.0f;
  ParallelRanges(page.height(), 32, [&](int, int y0, int y1) {
    ChannelRows rows(lerp, inverse, page.width(), g.cols);
    std::vector<Pixel> scratch;
    for (int y = y0; y < y1; ++y) {
      if (g.f == 8) {
        const float* cells = rows.FillCells(y);
        CleanColourRowOf8(source.Row(y, scratch), page.row(y), page.width(), lerp, cells, cells + g.cols,
                          cells + 2 * g.cols, scale, black, push);
      } else {
        rows.Fill(y);
        CleanColourRow(source.Row(y, scratch), page.row(y), page.width(), rows(0), rows(1), rows(2), scale, black,
                       push);
      }
    }
  });
}

void CleanBlackWhite(BitmapView page, ConstBitmapView working, int v) {
  CheckSizes(page, working);
  if (page.empty()) return;
  const OnWhite source(working);
  const Grid g(page.width(), page.height());
  const int width = page.width();
  std::vector<cv::Mat> paper =
      MeasureCells<1>(source, g, [width](int, const Pixel* row, float* const* sums) { AddLuma(row, width, sums); });
  PaperBrightness(paper, g);
  cv::Mat& inverse = paper[0];
  cv::divide(1.0, inverse, inverse);
  const CellLerp lerp(g);
  // A row of 1 / paper per pixel, in thread-local scratch of width + cols floats.
  const auto inverse_row = [&](int y, std::vector<float>& scratch) {
    scratch.resize(static_cast<std::size_t>(width + g.cols));
    lerp.Row(inverse.ptr<float>(), y, width, scratch.data() + width, scratch.data());
    return scratch.data();
  };
  // Sauvola's threshold on the evened luminance: the mean and spread over a window of cells.
  std::vector<cv::Mat> stats = MeasureCells<2>(source, g, [&](int y, const Pixel* row, float* const* sums) {
    thread_local std::vector<float> scratch;
    AddEvened(row, width, inverse_row(y, scratch), sums);
  });
  const int window = std::max(3, static_cast<int>(std::lround(g.Longer() / 40.0)) | 1);
  for (cv::Mat& plane : stats) cv::blur(plane, plane, {window, window}, {-1, -1}, cv::BORDER_REFLECT);
  const float k = 0.5f - 0.35f * static_cast<float>(std::clamp(v, 0, 100)) / 100.0f;
  cv::Mat& limit = stats[0];  // the threshold, in place of the mean
  for (int r = 0; r < g.rows; ++r) {
    float* m = stats[0].ptr<float>(r);
    const float* q = stats[1].ptr<float>(r);
    for (int c = 0; c < g.cols; ++c) {
      const float spread = std::sqrt(std::max(0.0f, q[c] - m[c] * m[c]));
      m[c] = m[c] * (1.0f + k * (spread / kSauvolaRange - 1.0f));
    }
  }
  stats[1].release();
  ParallelRanges(page.height(), 32, [&](int, int y0, int y1) {
    std::vector<float> inv_scratch, limits(static_cast<std::size_t>(width + g.cols));
    std::vector<Pixel> scratch;
    for (int y = y0; y < y1; ++y) {
      lerp.Row(limit.ptr<float>(), y, width, limits.data() + width, limits.data());
      ThresholdRow(source.Row(y, scratch), page.row(y), width, inverse_row(y, inv_scratch), limits.data());
    }
  });
}

}  // namespace quarvel
