#include "raster/box_blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "raster/detail/lanes.hpp"
#include "raster/detail/simd.hpp"
#include "raster/detail/streaming_blur.hpp"
#include "raster/parallel.hpp"

namespace quarvel {

namespace detail {

BoxWindow BoxWindow::For(double size) {
  BoxWindow w;
  if (!(size > 1.0)) return w;  // also NaN
  size = std::min(size, kMaxBoxBlurSize);
  const double half = (size - 1.0) / 2.0;
  w.n = static_cast<int>(std::floor(half));
  long fw = std::lround((half - w.n) * 256.0);
  if (fw >= 256) {
    ++w.n;
    fw = 0;
  }
  w.fw = static_cast<unsigned>(fw);
  w.total = static_cast<unsigned>(2 * w.n + 1) * 256u + 2u * w.fw;
  return w;
}

namespace {

// Windows of whole sizes up to 128 (the magic filters' blurs) run in 16-bit lanes: with
// end weights of 0 or 1/2, a window's sum counted in half weights is below 65536.
bool Fits16(BoxWindow w) {
  if (w.fw == 0) return 2 * w.n + 1 <= 255;
  return w.fw == 128 && 4 * w.n + 4 <= 256;
}

// Rounded division of a 16-bit sum (in half weights when fw == 128) by the window's
// weight, as a high-half multiply and a shift.
struct Div16 {
  std::uint16_t half = 0, mul = 1;
  int shift = 0;
  bool halves = false;  // sums counted in half weights
  explicit Div16(BoxWindow w) {
    halves = w.fw != 0;
    const unsigned d = halves ? 4u * w.n + 4u : 2u * w.n + 1u;
    half = static_cast<std::uint16_t>(d / 2);
    if (d == 1) {
      // A window of one row (the other direction alone is blurred): (num + 1) * 65535 >> 16
      // is num for every 8-bit num.
      half = 1;
      mul = 0xFFFF;
      return;
    }
    for (int s = 15; s >= 0; --s) {
      const std::uint64_t m = ((std::uint64_t{1} << (16 + s)) + d - 1) / d;
      if (m <= 0xFFFF) {
        mul = static_cast<std::uint16_t>(m);
        shift = s;
        break;
      }
    }
  }
  std::uint8_t operator()(std::uint16_t num) const {
    const std::uint16_t r = static_cast<std::uint16_t>(num + half);
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>((std::uint32_t{r} * mul) >> 16) >> shift);
  }
};

// out[j] = (hi - lo [+ hi1 - lo1]) / weight, from 16-bit prefix sums.
QUARVEL_VECTOR_CLONES
void WindowMeans(const std::uint16_t* hi, const std::uint16_t* lo, const std::uint16_t* hi1, const std::uint16_t* lo1,
                 std::uint8_t* out, std::size_t count, Div16 div) {
  if (!hi1) {
    for (std::size_t j = 0; j < count; ++j) out[j] = div(static_cast<std::uint16_t>(hi[j] - lo[j]));
  } else {
    for (std::size_t j = 0; j < count; ++j) out[j] = div(static_cast<std::uint16_t>(hi[j] - lo[j] + hi1[j] - lo1[j]));
  }
}

using u32x4 = Vec<std::uint32_t, 16>;
using u8x4 = Vec<std::uint8_t, 4>;

inline u32x4 Lanes32(Pixel p) {
  u8x4 b;
  LoadLanes(b, &p);
  return __builtin_convertvector(b, u32x4);
}

// Four channels of one pixel as four 16-bit lanes of a 64-bit word.
inline std::uint64_t Spread(Pixel p) {
  std::uint64_t x = p;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  return x;
}

// a + b lane by lane, each 16-bit lane wrapping on its own (no carry into the next).
inline std::uint64_t AddLanes16(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kTop = 0x8000800080008000ull;
  return ((a & ~kTop) + (b & ~kTop)) ^ ((a ^ b) & kTop);
}

// out[c] = prev[c] + channel c of p, wrapping in L.
template <class L>
inline void AddPixel(const L* prev, Pixel p, L* out) {
  for (int c = 0; c < 4; ++c) out[c] = static_cast<L>(prev[c] + ((p >> (8 * c)) & 0xFFu));
}

// Eight lanes of L: the four channels of two pixels.
template <class L>
using TwoPixelLanes = Vec<L, 8 * sizeof(L)>;

// out[4*i + c] = start[c] + the sum of channel c over pixels [0, i] of p, for i in
// [0, count), wrapping in L. Two pixels a vector and two vectors a block: prefix sums
// inside the block first, so only one add and one shuffle per block wait for the previous
// block's total.
template <class L>
inline void PixelPrefix(const Pixel* p, int count, const L* start, L* out) {
  using V = TwoPixelLanes<L>;
  using u8x8 = Vec<std::uint8_t, 8>;
  constexpr std::size_t kHalf = 4 * sizeof(L);
  V carry;
  std::memcpy(&carry, start, kHalf);
  std::memcpy(reinterpret_cast<char*>(&carry) + kHalf, start, kHalf);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    u8x8 lo8, hi8;
    LoadLanes(lo8, p + i);
    LoadLanes(hi8, p + i + 2);
    V a = __builtin_convertvector(lo8, V), b = __builtin_convertvector(hi8, V);
    PrefixSumGroups<4>(a);
    PrefixSumGroups<4>(b);
    V a_total;
    RepeatLast<4>(a, a_total);
    b += a_total;
    a += carry;
    b += carry;
    StoreLanes(out + 4 * i, a);
    StoreLanes(out + 4 * (i + 2), b);
    RepeatLast<4>(b, carry);
  }
  for (; i + 2 <= count; i += 2) {
    u8x8 b;
    LoadLanes(b, p + i);
    V v = __builtin_convertvector(b, V);
    PrefixSumGroups<4>(v);
    v += carry;
    StoreLanes(out + 4 * i, v);
    RepeatLast<4>(v, carry);
  }
  for (; i < count; ++i) AddPixel(i == 0 ? start : out + 4 * (i - 1), p[i], out + 4 * i);
}

// pre[4*i + c] = sum of channel c over pixels [0, i) of p, for i in [0, count].
QUARVEL_VECTOR_CLONES
void WidePrefix(const Pixel* p, int count, std::uint32_t* pre) {
  std::memset(pre, 0, 16);
  PixelPrefix(p, count, pre, pre + 4);
}

// out[i] = mean of a window with full-weight sum hi[i] - lo[i] and end bytes left[i],
// right[i] (fw == 0: no ends), rounded; sums wrap around in 32 bits. A window's sum is below
// 2^24 (65537 bytes at most), so it converts to float exactly; k = 256 / total weight.
QUARVEL_VECTOR_CLONES
void WideMeans(const std::uint32_t* hi, const std::uint32_t* lo, const std::uint8_t* left, const std::uint8_t* right,
               std::uint32_t fw, float k, std::uint8_t* out, std::size_t count) {
  if (fw == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto sum = static_cast<float>(static_cast<std::int32_t>(hi[i] - lo[i]));
      out[i] = static_cast<std::uint8_t>(sum * k + 0.5f);
    }
  } else {
    const float end_weight = static_cast<float>(fw) / 256.0f;
    for (std::size_t i = 0; i < count; ++i) {
      const auto sum = static_cast<float>(static_cast<std::int32_t>(hi[i] - lo[i]));
      const auto ends = static_cast<float>(static_cast<std::int32_t>(std::uint32_t{left[i]} + right[i]));
      out[i] = static_cast<std::uint8_t>((sum + end_weight * ends) * k + 0.5f);
    }
  }
}

// out[i] = start + i * step for i in [0, count), four lanes an entry, two entries a step.
QUARVEL_VECTOR_CLONES
void CountOn(std::uint32_t* out, int count, u32x4 start, u32x4 step) {
  using u32x8 = Vec<std::uint32_t, 32>;
  u32x8 c = __builtin_shufflevector(start, start + step, 0, 1, 2, 3, 4, 5, 6, 7);
  const u32x4 step2 = step + step;
  const u32x8 inc = __builtin_shufflevector(step2, step2, 0, 1, 2, 3, 4, 5, 6, 7);
  int i = 0;
  for (; i + 2 <= count; i += 2, c += inc) StoreLanes(out + 4 * i, c);
  if (i < count) std::memcpy(out + 4 * i, &c, 16);
}

class RowBlur {
 public:
  RowBlur(int width, BoxWindow w) : RowBlur(width, 0, width, w) {}
  // Output columns [x0, x1) of rows full_width wide.
  RowBlur(int full_width, int x0, int x1, BoxWindow w)
      : full_(full_width),
        x0_(x0),
        width_(x1 - x0),
        w_(w),
        mean_scale_(256.0f / static_cast<float>(w.total)),
        fast_(Fits16(w)),
        div_(w) {
    if (fast_) {
      prefix16_.resize((static_cast<std::size_t>(width_) + 2 * (w.n + 1) + 1) * 4);
    } else {
      // The prefix sums C(k) for k in [x0-n-1, x1+n+1]; only the parts that are read are
      // ever written, no more than a few times the row's width.
      ext_len_ = static_cast<std::size_t>(width_) + 2 * static_cast<std::size_t>(w.n) + 3;
      ext_ = std::make_unique_for_overwrite<std::uint32_t[]>(ext_len_ * 4);
      if (w.fw != 0) {
        left_.resize(static_cast<std::size_t>(width_));
        right_.resize(static_cast<std::size_t>(width_));
      }
    }
  }

  // src: a whole row; out: width_ * 4 bytes for columns [x0, x1).
  void Run(const Pixel* src, std::uint8_t* out) {
    if (w_.identity()) {
      std::memcpy(out, src + x0_, static_cast<std::size_t>(width_) * 4);
      return;
    }
    if (fast_) {
      RunFast(src, out);
      return;
    }
    RunWide(src, out);
  }

 private:
  // Windows beyond the 16-bit lanes. With C(k) the sum over virtual columns [0, k) (edge
  // pixels repeating beyond the row: C(k) = k * v[0] for k < 0, C(full) + (k - full) * v[last]
  // for k > full), the full-weight sum of output x is C(x+n+1) - C(x-n). The prefix array
  // holds C over the real columns; the values beyond the row that windows read are counted
  // on from its ends, so every column costs the same whatever the window.
  void RunWide(const Pixel* src, std::uint8_t* out) {
    const int n = w_.n, full = full_, x0 = x0_, x1 = x0_ + width_;
    const int kmin = x0 - n - 1, kmax = x1 + n + 1;
    std::uint32_t* e = ext_.get();
    auto at = [&](int k) { return e + 4 * static_cast<std::size_t>(k - kmin); };
    // Real columns (relative to C(c0), which is C(0) = 0 whenever negative k are read).
    const int c0 = std::max(0, kmin), c1 = std::min(full, kmax);
    WidePrefix(src + c0, c1 - c0, at(c0));
    // Before the row: the lo side reads k up to x1 - n - 1.
    const u32x4 first = Lanes32(src[0]), last = Lanes32(src[full - 1]);
    if (kmin < 0) {
      const int k_end = std::min(-1, x1 - n - 1);
      // Wraps: only differences count.
      if (k_end >= kmin) CountOn(at(kmin), k_end - kmin + 1, static_cast<std::uint32_t>(kmin) * first, first);
    }
    // After the row: the hi side reads k from x0 + n + 1.
    if (kmax > full) {
      u32x4 c;
      LoadLanes(c, at(full));
      const int k_begin = std::max(full + 1, x0 + n + 1);
      c += static_cast<std::uint32_t>(k_begin - full) * last;
      if (kmax >= k_begin) CountOn(at(k_begin), kmax - k_begin + 1, c, last);
    }
    const std::uint8_t* left = nullptr;
    const std::uint8_t* right = nullptr;
    if (w_.fw != 0) {
      // End pixels x - n - 1 and x + n + 1, the edge pixels repeating beyond the row.
      auto ends = [&](int k0, std::vector<Pixel>& buf) -> const std::uint8_t* {
        if (k0 >= 0 && k0 + width_ <= full) return reinterpret_cast<const std::uint8_t*>(src + k0);
        const int in0 = std::clamp(-k0, 0, width_), in1 = std::clamp(full - k0, in0, width_);  // k0 + i inside
        std::fill(buf.begin(), buf.begin() + in0, src[0]);
        std::copy(src + k0 + in0, src + k0 + in1, buf.begin() + in0);
        std::fill(buf.begin() + in1, buf.end(), src[full - 1]);
        return reinterpret_cast<const std::uint8_t*>(buf.data());
      };
      left = ends(x0 - n - 1, left_);
      right = ends(x0 + n + 1, right_);
    }
    WideMeans(at(x0 + n + 1), at(x0 - n), left, right, w_.fw, mean_scale_, out, static_cast<std::size_t>(width_) * 4);
  }

  // Prefix sums wrap around in 16 bits; differences over one window are still exact.
  // Half end weights need no extra data: 2*S(n) + ends = S(n) + S(n+1), two box sums
  // read off the same prefix.
  void RunFast(const Pixel* src, std::uint8_t* out) {
    const int pad = w_.n + 1;
    std::uint16_t* pre = prefix16_.data();
    // Left neighbours (edge pixels repeating beyond the row), the row, right neighbours;
    // each channel wraps in its own 16 bits.
    std::uint64_t acc = 0;
    std::memcpy(pre, &acc, 8);
    for (int i = 0; i < pad; ++i) {
      acc = AddLanes16(acc, Spread(src[Col(x0_ - pad + i)]));
      std::memcpy(pre + 4 * (i + 1), &acc, 8);
    }
    PixelPrefix(src + x0_, width_, pre + 4 * pad, pre + 4 * (pad + 1));
    std::memcpy(&acc, pre + 4 * (pad + width_), 8);
    for (int k = 0; k < pad; ++k) {
      acc = AddLanes16(acc, Spread(src[Col(x0_ + width_ + k)]));
      std::memcpy(pre + 4 * (pad + width_ + k + 1), &acc, 8);
    }
    const int n = w_.n;
    const std::size_t count = static_cast<std::size_t>(width_) * 4;
    const std::uint16_t* hi = pre + 4 * (pad + n + 1);
    const std::uint16_t* lo = pre + 4 * (pad - n);
    if (!div_.halves) {
      WindowMeans(hi, lo, nullptr, nullptr, out, count, div_);
    } else {
      WindowMeans(hi, lo, pre + 4 * (pad + n + 2), pre + 4 * (pad - n - 1), out, count, div_);
    }
  }

  int Col(int x) const { return std::clamp(x, 0, full_ - 1); }

  int full_, x0_, width_;
  BoxWindow w_;
  float mean_scale_;  // 256 / the window's total weight
  bool fast_;
  Div16 div_;
  std::size_t ext_len_ = 0;
  std::unique_ptr<std::uint32_t[]> ext_;  // C(k) for k in [x0-n-1, x1+n+1], 4 lanes each
  std::vector<Pixel> left_, right_;
  std::vector<std::uint16_t> prefix16_;
};

// The vertical step of one output row: out = mean of the window whose full-weight sum is
// in `sums`, then sums slide by one row (bot in, leaving out) when `slide`. In 16-bit sums
// with half end weights, `sums` instead holds the 2n+2 rows from the window's top end row
// down (RunBand primes it so): twice the window plus both end rows is that sum before and after
// sliding it by one row, so only the top end row is read from far back.
template <typename Sum>
constexpr bool TopEndInSums(BoxWindow wy) {
  return std::is_same_v<Sum, std::uint16_t> && wy.fw != 0;
}

template <typename Sum>
void VerticalRow(Sum* sums, const std::uint8_t* top, const std::uint8_t* bot, const std::uint8_t* leaving,
                 std::uint8_t* out, std::size_t count, BoxWindow wy, bool slide);

template <>
QUARVEL_VECTOR_CLONES void VerticalRow<std::uint16_t>(std::uint16_t* s, const std::uint8_t* top,
                                                      const std::uint8_t* bot, const std::uint8_t* leaving,
                                                      std::uint8_t* out, std::size_t count, BoxWindow wy, bool slide) {
  const Div16 div(wy);
  // Sliding after the last row does no harm, so one loop does both.
  (void)slide;
  if (!div.halves) {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = div(s[i]);
      s[i] = static_cast<std::uint16_t>(s[i] + bot[i] - leaving[i]);
    }
  } else {
    (void)leaving;
    for (std::size_t i = 0; i < count; ++i) {
      const auto next = static_cast<std::uint16_t>(s[i] + bot[i] - top[i]);
      out[i] = div(static_cast<std::uint16_t>(s[i] + next));
      s[i] = next;
    }
  }
}

template <>
QUARVEL_VECTOR_CLONES void VerticalRow<std::uint32_t>(std::uint32_t* s, const std::uint8_t* top,
                                                      const std::uint8_t* bot, const std::uint8_t* leaving,
                                                      std::uint8_t* o, std::size_t count, BoxWindow wy, bool slide) {
  // Sums below 2^24, exact as floats (see WideMeans).
  const float k = 256.0f / static_cast<float>(wy.total);
  // As in the 16-bit version, one loop also slides (harmless after the last row).
  (void)slide;
  if (wy.fw == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      o[i] = static_cast<std::uint8_t>(static_cast<float>(static_cast<std::int32_t>(s[i])) * k + 0.5f);
      s[i] += std::uint32_t{bot[i]} - leaving[i];
    }
  } else {
    const float end_weight = static_cast<float>(wy.fw) / 256.0f;
    for (std::size_t i = 0; i < count; ++i) {
      const auto ends = static_cast<float>(static_cast<std::int32_t>(std::uint32_t{top[i]} + bot[i]));
      o[i] = static_cast<std::uint8_t>((static_cast<float>(static_cast<std::int32_t>(s[i])) + end_weight * ends) * k +
                                       0.5f);
      s[i] += std::uint32_t{bot[i]} - leaving[i];
    }
  }
}

// Output rows [begin, end) and columns [x0, x1) of one band, streamed top to bottom
// through a ring of horizontally blurred rows. Source rows inside [direct_begin,
// direct_end) are read from the bitmap; `halo(virtual_row)` gives the others, blurred
// beforehand.
struct BandJob {
  int begin, end, x0, x1, direct_begin, direct_end;
};

// A row handed over already blurred horizontally, with its source flag.
struct HaloRow {
  const std::uint8_t* data;
  bool flag;
};
using HaloFn = std::function<HaloRow(int)>;

// When every window reaches past both ends of every column (n >= height - 1), the window
// of row y holds all rows once, row 0 a further n - y times and the last row y + n - h + 1
// times: it slides by bringing in the last row and letting row 0 go, and no window of rows
// need be kept.
template <typename Sum>
void RunCoveringBand(ConstBitmapView v, BitmapView dst, BoxWindow wx, BoxWindow wy, const BandJob& job,
                     const BlurRowSource& source, const BlurRowSink& sink) {
  const int width = job.x1 - job.x0, height = v.height();
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const int n = wy.n;
  std::vector<Sum> sums(row_bytes, 0);
  std::vector<std::uint8_t> first(row_bytes), last(row_bytes), row(row_bytes), out(row_bytes);
  std::vector<Pixel> scratch(source ? static_cast<std::size_t>(v.width()) : 0);
  RowBlur hblur(v.width(), job.x0, job.x1, wx);
  bool all_flagged = true;
  for (int r = 0; r < height; ++r) {
    bool flag = false;
    hblur.Run(source ? source(r, scratch.data(), &flag) : v.row(r), row.data());
    all_flagged = all_flagged && flag;
    for (std::size_t i = 0; i < row_bytes; ++i) sums[i] = static_cast<Sum>(sums[i] + row[i]);
    if (r == 0) first = row;
    if (r == height - 1) last = row;
  }
  const auto times_first = static_cast<Sum>(n - job.begin), times_last = static_cast<Sum>(job.begin + n - height + 1);
  // The top end row of every window is row 0.
  const auto times_top = static_cast<Sum>(TopEndInSums<Sum>(wy) ? 1 : 0);
  for (std::size_t i = 0; i < row_bytes; ++i) {
    sums[i] = static_cast<Sum>(sums[i] + (times_first + times_top) * first[i] + times_last * last[i]);
  }
  for (int y = job.begin; y < job.end; ++y) {
    VerticalRow<Sum>(sums.data(), first.data(), last.data(), first.data(), out.data(), row_bytes, wy, true);
    sink(y, job.x0, width, out.data(), dst.row(y) + job.x0, all_flagged);
  }
}

template <typename Sum>
void RunBand(ConstBitmapView v, BitmapView dst, BoxWindow wx, BoxWindow wy, const BandJob& job, const HaloFn& halo,
             const BlurRowSource& source, const BlurRowSink& sink) {
  const int width = job.x1 - job.x0, height = v.height();
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const int n = wy.n, begin = job.begin, end = job.end;
  if (job.direct_begin == 0 && job.direct_end == height && n >= height - 1) {
    RunCoveringBand<Sum>(v, dst, wx, wy, job, source, sink);
    return;
  }
  // The window spans 2n+3 virtual rows; beyond the edges they repeat the edge rows, so
  // the ring stores each real row once (no more of them than the band reads directly)
  // and the slots of repeated rows point at the same data.
  const int ring_rows = 2 * n + 3;
  const int stored_rows = std::max(1, std::min(ring_rows, job.direct_end - job.direct_begin));
  // Every slot is written before it is read.
  const auto ring = std::make_unique_for_overwrite<std::uint8_t[]>(row_bytes * static_cast<std::size_t>(stored_rows));
  std::vector<const std::uint8_t*> slot(ring_rows);
  std::vector<std::uint8_t> flags(ring_rows, 0);  // the ring holds exactly one window
  int unflagged = ring_rows;
  std::vector<Sum> sums(row_bytes, 0);
  std::vector<std::uint8_t> out(row_bytes);
  std::vector<Pixel> scratch(source ? static_cast<std::size_t>(v.width()) : 0);
  RowBlur hblur(v.width(), job.x0, job.x1, wx);
  int last_row = -1;  // the latest real row blurred, with its data and flag
  const std::uint8_t* last_data = nullptr;
  bool last_flag = false;

  auto slot_of = [&](int vr) { return static_cast<std::size_t>(((vr % ring_rows) + ring_rows) % ring_rows); };
  auto fetch = [&](int vr) {
    const int r = std::clamp(vr, 0, height - 1);
    const std::size_t s = slot_of(vr);
    bool flag = false;
    if (r >= job.direct_begin && r < job.direct_end) {
      if (r != last_row) {  // rows come in order: a repeat is always the latest one
        std::uint8_t* d = ring.get() + static_cast<std::size_t>((r - job.direct_begin) % stored_rows) * row_bytes;
        last_flag = false;
        hblur.Run(source ? source(r, scratch.data(), &last_flag) : v.row(r), d);
        last_row = r;
        last_data = d;
      }
      slot[s] = last_data;
      flag = last_flag;
    } else {
      const HaloRow h = halo(vr);
      slot[s] = h.data;
      flag = h.flag;
    }
    unflagged += (flags[s] ? 1 : 0) - (flag ? 1 : 0);
    flags[s] = flag ? 1 : 0;
  };
  auto row_at = [&](int vr) { return slot[slot_of(vr)]; };

  // Prime: rows begin-n-1 .. begin+n+1, full-weight sums over begin-n .. begin+n (a
  // repeated edge row added once, times its count).
  for (int vr = begin - n - 1; vr <= begin + n + 1; ++vr) fetch(vr);
  for (int vr = begin - n; vr <= begin + n;) {
    const std::uint8_t* r = row_at(vr);
    int k = 1;
    while (vr + k <= begin + n && row_at(vr + k) == r) ++k;
    const Sum times = static_cast<Sum>(k);
    for (std::size_t i = 0; i < row_bytes; ++i) sums[i] = static_cast<Sum>(sums[i] + times * r[i]);
    vr += k;
  }
  if (TopEndInSums<Sum>(wy)) {
    const std::uint8_t* r = row_at(begin - n - 1);
    for (std::size_t i = 0; i < row_bytes; ++i) sums[i] = static_cast<Sum>(sums[i] + r[i]);
  }
  for (int y = begin; y < end; ++y) {
    const bool slide = y + 1 < end;
    VerticalRow<Sum>(sums.data(), row_at(y - n - 1), row_at(y + n + 1), row_at(y - n), out.data(), row_bytes, wy,
                     slide);
    const bool window_flag = unflagged == 0;  // rows y-n-1 .. y+n+1
    // Bring in row y+n+2 over row y-n-1's slot, no longer needed.
    if (slide) fetch(y + n + 2);
    sink(y, job.x0, width, out.data(), dst.row(y) + job.x0, window_flag);
  }
}

void RunJob(ConstBitmapView v, BitmapView dst, BoxWindow wx, BoxWindow wy, const BandJob& job, const HaloFn& halo,
            const BlurRowSource& source, const BlurRowSink& sink) {
  if (Fits16(wy)) {
    RunBand<std::uint16_t>(v, dst, wx, wy, job, halo, source, sink);
  } else {
    RunBand<std::uint32_t>(v, dst, wx, wy, job, halo, source, sink);
  }
}

}  // namespace

void BlurPass(ConstBitmapView v, BitmapView dst, double bx, double by, const BlurRowSink& sink,
              const BlurRowSource& source) {
  if (v.empty()) return;
  if (v.width() != dst.width() || v.height() != dst.height()) {
    throw std::invalid_argument("blur source and destination differ in size");
  }
  const BoxWindow wx = BoxWindow::For(bx);
  const BoxWindow wy = BoxWindow::For(by);
  const int width = v.width(), height = v.height();
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const int n = wy.n;
  const int bands = RangeCount(height, std::max(64, 4 * (n + 1)));

  if (!Overlaps(v, dst)) {
    // Nothing read is ever overwritten: bands run independently, without halos. (Narrower
    // column strips, to keep each ring in cache, measured slower: the row-wise prefix
    // sums and the sink like long rows.)
    const int strip = width;
    const int strips = (width + strip - 1) / strip;
    const int jobs = bands * strips;
    auto no_halo = [](int) { return HaloRow{nullptr, false}; };
    ParallelRanges(
        jobs, 1,
        [&](int, int j0, int j1) {
          for (int j = j0; j < j1; ++j) {
            const int b = j / strips, s = j % strips;
            BandJob job;
            job.begin = static_cast<int>(static_cast<long long>(height) * b / bands);
            job.end = static_cast<int>(static_cast<long long>(height) * (b + 1) / bands);
            job.x0 = static_cast<int>(static_cast<long long>(width) * s / strips);
            job.x1 = static_cast<int>(static_cast<long long>(width) * (s + 1) / strips);
            job.direct_begin = 0;
            job.direct_end = height;
            RunJob(v, dst, wx, wy, job, no_halo, source, sink);
          }
        },
        std::min(jobs, RasterThreads()));
    return;
  }

  // In place, bands of rows run side by side. A band reads rows of its neighbours (n+1
  // above and below), which the neighbours overwrite; those are blurred horizontally into
  // the band's halo before any band starts writing.
  struct Halo {
    int begin = 0, end = 0;
    std::vector<std::uint8_t> top, bottom;  // virtual rows [begin-n-1, begin) and [end, end+n+1)
    std::vector<std::uint8_t> top_flags, bottom_flags;
  };
  std::vector<Halo> halos(static_cast<std::size_t>(bands));
  ParallelRanges(
      height, 1,
      [&](int part, int begin, int end) {
        Halo& h = halos[part];
        h.begin = begin;
        h.end = end;
        RowBlur hblur(width, wx);
        std::vector<Pixel> scratch(source ? static_cast<std::size_t>(width) : 0);
        const int rows = n + 1;
        auto blur_row = [&](int r, std::uint8_t* out, std::uint8_t* flag) {
          bool f = false;
          hblur.Run(source ? source(r, scratch.data(), &f) : v.row(r), out);
          *flag = f ? 1 : 0;
        };
        if (begin > 0) {
          h.top.resize(row_bytes * rows);
          h.top_flags.resize(rows);
          for (int i = 0; i < rows; ++i) {
            blur_row(std::clamp(begin - n - 1 + i, 0, height - 1), h.top.data() + i * row_bytes, &h.top_flags[i]);
          }
        }
        if (end < height) {
          h.bottom.resize(row_bytes * rows);
          h.bottom_flags.resize(rows);
          for (int i = 0; i < rows; ++i) {
            blur_row(std::clamp(end + i, 0, height - 1), h.bottom.data() + i * row_bytes, &h.bottom_flags[i]);
          }
        }
      },
      bands);
  ParallelRanges(
      height, 1,
      [&](int part, int begin, int end) {
        const Halo& h = halos[part];
        auto halo = [&](int vr) {
          if (vr < h.begin) {
            const auto i = static_cast<std::size_t>(vr - (h.begin - n - 1));
            return HaloRow{h.top.data() + i * row_bytes, h.top_flags[i] != 0};
          }
          const auto i = static_cast<std::size_t>(vr - h.end);
          return HaloRow{h.bottom.data() + i * row_bytes, h.bottom_flags[i] != 0};
        };
        RunJob(v, dst, wx, wy, BandJob{begin, end, 0, width, begin, end}, halo, source, sink);
      },
      bands);
}

}  // namespace detail

void BoxBlur(BitmapView v, double bx, double by, int passes) {
  if (v.empty() || passes <= 0) return;
  if (detail::BoxWindow::For(bx).identity() && detail::BoxWindow::For(by).identity()) return;
  const auto copy_row = [](int, int, int count, const std::uint8_t* blurred, Pixel* row, bool) {
    std::memcpy(row, blurred, static_cast<std::size_t>(count) * 4);
  };
  for (int p = 0; p < passes; ++p) detail::BlurPass(v, v, bx, by, copy_row);
}

}  // namespace quarvel
