#pragma once
// Bitmaps and views of them.
//
// Pixel conventions, shared by every raster operation and codec:
//   - A pixel is one std::uint32_t holding 0xAARRGGBB: alpha in the top byte, then red,
//     green, blue. Channels are 8 bits, 0..255, and are NOT premultiplied by alpha.
//   - In memory (little endian) a pixel's bytes are B, G, R, A. That is OpenCV's CV_8UC4
//     "BGRA" and QImage::Format_ARGB32, so a cv::Mat or a QImage can wrap the same buffer
//     without copying (AsMat in raster/cv_view.hpp; QImage(data, w, h, stride_bytes,
//     Format_ARGB32)).
//   - Rows run top to bottom; a view's stride is counted in pixels and may exceed its width.
//   - A new Bitmap is opaque white (0xFFFFFFFF). A fully transparent pixel shows whatever
//     the bitmap is finally drawn on (the page canvas is white).
//
// Bitmap owns its pixels (move-only; Clone() copies on purpose). BitmapView and
// ConstBitmapView are cheap non-owning windows; operations are free functions over views.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarvel {

static_assert(std::endian::native == std::endian::little,
              "pixels are 0xAARRGGBB words that must read as B,G,R,A bytes");

using Pixel = std::uint32_t;

constexpr Pixel kOpaqueWhite = 0xFFFFFFFFu;
constexpr Pixel kTransparent = 0x00000000u;

constexpr std::uint8_t AlphaOf(Pixel p) { return static_cast<std::uint8_t>(p >> 24); }
constexpr std::uint8_t RedOf(Pixel p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t GreenOf(Pixel p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t BlueOf(Pixel p) { return static_cast<std::uint8_t>(p); }
constexpr Pixel MakePixel(unsigned a, unsigned r, unsigned g, unsigned b) {
  return (Pixel{a & 0xFFu} << 24) | (Pixel{r & 0xFFu} << 16) | (Pixel{g & 0xFFu} << 8) | Pixel{b & 0xFFu};
}

// An integer rectangle; empty when width or height is not positive.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class ConstBitmapView;

// A mutable window onto pixels owned elsewhere.
class BitmapView {
 public:
  BitmapView() = default;
  BitmapView(Pixel* data, int width, int height, std::ptrdiff_t stride)
      : data_(data), width_(width), height_(height), stride_(stride) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::ptrdiff_t stride() const { return stride_; }  // in pixels
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  Pixel* data() const { return data_; }
  Pixel* row(int y) const { return data_ + static_cast<std::ptrdiff_t>(y) * stride_; }
  Pixel& at(int x, int y) const { return row(y)[x]; }

  // The part of this view inside r (r is cut to the view first).
  BitmapView Sub(Rect r) const;
  void Fill(Pixel p) const;

 private:
  Pixel* data_ = nullptr;
  int width_ = 0, height_ = 0;
  std::ptrdiff_t stride_ = 0;
};

// A read-only window onto pixels owned elsewhere.
class ConstBitmapView {
 public:
  ConstBitmapView() = default;
  ConstBitmapView(const Pixel* data, int width, int height, std::ptrdiff_t stride)
      : data_(data), width_(width), height_(height), stride_(stride) {}
  ConstBitmapView(const BitmapView& v)  // NOLINT: a mutable view reads as a const one
      : data_(v.data()), width_(v.width()), height_(v.height()), stride_(v.stride()) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::ptrdiff_t stride() const { return stride_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  const Pixel* data() const { return data_; }
  const Pixel* row(int y) const { return data_ + static_cast<std::ptrdiff_t>(y) * stride_; }
  Pixel at(int x, int y) const { return row(y)[x]; }
  ConstBitmapView Sub(Rect r) const;

 private:
  const Pixel* data_ = nullptr;
  int width_ = 0, height_ = 0;
  std::ptrdiff_t stride_ = 0;
};

// An owning 32-bit ARGB bitmap, rows packed (stride == width).
class Bitmap {
 public:
  // Largest bitmap we agree to allocate; decoders keep well below it.
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 29;

  Bitmap() = default;
  // Opaque white. Throws std::invalid_argument for negative or oversized dimensions.
  Bitmap(int width, int height, Pixel fill = kOpaqueWhite);
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // A deep copy of the pixels of v.
  static Bitmap CopyOf(ConstBitmapView v);
  // Pixels left unset, for a caller that writes every one of them straight away (a warp or
  // a decode into the whole bitmap); the same limits as the constructor.
  static Bitmap ForOverwrite(int width, int height);
  Bitmap Clone() const { return CopyOf(view()); }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  std::size_t size_bytes() const { return static_cast<std::size_t>(width_) * height_ * sizeof(Pixel); }
  Pixel* data() { return pixels_.get(); }
  const Pixel* data() const { return pixels_.get(); }
  Pixel* row(int y) { return pixels_.get() + static_cast<std::ptrdiff_t>(y) * width_; }
  const Pixel* row(int y) const { return pixels_.get() + static_cast<std::ptrdiff_t>(y) * width_; }
  Pixel& at(int x, int y) { return row(y)[x]; }
  Pixel at(int x, int y) const { return row(y)[x]; }

  BitmapView view() { return {pixels_.get(), width_, height_, width_}; }
  ConstBitmapView view() const { return {pixels_.get(), width_, height_, width_}; }
  operator BitmapView() { return view(); }             // NOLINT: pass a Bitmap where a view is wanted
  operator ConstBitmapView() const { return view(); }  // NOLINT

 private:
  struct Unset {};
  Bitmap(int width, int height, Unset);

  std::unique_ptr<Pixel[]> pixels_;
  int width_ = 0, height_ = 0;
};

// True when the two views' pixel memory overlaps.
bool Overlaps(ConstBitmapView a, ConstBitmapView b);

// Whether every pixel of the row, or of the view, has alpha 255.
bool RowIsOpaque(const Pixel* row, int width);
bool IsOpaque(ConstBitmapView v);

}  // namespace quarvel
