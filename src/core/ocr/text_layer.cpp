#include "ocr/text_layer.hpp"

// qpdf 11: use std::shared_ptr throughout, without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <zlib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "document/jpeg_header.hpp"
#include "document/pdf_io.hpp"
#include "ocr/text_layer_font.hpp"
#include "store/record_text.hpp"

namespace quarvel::ocr {
namespace {

// The page resource name of the layer's font, and the key that marks the layer's content
// stream: together they are how a layer written before is found again.
constexpr const char* kFontResource = "/QuarvelText";
constexpr const char* kLayerMarker = "/QuarvelTextLayer";

// A page's own content is read to find where its image is drawn; ours is a few dozen
// bytes, so anything past this is not worth decoding (and may be a decompression bomb).
constexpr std::size_t kMaxContentBytes = 1 << 20;
constexpr std::size_t kMaxSaveDepth = 256;

// An affine map as PDF writes it, [a b c d e f]: (x, y) -> (a x + c y + e, b x + d y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  struct Point {
    double x, y;
  };
  Point Apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  Point Linear(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
  double det() const { return a * d - b * c; }
  bool usable() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f) && std::abs(det()) > 1e-12;
  }
  bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // First `inner`, then this.
  Matrix Then(const Matrix& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,     a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  Matrix Inverse() const {
    const double k = det();
    return {d / k, -b / k, -c / k, a / k, (c * f - d * e) / k, (b * e - a * f) / k};
  }
};

double Length(Matrix::Point p) { return std::hypot(p.x, p.y); }

// Numbers for the content stream: fixed point, trailing zeros dropped, "." whatever the
// locale.
std::string Num(double v, int decimals = 2) {
  if (!std::isfinite(v)) v = 0;
  char buf[400];
  std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals).ptr);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string Deflate(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cannot compress the text layer");
  }
  out.resize(size);
  return out;
}

// Collects a stream's decoded bytes up to a limit; past it, throws to stop the decoding
// (qpdf then reports the stream as unreadable).
class LimitedPipeline : public Pipeline {
 public:
  LimitedPipeline(std::string* out, std::size_t limit) : Pipeline("limited", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    if (out_->size() + len > limit_) throw std::length_error("too much content");
    out_->append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}

 private:
  std::string* out_;
  std::size_t limit_;
};

void Fail(std::string* why, std::string message) {
  if (why) *why = std::move(message);
}

bool IsLayerStream(QPDFObjectHandle h) { return h.isStream() && h.getDict().hasKey(kLayerMarker); }

// The page's content streams other than a text layer of ours, in drawing order.
std::vector<QPDFObjectHandle> OwnContents(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> out;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) {
    if (!IsLayerStream(contents)) out.push_back(contents);
  } else if (contents.isArray()) {
    for (auto& item : contents.aitems()) {
      if (item.isStream() && !IsLayerStream(item)) out.push_back(item);
    }
  }
  return out;
}

// Where the page's content draws the image: the transformation in effect at its Do, and
// the one left in effect at the end of the content (which a stream appended after it
// starts from).
struct Placement {
  bool found = false;
  Matrix image;  // the image's unit square to the page
  bool end_known = false;
  Matrix end;
};

bool ToNumber(const std::string& text, double* v) {
  std::string_view s = text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(*v);
}

Placement FindPlacement(QPDFObjectHandle page, const std::string& image_name) {
  Placement result;
  std::string data;
  try {
    for (auto& stream : OwnContents(page)) {
      LimitedPipeline pipe(&data, kMaxContentBytes);
      if (!stream.pipeStreamData(&pipe, nullptr, 0, qpdf_dl_generalized, true)) return result;
      data += '\n';  // the streams of an array are read as one, split between tokens
    }
  } catch (const std::exception&) {
    return result;
  }

  auto input = std::make_shared<BufferInputSource>("page content", data);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  struct Operand {
    bool number = false;
    double value = 0;
    std::string name;
  };
  std::vector<Operand> operands;
  Matrix ctm;
  std::vector<Matrix> saved;
  try {
    for (;;) {
      QPDFTokenizer::Token t = tokenizer.readToken(input, "page content", true);
      const auto type = t.getType();
      if (type == QPDFTokenizer::tt_eof) break;
      if (type == QPDFTokenizer::tt_bad) return result;
      if (type != QPDFTokenizer::tt_word) {
        Operand op;
        if (type == QPDFTokenizer::tt_integer || type == QPDFTokenizer::tt_real) {
          op.number = ToNumber(t.getValue(), &op.value);
        } else if (type == QPDFTokenizer::tt_name) {
          op.name = t.getValue();
        }
        if (operands.size() < 16) operands.push_back(std::move(op));
        continue;
      }
      const std::string& word = t.getValue();
      if (word == "q") {
        if (saved.size() >= kMaxSaveDepth) return result;
        saved.push_back(ctm);
      } else if (word == "Q") {
        if (!saved.empty()) {
          ctm = saved.back();
          saved.pop_back();
        }
      } else if (word == "cm") {
        if (operands.size() != 6 ||
            !std::all_of(operands.begin(), operands.end(), [](const Operand& o) { return o.number; })) {
          return result;
        }
        ctm = ctm.Then({operands[0].value, operands[1].value, operands[2].value, operands[3].value, operands[4].value,
                        operands[5].value});
      } else if (word == "Do") {
        if (!result.found && operands.size() == 1 && operands[0].name == image_name) {
          result.found = true;
          result.image = ctm;
        }
      } else if (word == "ID") {
        char white;  // the one white-space character after ID
        input->read(&white, 1);
        tokenizer.expectInlineImage(input);
        if (tokenizer.readToken(input, "page content", true).getType() != QPDFTokenizer::tt_inline_image) {
          return result;
        }
      }
      operands.clear();
    }
  } catch (const std::exception&) {
    return Placement{};
  }
  if (result.found && !result.image.usable()) result.found = false;
  result.end_known = ctm.usable();
  result.end = ctm;
  return result;
}

// A page with its one image.
struct Page {
  QPDFObjectHandle page;
  std::string image_name;
  double llx = 0, lly = 0, urx = 0, ury = 0;  // the MediaBox
  PdfPageImage info;
};

bool ReadPage(QPDFObjectHandle page, int number, bool with_bytes, Page& out, std::string* why) {
  const std::string which = "page " + std::to_string(number);
  QPDFPageObjectHelper helper(page);
  out.page = page;

  QPDFObjectHandle box = helper.getMediaBox();
  if (!box.isRectangle()) return Fail(why, which + " has no page size"), false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  out.llx = std::min(r.llx, r.urx);
  out.urx = std::max(r.llx, r.urx);
  out.lly = std::min(r.lly, r.ury);
  out.ury = std::max(r.lly, r.ury);
  out.info.page_width = out.urx - out.llx;
  out.info.page_height = out.ury - out.lly;
  if (!(out.info.page_width > 0 && out.info.page_height > 0 && std::isfinite(out.info.page_width) &&
        std::isfinite(out.info.page_height))) {
    return Fail(why, which + " has no page size"), false;
  }

  QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
  if (rotate.isInteger()) {
    const long long turn = ((rotate.getIntValue() % 360) + 360) % 360;
    if (turn % 90 != 0) return Fail(why, which + " is turned by " + std::to_string(turn) + " degrees"), false;
    out.info.rotate = static_cast<int>(turn);
  }

  QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
  QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
  QPDFObjectHandle image;
  int images = 0;
  if (xobjects.isDictionary()) {
    for (auto& [name, value] : xobjects.ditems()) {
      if (value.isStream() && value.getDict().getKey("/Subtype").isNameAndEquals("/Image")) {
        ++images;
        image = value;
        out.image_name = name;
      }
    }
  }
  if (images == 0) return Fail(why, which + " shows no image"), false;
  if (images > 1) return Fail(why, which + " shows " + std::to_string(images) + " images, not one"), false;

  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (!filter.isNameAndEquals("/DCTDecode")) return Fail(why, which + "'s image is not a JPEG"), false;

  std::shared_ptr<Buffer> raw = image.getRawStreamData();
  const auto bytes = std::as_bytes(std::span(raw->getBuffer(), raw->getSize()));
  std::string jpeg_why;
  const auto frame = ReadJpegFrame(bytes, &jpeg_why);
  if (!frame) return Fail(why, which + "'s image is not a JPEG that can be read: " + jpeg_why), false;
  QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
  if (!w.isInteger() || !h.isInteger() || w.getIntValue() != frame->width || h.getIntValue() != frame->height) {
    return Fail(why, which + "'s image does not say the size of its JPEG"), false;
  }
  out.info.width = frame->width;
  out.info.height = frame->height;
  if (with_bytes) out.info.jpeg.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  return true;
}

// Opens the PDF and reads each page's image; false with why when it is not one we can use.
bool ReadDocument(QPDF& pdf, std::string_view bytes, bool with_bytes, std::vector<Page>& pages, std::string* why) {
  if (bytes.size() < 8 || bytes.substr(0, 5) != "%PDF-") return Fail(why, "the file is not a PDF"), false;
  pdf.setSuppressWarnings(true);
  pdf.setAttemptRecovery(false);
  pdf.processMemoryFile("document PDF", bytes.data(), bytes.size());
  if (pdf.isEncrypted()) return Fail(why, "the PDF is encrypted"), false;
  std::vector<QPDFObjectHandle> all = pdf.getAllPages();
  if (all.empty()) return Fail(why, "the PDF has no pages"), false;
  // Without recovery, an object that cannot be read is taken as null, with a warning: a
  // page would seem to lack what is only damaged.
  auto damaged = [&] {
    if (!pdf.anyWarnings()) return false;
    std::vector<QPDFExc> warnings = pdf.getWarnings();
    Fail(why, "the PDF is damaged: " + std::string(warnings.front().what()));
    return true;
  };
  pages.resize(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!ReadPage(all[i], static_cast<int>(i + 1), with_bytes, pages[i], why)) {
      damaged();
      return false;
    }
  }
  return !damaged();
}

// ---- the layer's content -------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = records::Utf8SequenceLength(s, i);
    if (n == 0) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

// Which way a line runs in the image, in pixels: the reading direction and "up" (from the
// baseline towards the tops of the letters).
struct Direction {
  int rx, ry, ux, uy;
};
Direction DirectionOf(int angle) {
  switch (angle) {
    case 90: return {0, -1, -1, 0};
    case 180: return {-1, 0, 0, 1};
    case 270: return {0, 1, 1, 0};
    default: return {1, 0, 0, -1};
  }
}

TextBox Clamped(TextBox b, int w, int h) {
  b.left = std::clamp(b.left, 0, w);
  b.right = std::clamp(b.right, 0, w);
  b.top = std::clamp(b.top, 0, h);
  b.bottom = std::clamp(b.bottom, 0, h);
  return b;
}

// Builds the text of one page: each line starts a text matrix of its own (its direction,
// its first word's start on the baseline); each word then moves along the line to where
// its box starts and is stretched horizontally to exactly its box's length.
class LayerWriter {
 public:
  LayerWriter(const PageText& text, const Matrix& image, layer::CharacterCodes& codes)
      : text_(text), image_(image), codes_(codes), dir_(DirectionOf(text.angle)) {}

  // The content, empty when no word could be placed.
  std::string Build(const Placement& placement) {
    std::vector<bool> placed(text_.words.size(), false);
    for (const TextLine& line : text_.lines) {
      std::vector<int> words;
      for (int i = line.first_word; i < line.first_word + line.word_count; ++i) {
        if (placed[i]) continue;  // a word two lines name goes with the first
        words.push_back(i);
        placed[i] = true;
      }
      dir_ = DirectionOf(line.angle < 0 ? text_.angle : line.angle);
      Line(line.box, line.baseline, words);
    }
    dir_ = DirectionOf(text_.angle);
    // Words no line holds stand as lines of their own.
    for (std::size_t i = 0; i < text_.words.size(); ++i) {
      if (!placed[i]) Line(text_.words[i].box, -1, {static_cast<int>(i)});
    }
    if (body_.empty()) return "";
    std::string out = "q\n";
    // A stream appended to the page starts with whatever its content left in effect.
    if (placement.end_known && !placement.end.identity()) {
      const Matrix inv = placement.end.Inverse();
      out += Num(inv.a, 6) + " " + Num(inv.b, 6) + " " + Num(inv.c, 6) + " " + Num(inv.d, 6) + " " + Num(inv.e, 4) +
             " " + Num(inv.f, 4) + " cm\n";
    }
    out += "BT\n3 Tr 0 Tc 0 Ts\n" + body_ + "ET\nQ\n";
    return out;
  }

 private:
  // A point of the image, in pixels from its top left corner, on the page.
  Matrix::Point ToPage(double x, double y) const { return image_.Apply(x / text_.width, 1.0 - y / text_.height); }
  Matrix::Point PixelStep(double dx, double dy) const { return image_.Linear(dx / text_.width, -dy / text_.height); }

  void Line(TextBox box, int baseline, const std::vector<int>& word_indices) {
    const int w = text_.width, h = text_.height;
    const bool across_y = dir_.ry == 0;  // lines run along x: their height is along y
    if (box.empty()) {
      box = {};
      for (int i : word_indices) {
        const TextBox& b = text_.words[i].box;
        if (box.empty()) {
          box = b;
        } else {
          box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                 std::max(box.bottom, b.bottom)};
        }
      }
    }
    box = Clamped(box, w, h);
    if (box.empty()) return;
    const int lo = across_y ? box.top : box.left, hi = across_y ? box.bottom : box.right;
    const double height_px = hi - lo;
    if (baseline < lo || baseline > hi) {
      // The baseline below the letters' tops by the font's ascent.
      const bool up_negative = across_y ? dir_.uy < 0 : dir_.ux < 0;
      const double ascent = height_px * layer::kAscent / (layer::kAscent - layer::kDescent);
      baseline = static_cast<int>(std::lround(up_negative ? lo + ascent : hi - ascent));
    }

    const Matrix::Point reading = PixelStep(dir_.rx, dir_.ry), up = PixelStep(dir_.ux, dir_.uy);
    const double along = Length(reading), across = Length(up);
    const double size = height_px * across;
    if (!(along > 0 && size > 0.01)) return;
    const Matrix frame{reading.x / along, reading.y / along, up.x / across, up.y / across, 0, 0};
    const Matrix to_text = frame.Inverse();

    bool first = true;
    Matrix::Point origin{}, at{};  // the line's origin on the page; the position written so far, in text space
    for (std::size_t k = 0; k < word_indices.size(); ++k) {
      const Word& word = text_.words[word_indices[k]];
      const TextBox b = Clamped(word.box, w, h);
      if (b.empty()) continue;
      std::string hex;
      int chars = 0;
      for (char32_t c : DecodeUtf8(word.text)) {
        if (c < 0x20 || c == 0x7F) continue;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", codes_.Code(c));
        hex += buf;
        ++chars;
      }
      if (chars == 0) continue;
      double sx, sy, length_px;
      if (across_y) {
        sx = dir_.rx > 0 ? b.left : b.right;
        sy = baseline;
        length_px = b.width();
      } else {
        sx = baseline;
        sy = dir_.ry > 0 ? b.top : b.bottom;
        length_px = b.height();
      }
      const Matrix::Point start = ToPage(sx, sy);
      const double length_pt = length_px * along;
      const double natural = chars * size * layer::kGlyphAdvance / 1000.0;
      if (first) {
        origin = start;
        body_ += kFontResource + (" " + Num(size) + " Tf\n");
        body_ += Num(frame.a, 6) + " " + Num(frame.b, 6) + " " + Num(frame.c, 6) + " " + Num(frame.d, 6) + " " +
                 Num(start.x) + " " + Num(start.y) + " Tm\n";
        first = false;
      } else {
        // Td moves from where the last word started; what is written is rounded, so the
        // next step is taken from the rounded position and errors do not add up.
        const Matrix::Point t = to_text.Linear(start.x - origin.x, start.y - origin.y);
        const std::string dx = Num(t.x - at.x), dy = Num(t.y - at.y);
        double v = 0;
        std::from_chars(dx.data(), dx.data() + dx.size(), v);
        at.x += v;
        std::from_chars(dy.data(), dy.data() + dy.size(), v);
        at.y += v;
        body_ += dx + " " + dy + " Td ";
      }
      if (k + 1 < word_indices.size()) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", codes_.Code(U' '));
        hex += buf;
      }
      body_ += Num(100.0 * length_pt / natural) + " Tz <" + hex + "> Tj\n";
    }
  }

  const PageText& text_;
  Matrix image_;
  layer::CharacterCodes& codes_;
  Direction dir_;
  std::string body_;
};

// Checks a page's text against its image before anything is written.
bool CheckText(const PageText& t, const PdfPageImage& image, int number, std::string* why) {
  const std::string which = "page " + std::to_string(number);
  if (t.words.empty() && t.width == 0 && t.height == 0) return true;  // nothing recognised, no size given
  if (t.width != image.width || t.height != image.height) {
    return Fail(why, "the text of " + which + " is for a " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                         " image, the page shows " + std::to_string(image.width) + "x" + std::to_string(image.height)),
           false;
  }
  if (t.angle != 0 && t.angle != 90 && t.angle != 180 && t.angle != 270) {
    return Fail(why, "the text of " + which + " runs at " + std::to_string(t.angle) + " degrees"), false;
  }
  for (const TextLine& l : t.lines) {
    if (l.angle != -1 && l.angle != 0 && l.angle != 90 && l.angle != 180 && l.angle != 270)
      return Fail(why, "a line of " + which + " runs at " + std::to_string(l.angle) + " degrees"), false;
  }
  const int n = static_cast<int>(t.words.size());
  for (const TextLine& line : t.lines) {
    if (line.first_word < 0 || line.word_count < 0 || line.first_word > n || line.word_count > n - line.first_word) {
      return Fail(why, "a line of " + which + " names words it does not have"), false;
    }
  }
  return true;
}

QPDFObjectHandle FlateStream(QPDF& pdf, std::string_view data) {
  QPDFObjectHandle s = pdf.newStream();
  s.replaceStreamData(Deflate(data), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  return s;
}

// The shared font: a Type 0 font over the glyphless TrueType font.
QPDFObjectHandle MakeFont(QPDF& pdf, const layer::CharacterCodes& codes) {
  static const std::string font_file = layer::GlyphlessTrueType();
  static const std::string every_cid_to_glyph_1 = [] {
    std::string m;
    m.reserve(2 * 65536);
    for (int i = 0; i < 65536; ++i) m += std::string_view("\0\1", 2);
    return m;
  }();
  const std::string name = "/" + std::string(layer::kFontName);
  QPDFObjectHandle file = FlateStream(pdf, font_file);
  file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(font_file.size())));

  QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /Flags 5 /ItalicAngle 0 /StemV 80 /CapHeight 700 /FontBBox [0 " +
      std::to_string(layer::kDescent) + " " + std::to_string(layer::kGlyphAdvance) + " " +
      std::to_string(layer::kAscent) + "] /Ascent " + std::to_string(layer::kAscent) + " /Descent " +
      std::to_string(layer::kDescent) + " >>");
  descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(name));
  descriptor.replaceKey("/FontFile2", file);

  QPDFObjectHandle cid = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
      ">> /DW " +
      std::to_string(layer::kGlyphAdvance) + " >>");
  cid.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
  cid.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
  cid.replaceKey("/CIDToGIDMap", FlateStream(pdf, every_cid_to_glyph_1));

  QPDFObjectHandle font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
  font.replaceKey("/DescendantFonts",
                  QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{pdf.makeIndirectObject(cid)}));
  font.replaceKey("/ToUnicode", FlateStream(pdf, codes.ToUnicodeCMap()));
  return pdf.makeIndirectObject(font);
}

// Takes a layer written before off the page: its content stream, and its font from the
// page's resources. Nothing is touched on a page that has none.
void RemoveLayer(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isArray()) {
    std::vector<QPDFObjectHandle> kept;
    bool removed = false;
    for (auto& item : contents.aitems()) {
      if (IsLayerStream(item)) {
        removed = true;
      } else {
        kept.push_back(item);
      }
    }
    if (removed) page.replaceKey("/Contents", kept.size() == 1 ? kept[0] : QPDFObjectHandle::newArray(kept));
  }
  QPDFPageObjectHelper helper(page);
  QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
  if (!resources.isDictionary()) return;
  QPDFObjectHandle fonts = resources.getKey("/Font");
  if (!fonts.isDictionary() || !fonts.hasKey(kFontResource)) return;
  resources = helper.getAttribute("/Resources", true);
  fonts = resources.getKey("/Font");
  if (fonts.isIndirect()) {
    fonts = fonts.shallowCopy();
    resources.replaceKey("/Font", fonts);
  }
  fonts.removeKey(kFontResource);
  if (fonts.getKeys().empty()) resources.removeKey("/Font");
}

void AddLayer(QPDF& pdf, QPDFObjectHandle page, const std::string& content, QPDFObjectHandle font) {
  QPDFObjectHandle stream = FlateStream(pdf, content);
  stream.getDict().replaceKey(kLayerMarker, QPDFObjectHandle::newBool(true));
  QPDFPageObjectHelper helper(page);
  helper.addPageContents(stream, false);
  QPDFObjectHandle resources = helper.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Resources", resources);
  }
  QPDFObjectHandle fonts = resources.getKey("/Font");
  if (!fonts.isDictionary()) {
    fonts = QPDFObjectHandle::newDictionary();
  } else if (fonts.isIndirect()) {
    fonts = fonts.shallowCopy();
  }
  fonts.replaceKey(kFontResource, font);
  resources.replaceKey("/Font", fonts);
}

}  // namespace

int PdfPageImage::dpi() const {
  if (!(page_width > 0) || width <= 0) return 0;
  return static_cast<int>(std::lround(width * 72.0 / page_width));
}

std::optional<std::vector<PdfPageImage>> ReadPageImages(std::string_view bytes, std::string* why) {
  try {
    QPDF pdf;
    std::vector<Page> pages;
    if (!ReadDocument(pdf, bytes, true, pages, why)) return std::nullopt;
    std::vector<PdfPageImage> out;
    out.reserve(pages.size());
    for (Page& p : pages) out.push_back(std::move(p.info));
    return out;
  } catch (const std::exception& e) {
    Fail(why, std::string("the PDF cannot be read: ") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> WithTextLayer(std::string_view bytes, std::span<const PageText> texts, std::string* why) {
  try {
    QPDF pdf;
    std::vector<Page> pages;
    if (!ReadDocument(pdf, bytes, false, pages, why)) return std::nullopt;
    if (texts.size() != pages.size()) {
      auto count = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); };
      Fail(why, "the text is for " + count(texts.size()) + ", the PDF has " + count(pages.size()));
      return std::nullopt;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (!CheckText(texts[i], pages[i].info, static_cast<int>(i + 1), why)) return std::nullopt;
    }

    layer::CharacterCodes codes;
    std::vector<std::string> contents(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (texts[i].words.empty()) continue;
      const Page& p = pages[i];
      Placement placement = FindPlacement(p.page, p.image_name);
      if (!placement.found) {
        // The image filling the page.
        placement.image = {p.urx - p.llx, 0, 0, p.ury - p.lly, p.llx, p.lly};
      }
      contents[i] = LayerWriter(texts[i], placement.image, codes).Build(placement);
    }
    // A page content that could not be read has left warnings; it falls back to the
    // MediaBox and is written as it is, so they do not count against the document.
    pdf.getWarnings();

    QPDFObjectHandle font;
    if (!codes.empty()) font = MakeFont(pdf, codes);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      RemoveLayer(pages[i].page);
      if (!contents[i].empty()) AddLayer(pdf, pages[i].page, contents[i], font);
    }

    std::string out;
    out.reserve(bytes.size() + 8192 * pages.size());
    StringPipeline pipe(&out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipe);
    // Every stream as it is stored: the JPEGs and the page's own content keep their bytes,
    // and the layer's streams are compressed already.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    if (pdf.anyWarnings()) {
      std::vector<QPDFExc> warnings = pdf.getWarnings();
      Fail(why, "the PDF is damaged: " + std::string(warnings.front().what()));
      return std::nullopt;
    }
    return out;
  } catch (const std::exception& e) {
    Fail(why, std::string("the PDF cannot be read: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace quarvel::ocr
