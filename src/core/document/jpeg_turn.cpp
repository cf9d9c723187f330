/*
 * Turns a JPEG by quarter turns with TurboJPEG, trying the lossless way first. TurnJpeg asks for a
 * perfect block transform; when that fails for whatever reason it decodes to grey or RGB pixels,
 * has TurnPixels rearrange them and compresses the result. The library's handles and finished
 * buffers sit in unique_ptr owners, so an early return frees them, and the JPEG handed back is a
 * copy in a string.
 */
#include "document/jpeg_turn.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quarvel {
namespace {

struct HandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct BufferFree {
  void operator()(unsigned char* p) const { tjFree(p); }
};
using TjBuffer = std::unique_ptr<unsigned char, BufferFree>;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::optional<TurnedJpeg> Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return std::nullopt;
}

template <int C>
void CopyPixel(const unsigned char* s, unsigned char* d) {
  for (int c = 0; c < C; ++c) d[c] = s[c];
}

// The pixels turned clockwise by turns (1 to 3), each pixel C bytes. Quarter turns go in
// tiles, so that both pictures are walked through a few rows at a time.
template <int C>
std::vector<unsigned char> TurnPixels(const std::vector<unsigned char>& src, int w, int h, int turns, int* out_w,
                                      int* out_h) {
  const bool sideways = turns % 2 == 1;
  *out_w = sideways ? h : w;
  *out_h = sideways ? w : h;
  std::vector<unsigned char> dst(src.size());
  // Byte offset of a pixel in a picture of the given width. y is widened before the
  // multiplication, so large pictures do not overflow int.
  const auto at = [](int x, int y, int width) { return (static_cast<std::size_t>(y) * width + x) * C; };
  if (turns == 2) {
    for (int y = 0; y < h; ++y) {
      const unsigned char* s = &src[at(0, y, w)];
      // A half turn reverses the order of the pixels: the source's first row fills the last row
      // here, from right to left.
      unsigned char* d = &dst[at(w - 1, h - 1 - y, w)];
      for (int x = 0; x < w; ++x, s += C, d -= C) CopyPixel<C>(s, d);
    }
    return dst;
  }
  constexpr int kTile = 64;
  for (int ty = 0; ty < h; ty += kTile)
    for (int tx = 0; tx < w; tx += kTile)
      for (int y = ty; y < std::min(h, ty + kTile); ++y)
        for (int x = tx; x < std::min(w, tx + kTile); ++x) {
          // Clockwise, (x, y) goes to (h - 1 - y, x); anticlockwise to (y, w - 1 - x).
          const std::size_t d = turns == 1 ? at(h - 1 - y, x, h) : at(y, w - 1 - x, h);
          // In a 3 x 2 picture turned clockwise, pixel (0, 0) lands at (1, 0) of the 2 x 3 result.
          // The result's rows are h pixels wide, hence the h passed for it above.
          CopyPixel<C>(&src[at(x, y, w)], &dst[d]);
        }
  return dst;
}

}  // namespace

std::optional<TurnedJpeg> TurnJpeg(std::string_view jpeg, int quarter_turns, int quality, std::string* why) {
  // The % operator keeps the sign in C++, so 4 is added before the second one: -1 becomes 3, and 5
  // becomes 1.
  const int turns = ((quarter_turns % 4) + 4) % 4;
  if (turns == 0) return TurnedJpeg{std::string(jpeg), true};
  const auto size = static_cast<unsigned long>(jpeg.size());

  Handle transformer(tjInitTransform());
  if (!transformer) return Fail(why, "the JPEG turner cannot start");
  tjtransform xf{};
  xf.op = turns == 1 ? TJXOP_ROT90 : turns == 2 ? TJXOP_ROT180 : TJXOP_ROT270;
  // Makes the transform fail when partial blocks at an edge cannot be turned, instead of leaving
  // that edge unturned. The failure is what leads to the decoding below.
  xf.options = TJXOPT_PERFECT;
  // A null pointer lets TurboJPEG allocate the output, which then has to be released with tjFree.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  if (tjTransform(transformer.get(), Bytes(jpeg), size, 1, &out, &out_size, &xf, 0) == 0) {
    TjBuffer owned(out);
    return TurnedJpeg{std::string(reinterpret_cast<const char*>(out), out_size), true};
  }
  // The transform's error is not reported: if the bytes themselves are bad, reading the header or
  // decoding below gives the reason.
  tjFree(out);

  // Not whole MCUs where the turn needs them: decode, turn, encode.
  Handle decoder(tjInitDecompress());
  if (!decoder) return Fail(why, "the JPEG decoder cannot start");
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder.get(), Bytes(jpeg), size, &w, &h, &subsampling, &colorspace) != 0)
    return Fail(why, std::string("the JPEG cannot be read: ") + tjGetErrorStr2(decoder.get()));
  // Grey images stay at one channel through decoding, turning and encoding; everything else goes
  // through RGB.
  const bool grey = subsampling == TJSAMP_GRAY;
  const int format = grey ? TJPF_GRAY : TJPF_RGB;
  const int channels = tjPixelSize[format];
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * channels);
  // The pitch 0 means rows without padding, the layout TurnPixels computes its offsets for.
  if (tjDecompress2(decoder.get(), Bytes(jpeg), size, pixels.data(), w, 0, h, format, TJFLAG_ACCURATEDCT) != 0)
    return Fail(why, std::string("the JPEG cannot be decoded: ") + tjGetErrorStr2(decoder.get()));
  int tw = 0, th = 0;
  const std::vector<unsigned char> turned =
      grey ? TurnPixels<1>(pixels, w, h, turns, &tw, &th) : TurnPixels<3>(pixels, w, h, turns, &tw, &th);
  // Subsampling along one axis moves to the other one with a quarter turn.
  if (turns % 2 == 1) {
    if (subsampling == TJSAMP_422)
      subsampling = TJSAMP_440;
    else if (subsampling == TJSAMP_440)
      subsampling = TJSAMP_422;
  }
  // A subsampling unknown to this list, or 4:1:1, is encoded as 4:2:0; this holds for half turns
  // too.
  if (subsampling < 0 || subsampling >= TJ_NUMSAMP || subsampling == TJSAMP_411) subsampling = TJSAMP_420;

  Handle encoder(tjInitCompress());
  if (!encoder) return Fail(why, "the JPEG encoder cannot start");
  unsigned char* encoded = nullptr;
  unsigned long encoded_size = 0;
  if (tjCompress2(encoder.get(), turned.data(), tw, 0, th, format, &encoded, &encoded_size, subsampling, quality,
                  TJFLAG_ACCURATEDCT) != 0) {
    tjFree(encoded);
    return Fail(why, std::string("the turned JPEG cannot be encoded: ") + tjGetErrorStr2(encoder.get()));
  }
  TjBuffer owned(encoded);
  return TurnedJpeg{std::string(reinterpret_cast<const char*>(encoded), encoded_size), false};
}

}  // namespace quarvel
