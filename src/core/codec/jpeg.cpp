#include "codec/jpeg.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace quarvel {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: we jump back.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt or missing data, which the decoder papers over: a file that ends early
// gets its missing rest grey) and trace messages are not printed; the picture is shown as
// the decoder gives it.
void OnMessage(j_common_ptr, int) {}

// Destination that grows a std::string.
struct StringDest {
  jpeg_destination_mgr pub;
  std::string* out;
};

void DestInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<StringDest*>(cinfo->dest);
  d->out->resize(std::max<std::size_t>(d->out->size(), 64 * 1024));
  d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
  d->pub.free_in_buffer = d->out->size();
}

boolean DestGrow(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<StringDest*>(cinfo->dest);
  const std::size_t used = d->out->size();
  d->out->resize(used * 2);
  d->pub.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
  d->pub.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<StringDest*>(cinfo->dest);
  d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

// The longjmp targets below live in functions whose locals are all trivially
// destructible, so jumping out of libjpeg skips no destructor.
bool EncodeInto(ConstBitmapView v, int quality, std::string* out, char* message) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  StringDest dest;
  dest.out = out;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::memcpy(message, err.message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest.pub.init_destination = DestInit;
  dest.pub.empty_output_buffer = DestGrow;
  dest.pub.term_destination = DestTerm;
  cinfo.dest = &dest.pub;
  cinfo.image_width = static_cast<JDIMENSION>(v.width());
  cinfo.image_height = static_cast<JDIMENSION>(v.height());
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;  // B,G,R,A bytes; the fourth is skipped
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<Pixel*>(v.row(static_cast<int>(cinfo.next_scanline))));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Largest bitmap the decoder's working memory may take besides the output (progressive
// files keep all coefficients); larger files fail cleanly instead of exhausting memory.
constexpr long kMaxDecoderMemory = 1L << 30;

enum class DecodeStep { Ok, Failed, TooLarge };

struct DecodeState {
  Bitmap* bitmap;
  std::int64_t max_pixels;
  char message[JMSG_LENGTH_MAX];
};

DecodeStep DecodeInto(std::span<const std::byte> bytes, DecodeState* st) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::memcpy(st->message, err.message, JMSG_LENGTH_MAX);
    return DecodeStep::Failed;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  cinfo.dct_method = JDCT_ISLOW;
  // The largest n/8 scale that fits.
  cinfo.scale_denom = 8;
  for (unsigned n = 8; n >= 1; --n) {
    cinfo.scale_num = n;
    jpeg_calc_output_dimensions(&cinfo);
    if (std::int64_t{cinfo.output_width} * cinfo.output_height <= st->max_pixels || n == 1) break;
  }
  if (std::int64_t{cinfo.output_width} * cinfo.output_height > st->max_pixels ||
      std::int64_t{cinfo.output_width} * cinfo.output_height > Bitmap::kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeStep::TooLarge;
  }
  jpeg_start_decompress(&cinfo);
  // A bitmap of the very size is written over (every pixel is): its memory is used again.
  if (st->bitmap->width() != static_cast<int>(cinfo.output_width) ||
      st->bitmap->height() != static_cast<int>(cinfo.output_height))
    *st->bitmap = Bitmap(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  Bitmap& b = *st->bitmap;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = reinterpret_cast<JSAMPROW>(b.row(y));
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (cmyk) {
      // Four bytes C,M,Y,K in place, as Adobe writes them (inverted): R = C*K/255 etc.
      auto* p = reinterpret_cast<std::uint8_t*>(b.row(y));
      for (int x = 0; x < b.width(); ++x, p += 4) {
        const unsigned c = p[0], m = p[1], yv = p[2], k = p[3];
        b.row(y)[x] = MakePixel(255, (c * k + 127) / 255, (m * k + 127) / 255, (yv * k + 127) / 255);
      }
    }
  }
  // The memory source never suspends (at its end it feeds an end-of-image marker), so every
  // row comes out; should one not, the picture is incomplete in a way nothing papered over.
  if (cinfo.output_scanline < cinfo.output_height) {
    jpeg_destroy_decompress(&cinfo);
    std::strcpy(st->message, "JPEG decoder stopped early");
    return DecodeStep::Failed;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return DecodeStep::Ok;
}

}  // namespace

std::string EncodeJpeg(ConstBitmapView v, int quality) {
  if (v.empty()) throw std::invalid_argument("cannot encode an empty bitmap as JPEG");
  if (v.width() > kMaxJpegSide || v.height() > kMaxJpegSide) throw std::invalid_argument("bitmap too large for JPEG");
  if (quality < 1 || quality > 100) throw std::invalid_argument("JPEG quality must be 1 to 100");
  std::string out;
  char message[JMSG_LENGTH_MAX] = {};
  if (!EncodeInto(v, quality, &out, message)) throw std::runtime_error(std::string("JPEG encoding failed: ") + message);
  return out;
}

namespace detail {

JpegDecodeResult DecodeJpeg(std::span<const std::byte> bytes, std::int64_t max_pixels) {
  JpegDecodeResult r;
  DecodeState st{&r.bitmap, max_pixels, {}};
  switch (DecodeInto(bytes, &st)) {
    case DecodeStep::Ok: return r;
    case DecodeStep::Failed: r.error = st.message; break;
    case DecodeStep::TooLarge: r.error = "too large"; break;
  }
  r.bitmap = Bitmap();
  return r;
}

std::string DecodeJpegInto(std::span<const std::byte> bytes, std::int64_t max_pixels, Bitmap& bitmap) {
  DecodeState st{&bitmap, max_pixels, {}};
  switch (DecodeInto(bytes, &st)) {
    case DecodeStep::Ok: return {};
    case DecodeStep::Failed: return st.message;
    case DecodeStep::TooLarge: return "too large";
  }
  return "too large";
}

}  // namespace detail
}  // namespace quarvel
