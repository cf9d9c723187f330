#include "ocr/text_layer.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "../document/document_fixture.hpp"
#include "codec/jpeg.hpp"
#include "document/jpeg_header.hpp"
#include "document/pdf_writer.hpp"
#include "raster/bitmap.hpp"
#include "test_support.hpp"

namespace quarvel::ocr {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::TempDir;
using test::Tool;

// A page picture with a few dark bars, so that its JPEG is not trivially small.
std::string PageJpeg(int w, int h, int quality = 75) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool bar = (y / 24) % 3 == 0 && (x / 40) % 5 != 4;
      const int v = bar ? 40 : 235;
      b.at(x, y) = MakePixel(255, v, v, v);
    }
  }
  return EncodeJpeg(b, quality);
}

std::pair<int, int> JpegSize(const std::string& jpeg) {
  const auto frame = ReadJpegFrame(std::as_bytes(std::span(jpeg.data(), jpeg.size())));
  return frame ? std::pair(frame->width, frame->height) : std::pair(0, 0);
}

// ---- synthetic recognised text ----------------------------------------------------------

// Words laid out on an upright page (lines of words, left to right), then turned the way
// the image stores them: `angle` is the direction the text reads in the image, as in
// PageText. Each word's box spans its line's height; the baseline lies near 80 % of it,
// a little higher or lower from line to line, as a recogniser finds it.
struct Layout {
  int line_height = 0;   // pixels; 0: a 32nd of the page's height
  int gap_percent = 40;  // between words, of the line height
};
PageText MakeText(int w, int h, int angle, const std::vector<std::vector<std::string>>& lines, Layout layout = {}) {
  const bool sideways = angle == 90 || angle == 270;
  const int uw = sideways ? h : w, uh = sideways ? w : h;
  const int lh = layout.line_height > 0 ? layout.line_height : std::max(8, uh / 32);
  // An upright box to the image as stored.
  auto turn = [&](TextBox u) -> TextBox {
    switch (angle) {
      case 90: return {u.top, h - u.right, u.bottom, h - u.left};
      case 180: return {w - u.right, h - u.bottom, w - u.left, h - u.top};
      case 270: return {w - u.bottom, u.left, w - u.top, u.right};
      default: return u;
    }
  };
  auto turn_baseline = [&](int uy) {
    switch (angle) {
      case 90: return uy;
      case 180: return h - uy;
      case 270: return w - uy;
      default: return uy;
    }
  };
  PageText t;
  t.width = w;
  t.height = h;
  t.dpi = 72;
  t.angle = angle;
  int top = uh / 10;
  for (const auto& words : lines) {
    TextLine line;
    line.first_word = static_cast<int>(t.words.size());
    line.word_count = static_cast<int>(words.size());
    int x = uw / 12;
    TextBox line_box{x, top, x, top + lh};
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Boxes not in proportion to the letters, as real type is not.
      int chars = 0;
      for (unsigned char c : words[i]) chars += (c & 0xC0) != 0x80;
      const int width = std::max(3, chars * lh * (40 + 13 * static_cast<int>((i + t.words.size()) % 4)) / 100);
      TextBox u{x, top, x + width, top + lh};
      t.words.push_back({words[i], turn(u), 90});
      line_box.right = u.right;
      x += width + lh * layout.gap_percent / 100;
    }
    line.box = turn(line_box);
    constexpr int kBaselinePercent[] = {80, 76, 84, 78};
    line.baseline = turn_baseline(top + lh * kBaselinePercent[t.lines.size() % 4] / 100);
    t.lines.push_back(line);
    t.text += [&] {
      std::string s;
      for (const auto& word : words) s += (s.empty() ? "" : " ") + word;
      return s;
    }() + "\n";
    top += lh * 6 / 5;  // single-spaced
  }
  return t;
}

// Where a word's invisible text lies in the image, in pixels: along its line, over its box;
// across, on the line's baseline, reaching the font's ascent (0.8 of the line's height)
// towards the letters' tops and its descent (0.2) the other way.
struct Band {
  double left, top, right, bottom;
};
Band TextBand(const PageText& t, const TextLine& line, const Word& word) {
  const double b = line.baseline;
  switch (t.angle) {
    case 90:
      return {b - 0.8 * line.box.width(), double(word.box.top), b + 0.2 * line.box.width(), double(word.box.bottom)};
    case 180:
      return {double(word.box.left), b - 0.2 * line.box.height(), double(word.box.right), b + 0.8 * line.box.height()};
    case 270:
      return {b - 0.2 * line.box.width(), double(word.box.top), b + 0.8 * line.box.width(), double(word.box.bottom)};
    default:
      return {double(word.box.left), b - 0.8 * line.box.height(), double(word.box.right), b + 0.2 * line.box.height()};
  }
}

const std::vector<std::vector<std::string>> kLines = {
    {"Quarvel", "scans", "paper", "pages."},
    {"Café", "Straße", "naïve", "R&D"},
    {"Ελληνικά", "γράμματα", "x"},
    {"Кириллица", "текст", "𝔸𝔹"},
};

// ---- what the real tools say ------------------------------------------------------------

struct BoxedWord {
  std::string text;
  double x_min, y_min, x_max, y_max;
};

std::string Unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                          {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (auto [from, to] : entities) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += std::strlen(to)) {
      s.replace(at, std::strlen(from), to);
    }
  }
  return s;
}

double Attribute(const std::string& tag, const std::string& name) {
  const auto at = tag.find(name + "=\"");
  return at == std::string::npos ? NAN : std::atof(tag.c_str() + at + name.size() + 2);
}

// `pdftotext -bbox`: each page's words with their boxes (points, origin at the top left).
std::vector<std::vector<BoxedWord>> BoxedWords(const fs::path& pdf) {
  const auto r = Tool("pdftotext -bbox " + Quote(pdf) + " -");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<BoxedWord>> pages;
  for (std::size_t at = 0; (at = r.out.find('<', at)) != std::string::npos; ++at) {
    if (r.out.compare(at, 6, "<page ") == 0) pages.emplace_back();
    if (r.out.compare(at, 6, "<word ") != 0 || pages.empty()) continue;
    const auto tag_end = r.out.find('>', at), end = r.out.find("</word>", at);
    const std::string tag = r.out.substr(at, tag_end - at);
    pages.back().push_back({Unescape(r.out.substr(tag_end + 1, end - tag_end - 1)), Attribute(tag, "xMin"),
                            Attribute(tag, "yMin"), Attribute(tag, "xMax"), Attribute(tag, "yMax")});
  }
  return pages;
}

// `pdftotext` (plain or -layout): each page's non-empty lines; -layout's runs of spaces
// become one.
std::vector<std::vector<std::string>> TextLines(const fs::path& pdf, bool layout) {
  const auto r = Tool(std::string("pdftotext ") + (layout ? "-layout " : "") + Quote(pdf) + " -");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  auto end_line = [&] {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!layout) joined = line;
    if (!joined.empty()) pages.back().push_back(joined);
    line.clear();
  };
  for (char c : r.out) {
    if (c == '\n') {
      end_line();
    } else if (c == '\f') {
      end_line();
      pages.emplace_back();
    } else {
      line += c;
    }
  }
  end_line();
  if (pages.back().empty()) pages.pop_back();  // after the last page's form feed
  return pages;
}

void ExpectCheckPasses(const fs::path& pdf) {
  const auto r = Tool("qpdf --check " + Quote(pdf));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}

// `pdfimages -all`: the images' files, in order.
std::vector<std::string> ExtractedImages(const fs::path& pdf, const fs::path& dir) {
  fs::create_directories(dir);
  const auto r = Tool("pdfimages -all " + Quote(pdf) + " " + Quote(dir / "im"));
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> names = test::FileNames(dir), out;
  for (const auto& n : names) out.push_back(test::ReadFile(dir / n));
  return out;
}

// A one-page PDF written by hand, for what our own writer never makes.
struct Handmade {
  std::string media_box = "0 0 400 500";
  std::string content = "q 400 0 0 500 0 0 cm /Im0 Do Q";
  bool content_flate = false;  // compress the content (an undecodable one when `content` is no zlib data)
  std::string image_keys;      // the image dictionary; filled in for `jpeg` when empty
  std::string image_data;      // the image's bytes
  std::string resources = "/XObject << /Im0 5 0 R >>";
  std::string page_keys, pages_keys;
  int image_length_change = 0;  // to its /Length, so that it no longer fits the data
  int image_offset_change = 0;  // to its place in the cross-reference table
};

std::string Deflated(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

std::string Build(const Handmade& m) {
  const std::string content = m.content_flate ? Deflated(m.content) : m.content;
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 " + m.pages_keys + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + m.media_box + "] /Resources << " + m.resources +
          " >> /Contents 4 0 R " + m.page_keys + " >>",
      "<< /Length " + std::to_string(content.size()) + (m.content_flate ? " /Filter /FlateDecode" : "") +
          " >>\nstream\n" + content + "\nendstream",
      "<< " + m.image_keys + " /Length " + std::to_string(m.image_data.size() + m.image_length_change) +
          " >>\nstream\n" + m.image_data + "\nendstream",
  };
  std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  offsets.back() += m.image_offset_change;
  for (std::size_t at : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The page showing a w x h JPEG.
Handmade WithJpeg(const std::string& jpeg, int w, int h) {
  Handmade m;
  m.image_keys = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
  m.image_data = jpeg;
  return m;
}

// A point of a w x h image (pixels from its top left) through the image's placement
// [a b c d e f], then as pdftotext measures it (from the top of a page `top` high).
struct Placed {
  double x, y;
};
Placed Place(const double (&m)[6], double px, double py, int w, int h, double top) {
  const double u = px / w, v = 1.0 - py / h;
  return {m[0] * u + m[2] * v + m[4], top - (m[1] * u + m[3] * v + m[5])};
}

// Each page's content streams, their bytes as stored (qpdf --show-pages, --raw-stream-data).
std::vector<std::vector<std::string>> ContentStreams(const fs::path& pdf) {
  const auto listed = Tool("qpdf --show-pages " + Quote(pdf));
  EXPECT_EQ(listed.status, 0) << listed.out;
  std::vector<std::vector<std::string>> pages;
  std::istringstream rows(listed.out);
  bool in_content = false;
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind("page ", 0) == 0) {
      pages.emplace_back();
      in_content = false;
    } else if (row == "  content:") {
      in_content = true;
    } else if (in_content && !pages.empty() && row.rfind("    ", 0) == 0) {
      const int object = std::atoi(row.c_str() + 4);
      const auto raw = Tool("qpdf --show-object=" + std::to_string(object) + " --raw-stream-data " + Quote(pdf));
      EXPECT_EQ(raw.status, 0) << raw.out;
      pages.back().push_back(raw.out);
    }
  }
  return pages;
}

std::string Layered(const std::string& pdf, const std::vector<PageText>& texts) {
  std::string why;
  auto out = WithTextLayer(pdf, texts, &why);
  EXPECT_TRUE(out) << why;
  return out.value_or("");
}

// ---- the layer over the page ------------------------------------------------------------

struct Canvas {
  const char* what;
  int width, height;
  PageFit fit;
  bool landscape;
};
constexpr Canvas kCanvases[] = {
    {"paper at 72 DPI", 595, 842, PageFit::kPaper, false},
    {"paper at 96 DPI", 793, 1122, PageFit::kPaper, false},
    {"paper at 300 DPI", 2480, 3508, PageFit::kPaper, false},
    {"photo fitted to A4", 1600, 1200, PageFit::kPhoto, true},
};
constexpr int kAngles[] = {0, 90, 180, 270};

// Each canvas as a document of four pages, one for each way the text can run. Every word
// must come out of pdftotext within a point of its box mapped to the page (the image fills
// the page: x * page width / image width, y likewise, pdftotext measuring from the top).
TEST(TextLayer, WordsLieOverTheirBoxesOnEveryCanvasAndTurn) {
  TempDir dir;
  for (const Canvas& canvas : kCanvases) {
    SCOPED_TRACE(canvas.what);
    const std::string jpeg = PageJpeg(canvas.width, canvas.height);
    PdfDocument doc("Layered", canvas.landscape, canvas.fit);
    std::vector<PageText> texts;
    for (int angle : kAngles) {
      ASSERT_FALSE(doc.AddPage(jpeg));
      texts.push_back(MakeText(canvas.width, canvas.height, angle, kLines));
    }
    const std::string plain = doc.Finish();
    const std::string layered = Layered(plain, texts);
    const fs::path pdf = dir / (std::string(canvas.what) + ".pdf"), plain_pdf = dir / "plain.pdf";
    test::WriteFile(pdf, layered);
    test::WriteFile(plain_pdf, plain);
    ExpectCheckPasses(pdf);

    const PdfPageSize page = PageSizeFor(canvas.width, canvas.height, canvas.fit, canvas.landscape);
    const double sx = page.width / canvas.width, sy = page.height / canvas.height;
    const auto boxed = BoxedWords(pdf);
    ASSERT_EQ(boxed.size(), texts.size());
    for (std::size_t p = 0; p < texts.size(); ++p) {
      SCOPED_TRACE("text at " + std::to_string(kAngles[p]) + " degrees");
      const PageText& t = texts[p];
      EXPECT_EQ(boxed[p].size(), t.words.size());
      for (const TextLine& line : t.lines) {
        for (int i = line.first_word; i < line.first_word + line.word_count; ++i) {
          const Word& word = t.words[i];
          auto found =
              std::find_if(boxed[p].begin(), boxed[p].end(), [&](const BoxedWord& b) { return b.text == word.text; });
          ASSERT_NE(found, boxed[p].end()) << word.text;
          const Band band = TextBand(t, line, word);
          EXPECT_NEAR(found->x_min, band.left * sx, 1.0) << word.text;
          EXPECT_NEAR(found->x_max, band.right * sx, 1.0) << word.text;
          EXPECT_NEAR(found->y_min, band.top * sy, 1.0) << word.text;
          EXPECT_NEAR(found->y_max, band.bottom * sy, 1.0) << word.text;
        }
      }
    }

    // The words in reading order, a space between them, whichever way the page lies.
    std::vector<std::string> expected;
    for (const auto& line : kLines) {
      std::string s;
      for (const auto& word : line) s += (s.empty() ? "" : " ") + word;
      expected.push_back(s);
    }
    for (bool layout : {false, true}) {
      const auto pages = TextLines(pdf, layout);
      ASSERT_EQ(pages.size(), texts.size()) << "layout " << layout;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(pages[p], expected) << "layout " << layout << ", text at " << kAngles[p] << " degrees";
      }
    }

    // The images are the very JPEG, and the invisible text draws nothing (rendered once:
    // the font is the same on every canvas).
    const auto images = ExtractedImages(pdf, dir / canvas.what);
    ASSERT_EQ(images.size(), texts.size());
    for (const auto& image : images) EXPECT_TRUE(image == jpeg);
    if (&canvas != &kCanvases[0]) continue;
    const auto render_layered = Tool("pdftoppm -r 9 -gray " + Quote(pdf) + " " + Quote(dir / "layered"));
    EXPECT_EQ(render_layered.status, 0);
    EXPECT_EQ(render_layered.out, "");  // no complaint about the font
    ASSERT_EQ(Tool("pdftoppm -r 9 -gray " + Quote(plain_pdf) + " " + Quote(dir / "plain")).status, 0);
    for (int p = 1; p <= 4; ++p) {
      const std::string n = "-" + std::to_string(p) + ".pgm";
      EXPECT_TRUE(test::ReadFile(dir / ("layered" + n)) == test::ReadFile(dir / ("plain" + n))) << "page " << p;
    }
  }
}

// Where the image lies on the page comes from the transformation its content draws it
// with; when that cannot be read, the image is taken to fill the MediaBox.
TEST(TextLayer, WordsFollowTheImagesPlacement) {
  TempDir dir;
  constexpr int w = 300, h = 400;
  const std::string jpeg = PageJpeg(w, h);
  const std::string spaces(2 << 20, ' ');   // more content than is worth decoding
  enum Stored { kPlain, kFlate, kBroken };  // kBroken: FlateDecode over bytes that are no zlib data
  struct Case {
    const char* what;
    std::string content;
    Stored stored;
    double placement[6];
  } cases[] = {
      {"drawn with margins", "q 300 0 0 400 50 60 cm /Im0 Do Q", kPlain, {300, 0, 0, 400, 50, 60}},
      {"nested transformations",
       "q 1 0 0 1 50 60 cm q .5 0 0 .5 0 0 cm 600 0 0 800 0 0 cm /Im0 Do Q Q",
       kFlate,
       {300, 0, 0, 400, 50, 60}},
      // The layer is appended after the page's content, so it must undo what that leaves.
      {"a transformation left in effect",
       "2 0 0 2 0 0 cm 150 0 0 200 25 30 cm /Im0 Do",
       kPlain,
       {300, 0, 0, 400, 50, 60}},
      {"turned a quarter by its transformation",
       "q 0 300 -400 0 450 50 cm /Im0 Do Q",
       kPlain,
       {0, 300, -400, 0, 450, 50}},
      {"after text, a string and an inline image",
       "BT /F1 9 Tf (1 0 0 1 0 0 cm /Im0 Do) Tj ET q 2 0 0 2 0 0 cm BI /W 7 /H 1 /CS /G /BPC 8 ID Q Q Q Q EI "
       "150 0 0 200 25 30 cm /Im0 Do Q",
       kPlain,
       {300, 0, 0, 400, 50, 60}},
      {"content that cannot be decoded", "q 300 0 0 400 50 60 cm /Im0 Do Q", kBroken, {400, 0, 0, 500, 0, 0}},
      {"content too large to read", spaces + "q 300 0 0 400 50 60 cm /Im0 Do Q", kFlate, {400, 0, 0, 500, 0, 0}},
      {"content that never draws the image", "q 300 0 0 400 50 60 cm Q", kPlain, {400, 0, 0, 500, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handmade m = WithJpeg(jpeg, w, h);
    m.content = c.content;
    m.content_flate = c.stored != kPlain;
    std::string source = Build(m);
    if (c.stored == kBroken) source.replace(source.find(Deflated(c.content)), 2, "\x00\x00", 2);  // the zlib header
    const PageText text = MakeText(w, h, 0, kLines);
    const fs::path pdf = dir / "placed.pdf";
    test::WriteFile(pdf, Layered(source, {text}));
    if (c.stored != kBroken) ExpectCheckPasses(pdf);  // an undecodable content stays as it was
    const auto boxed = BoxedWords(pdf);
    ASSERT_EQ(boxed.size(), 1u);
    ASSERT_EQ(boxed[0].size(), text.words.size());
    for (const TextLine& line : text.lines) {
      for (int i = line.first_word; i < line.first_word + line.word_count; ++i) {
        const Word& word = text.words[i];
        auto found =
            std::find_if(boxed[0].begin(), boxed[0].end(), [&](const BoxedWord& b) { return b.text == word.text; });
        ASSERT_NE(found, boxed[0].end()) << word.text;
        const Band band = TextBand(text, line, word);
        const Placed a = Place(c.placement, band.left, band.top, w, h, 500);
        const Placed b = Place(c.placement, band.right, band.bottom, w, h, 500);
        EXPECT_NEAR(found->x_min, std::min(a.x, b.x), 1.0) << word.text;
        EXPECT_NEAR(found->x_max, std::max(a.x, b.x), 1.0) << word.text;
        EXPECT_NEAR(found->y_min, std::min(a.y, b.y), 1.0) << word.text;
        EXPECT_NEAR(found->y_max, std::max(a.y, b.y), 1.0) << word.text;
      }
    }
  }
}

// Each page's JPEG as embedded, its size and where it lies; the same before and after a layer.
TEST(TextLayer, ReadPageImagesGivesEachPagesJpeg) {
  const std::string small = PageJpeg(595, 842), medium = PageJpeg(793, 1122), large = PageJpeg(2480, 3508, 40);
  const std::string grey = test::GreyJpeg(595, 842);
  PdfDocument doc("Pages", false, PageFit::kPaper);
  for (const auto* jpeg : {&small, &medium, &large, &grey}) ASSERT_FALSE(doc.AddPage(*jpeg));
  const std::string plain = doc.Finish();
  struct Expected {
    const std::string* jpeg;
    int width, height, dpi;
  } expected[] = {{&small, 595, 842, 72}, {&medium, 793, 1122, 96}, {&large, 2480, 3508, 300}, {&grey, 595, 842, 72}};
  std::vector<PageText> texts;
  for (const auto& e : expected) texts.push_back(MakeText(e.width, e.height, 0, kLines));
  for (const std::string& pdf : {plain, Layered(plain, texts)}) {
    std::string why;
    const auto pages = ReadPageImages(pdf, &why);
    ASSERT_TRUE(pages) << why;
    ASSERT_EQ(pages->size(), std::size(expected));
    for (std::size_t i = 0; i < pages->size(); ++i) {
      const PdfPageImage& p = (*pages)[i];
      const Expected& e = expected[i];
      const PdfPageSize size = PageSizeFor(e.width, e.height, PageFit::kPaper, false);
      EXPECT_TRUE(p.jpeg == *e.jpeg) << "page " << i + 1;
      EXPECT_EQ(p.width, e.width);
      EXPECT_EQ(p.height, e.height);
      EXPECT_DOUBLE_EQ(p.page_width, size.width);
      EXPECT_DOUBLE_EQ(p.page_height, size.height);
      EXPECT_EQ(p.rotate, 0);
      EXPECT_EQ(p.dpi(), e.dpi);
    }
  }

  // /Rotate, on the page or inherited from the page tree.
  const std::string photo = PageJpeg(40, 30);
  struct Turn {
    const char* page_keys;
    const char* pages_keys;
    int rotate;
  } turns[] = {{"/Rotate 90", "", 90}, {"/Rotate -90", "", 270}, {"/Rotate 540", "", 180}, {"", "/Rotate 270", 270}};
  for (const Turn& t : turns) {
    Handmade m = WithJpeg(photo, 40, 30);
    m.page_keys = t.page_keys;
    m.pages_keys = t.pages_keys;
    std::string why;
    const auto pages = ReadPageImages(Build(m), &why);
    ASSERT_TRUE(pages) << why;
    EXPECT_EQ((*pages)[0].rotate, t.rotate) << t.page_keys << t.pages_keys;
    EXPECT_DOUBLE_EQ((*pages)[0].page_width, 400);
    EXPECT_EQ((*pages)[0].dpi(), 7);  // 40 pixels over 400 points
  }
}

// The layer replaces the one written before, on every page; a page without words loses it,
// and a document without any words is the document as it was.
TEST(TextLayer, WritingAgainReplacesTheLayer) {
  TempDir dir;
  const std::string jpeg = PageJpeg(595, 842);
  PdfDocument doc("Twice", false, PageFit::kPaper);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(doc.AddPage(jpeg));
  const std::string plain = doc.Finish();
  const std::vector<std::vector<std::string>> other = {{"Second", "writing"}, {"only", "this"}};
  const PageText a = MakeText(595, 842, 0, kLines), b = MakeText(595, 842, 0, other);
  PageText none = a;  // a page recognised with nothing found
  none.words.clear();
  none.lines.clear();
  none.text.clear();

  const std::string once = Layered(plain, {a, a, a});
  const std::string twice = Layered(once, {a, a, a});
  const std::string changed = Layered(twice, {b, none, a});
  const std::string removed = Layered(changed, {none, PageText{}, none});
  for (const auto* pdf : {&once, &twice, &changed, &removed}) {
    test::WriteFile(dir / "doc.pdf", *pdf);
    ExpectCheckPasses(dir / "doc.pdf");
  }
  EXPECT_EQ(twice.size(), once.size());  // nothing added a second time, nothing left over
  EXPECT_EQ(removed.size(), plain.size());

  // Each page's own content keeps its bytes; a layer is one stream after it.
  test::WriteFile(dir / "doc.pdf", plain);
  const auto plain_streams = ContentStreams(dir / "doc.pdf");
  test::WriteFile(dir / "doc.pdf", changed);
  const auto changed_streams = ContentStreams(dir / "doc.pdf");
  ASSERT_EQ(plain_streams.size(), 3u);
  ASSERT_EQ(changed_streams.size(), 3u);
  for (std::size_t p = 0; p < 3; ++p) {
    ASSERT_EQ(plain_streams[p].size(), 1u);
    ASSERT_EQ(changed_streams[p].size(), p == 1 ? 1u : 2u) << "page " << p + 1;
    EXPECT_TRUE(changed_streams[p][0] == plain_streams[p][0]) << "page " << p + 1;
  }

  // One font for all pages, embedded, with its Unicode map.
  test::WriteFile(dir / "doc.pdf", twice);
  const auto fonts = Tool("pdffonts " + Quote(dir / "doc.pdf"));
  ASSERT_EQ(fonts.status, 0) << fonts.out;
  std::istringstream rows(fonts.out);
  std::vector<std::string> font_rows;
  for (std::string row; std::getline(rows, row);) {
    if (!row.empty()) font_rows.push_back(row);
  }
  ASSERT_EQ(font_rows.size(), 3u) << fonts.out;  // the header, its rule and one font
  std::istringstream font(font_rows[2]);
  std::string name, cid, truetype, encoding, embedded, subset, unicode;
  font >> name >> cid >> truetype >> encoding >> embedded >> subset >> unicode;
  EXPECT_EQ(cid + " " + truetype + " " + encoding, "CID TrueType Identity-H");
  EXPECT_EQ(embedded, "yes");
  EXPECT_EQ(unicode, "yes");

  auto lines = [&](const std::string& pdf) {
    test::WriteFile(dir / "doc.pdf", pdf);
    return TextLines(dir / "doc.pdf", false);
  };
  std::vector<std::string> lines_a, lines_b;
  for (const auto& l : kLines)
    lines_a.push_back(l[0] + " " + l[1] + (l.size() > 2 ? " " + l[2] : "") + (l.size() > 3 ? " " + l[3] : ""));
  for (const auto& l : other) lines_b.push_back(l[0] + " " + l[1]);
  using Pages = std::vector<std::vector<std::string>>;
  EXPECT_EQ(lines(twice), (Pages{lines_a, lines_a, lines_a}));
  // pdftotext gives an empty page as nothing between its form feeds.
  const auto changed_lines = lines(changed);
  ASSERT_EQ(changed_lines.size(), 3u);
  EXPECT_EQ(changed_lines[0], lines_b);
  EXPECT_TRUE(changed_lines[1].empty());
  EXPECT_EQ(changed_lines[2], lines_a);
  const auto removed_lines = lines(removed);
  EXPECT_TRUE(std::all_of(removed_lines.begin(), removed_lines.end(), [](const auto& p) { return p.empty(); }));

  // The images and the information stay as they were throughout.
  test::WriteFile(dir / "doc.pdf", removed);
  const auto images = ExtractedImages(dir / "doc.pdf", dir / "images");
  ASSERT_EQ(images.size(), 3u);
  for (const auto& image : images) EXPECT_TRUE(image == jpeg);
  const auto info = Tool("pdfinfo " + Quote(dir / "doc.pdf"));
  EXPECT_EQ(test::InfoField(info.out, "Title"), "Twice");
  EXPECT_EQ(test::InfoField(info.out, "Creator"), "Quarvel");
}

// A 10-page document of 300 DPI pages full of text grows by less than 3 %.
TEST(TextLayer, TheLayerAddsLittle) {
  // A JPEG of the size a saved text page has (some hundreds of KB): lines of dark marks.
  Bitmap page(2480, 3508);
  std::mt19937 random(7);
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) page.at(x, y) = MakePixel(255, 240, 240, 240);
  }
  for (int top = 350; top + 40 < 3200; top += 80) {
    for (int x = 200; x < 2280; x += 20 + static_cast<int>(random() % 20)) {
      const int letter_w = 6 + static_cast<int>(random() % 12), letter_h = 18 + static_cast<int>(random() % 12);
      for (int y = top + 30 - letter_h; y < top + 30; ++y) {
        for (int dx = 0; dx < letter_w; ++dx) page.at(x + dx, y) = MakePixel(255, 30, 30, 30);
      }
    }
  }
  const std::string jpeg = EncodeJpeg(page, 50);
  // A full page of words of every length.
  const std::u32string letters = U"abcdefghijklmnopqrstuvwxyzäöüéß0123456789,.";
  std::vector<std::vector<std::string>> lines;
  for (int l = 0; l < 45; ++l) {
    std::vector<std::string> words;
    for (int i = 0; i < 10; ++i) {
      std::string word;
      for (int n = 1 + static_cast<int>(random() % 10); n > 0; --n) {
        const char32_t c = letters[random() % letters.size()];
        if (c < 0x80) {
          word += static_cast<char>(c);
        } else {
          word += static_cast<char>(0xC0 | (c >> 6));
          word += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      words.push_back(word);
    }
    lines.push_back(words);
  }
  PdfDocument doc("Size", false, PageFit::kPaper);
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(doc.AddPage(jpeg));
  const std::string plain = doc.Finish();
  std::vector<PageText> texts;
  for (int i = 0; i < 10; ++i) {
    std::shuffle(lines.begin(), lines.end(), random);
    texts.push_back(MakeText(2480, 3508, 0, lines, {.line_height = 50}));  // 12 points
  }
  const std::string layered = Layered(plain, texts);
  EXPECT_LT(static_cast<double>(layered.size()), 1.03 * plain.size())
      << plain.size() << " -> " << layered.size() << " bytes, JPEG " << jpeg.size();
}

// Bytes that are no usable PDF are refused, with why, by both; so is text that does not fit
// the document.
TEST(TextLayer, RefusesWhatItCannotUse) {
  const std::string jpeg = PageJpeg(40, 30);
  const Handmade good = WithJpeg(jpeg, 40, 30);
  const std::string good_pdf = Build(good);
  std::string why;
  ASSERT_TRUE(ReadPageImages(good_pdf, &why)) << why;
  ASSERT_TRUE(WithTextLayer(good_pdf, std::vector<PageText>{MakeText(40, 30, 0, kLines)}, &why)) << why;

  auto with = [&](auto change) {
    Handmade m = good;
    change(m);
    return Build(m);
  };
  std::string damaged = good_pdf;
  damaged.replace(damaged.rfind("startxref\n") + 10, 3, "999");
  TempDir dir;
  test::WriteFile(dir / "good.pdf", good_pdf);
  ASSERT_EQ(Tool("qpdf --encrypt '' owner 256 -- " + Quote(dir / "good.pdf") + " " + Quote(dir / "locked.pdf")).status,
            0);

  struct Case {
    const char* what;
    std::string pdf;
    const char* why;
  } cases[] = {
      {"empty", "", "not a PDF"},
      {"no PDF", "Just some text, not a document.", "not a PDF"},
      {"cut in half", good_pdf.substr(0, good_pdf.size() / 2), "cannot be read"},
      {"a broken cross-reference", damaged, "cannot be read"},
      {"encrypted", test::ReadFile(dir / "locked.pdf"), "encrypted"},
      {"an image shorter than its length", with([](Handmade& m) { m.image_length_change = 100; }), "damaged"},
      {"an image longer than its length", with([](Handmade& m) { m.image_length_change = -100; }), "damaged"},
      {"an object off its place", with([](Handmade& m) { m.image_offset_change = 3; }), "damaged"},
      {"no image", with([](Handmade& m) { m.resources = ""; }), "no image"},
      {"two images", with([](Handmade& m) { m.resources = "/XObject << /Im0 5 0 R /Im1 5 0 R >>"; }), "2 images"},
      {"a Flate image", with([](Handmade& m) {
         m.image_keys =
             "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Filter /FlateDecode";
         m.image_data = Deflated("\x10\x20");
       }),
       "not a JPEG"},
      {"a JPEG under another filter", with([&](Handmade& m) {
         m.image_keys.replace(m.image_keys.find("/DCTDecode"), 10, "[/FlateDecode /DCTDecode]");
         m.image_data = Deflated(jpeg);
       }),
       "not a JPEG"},
      {"DCT bytes that are no JPEG", with([](Handmade& m) { m.image_data = "not a JPEG at all"; }), "not a JPEG"},
      {"a size other than the JPEG's",
       with([](Handmade& m) { m.image_keys.replace(m.image_keys.find("/Width 40"), 9, "/Width 41"); }), "size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    why.clear();
    EXPECT_FALSE(ReadPageImages(c.pdf, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(WithTextLayer(c.pdf, std::vector<PageText>{MakeText(40, 30, 0, kLines)}, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }

  // Text that does not fit the document.
  const PageText fits = MakeText(40, 30, 0, kLines);
  auto changed = [&](auto change) {
    PageText t = fits;
    change(t);
    return t;
  };
  struct TextCase {
    const char* what;
    std::vector<PageText> texts;
    const char* why;
  } text_cases[] = {
      {"no page", {}, "for 0 pages"},
      {"two pages for one", {fits, fits}, "for 2 pages"},
      {"another image's width", {changed([](PageText& t) { t.width = 41; })}, "41x30"},
      {"another image's height", {changed([](PageText& t) { t.height = 29; })}, "40x29"},
      {"a slanted angle", {changed([](PageText& t) { t.angle = 45; })}, "45 degrees"},
      {"a slanted line", {changed([](PageText& t) { t.lines[0].angle = 30; })}, "a line of page 1 runs at 30 degrees"},
      {"a line past the words", {changed([](PageText& t) { t.lines.back().word_count += 1; })}, "names words"},
      {"a line before the words", {changed([](PageText& t) { t.lines[0].first_word = -1; })}, "names words"},
  };
  for (const TextCase& c : text_cases) {
    SCOPED_TRACE(c.what);
    why.clear();
    EXPECT_FALSE(WithTextLayer(good_pdf, c.texts, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// Words whose boxes almost touch still come out as words: each but a line's last ends
// with a space.
TEST(TextLayer, WordsCloseTogetherStayApart) {
  TempDir dir;
  PdfDocument doc("Close", false, PageFit::kPaper);
  ASSERT_FALSE(doc.AddPage(PageJpeg(595, 842)));
  test::WriteFile(dir / "close.pdf", Layered(doc.Finish(), {MakeText(595, 842, 0, kLines, {.gap_percent = 6})}));
  const auto pages = TextLines(dir / "close.pdf", false);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"Quarvel scans paper pages.", "Café Straße naïve R&D",
                                                "Ελληνικά γράμματα x", "Кириллица текст 𝔸𝔹"}));
}

// A line that reads another way than the rest of its page (a caption up a picture's side)
// lies over its own words, in its own direction.
TEST(TextLayer, ALineOfItsOwnDirectionLiesOverItsWords) {
  TempDir dir;
  PdfDocument doc("Caption", false, PageFit::kPaper);
  ASSERT_FALSE(doc.AddPage(PageJpeg(793, 1122)));
  PageText page = MakeText(793, 1122, 0, {kLines[0]});
  const PageText side = MakeText(793, 1122, 270, {{"Sideways", "caption"}});
  TextLine line = side.lines[0];
  line.first_word += static_cast<int>(page.words.size());
  line.angle = 270;
  page.words.insert(page.words.end(), side.words.begin(), side.words.end());
  page.lines.push_back(line);
  test::WriteFile(dir / "caption.pdf", Layered(doc.Finish(), {page}));
  const auto boxed = BoxedWords(dir / "caption.pdf");
  ASSERT_EQ(boxed.size(), 1u);
  const double scale = 72.0 / 96;
  for (const Word& word : side.words) {
    auto found =
        std::find_if(boxed[0].begin(), boxed[0].end(), [&](const BoxedWord& b) { return b.text == word.text; });
    ASSERT_NE(found, boxed[0].end()) << word.text;
    const Band band = TextBand(side, side.lines[0], word);
    EXPECT_NEAR(found->x_min, band.left * scale, 1.0) << word.text;
    EXPECT_NEAR(found->x_max, band.right * scale, 1.0) << word.text;
    EXPECT_NEAR(found->y_min, band.top * scale, 1.0) << word.text;
    EXPECT_NEAR(found->y_max, band.bottom * scale, 1.0) << word.text;
  }
  // The page's own lines are where they were.
  const auto alone = BoxedWords([&] {
    PdfDocument upright("Upright", false, PageFit::kPaper);
    EXPECT_FALSE(upright.AddPage(PageJpeg(793, 1122)));
    test::WriteFile(dir / "upright.pdf", Layered(upright.Finish(), {MakeText(793, 1122, 0, {kLines[0]})}));
    return dir / "upright.pdf";
  }());
  ASSERT_EQ(alone.size(), 1u);
  for (const BoxedWord& w : alone[0]) {
    auto found = std::find_if(boxed[0].begin(), boxed[0].end(), [&](const BoxedWord& b) { return b.text == w.text; });
    ASSERT_NE(found, boxed[0].end()) << w.text;
    EXPECT_NEAR(found->x_min, w.x_min, 0.01) << w.text;
    EXPECT_NEAR(found->y_max, w.y_max, 0.01) << w.text;
  }
}

// Words that no line holds are placed by their own boxes.
TEST(TextLayer, WordsWithoutLinesLieOverTheirBoxes) {
  TempDir dir;
  PdfDocument doc("Loose", false, PageFit::kPaper);
  ASSERT_FALSE(doc.AddPage(PageJpeg(793, 1122)));
  PageText text = MakeText(793, 1122, 0, kLines);
  text.lines.clear();
  test::WriteFile(dir / "loose.pdf", Layered(doc.Finish(), {text}));
  const auto boxed = BoxedWords(dir / "loose.pdf");
  ASSERT_EQ(boxed.size(), 1u);
  ASSERT_EQ(boxed[0].size(), text.words.size());
  const double scale = 72.0 / 96;
  for (const Word& word : text.words) {
    auto found =
        std::find_if(boxed[0].begin(), boxed[0].end(), [&](const BoxedWord& b) { return b.text == word.text; });
    ASSERT_NE(found, boxed[0].end()) << word.text;
    EXPECT_NEAR(found->x_min, word.box.left * scale, 1.0) << word.text;
    EXPECT_NEAR(found->x_max, word.box.right * scale, 1.0) << word.text;
    EXPECT_NEAR(found->y_min, word.box.top * scale, 1.0) << word.text;
    EXPECT_NEAR(found->y_max, word.box.bottom * scale, 1.0) << word.text;
  }
}

// Damaged copies of a layered PDF (bytes changed, cut short) are read or refused with why,
// never a crash; what is read is still a JPEG of the page's size.
TEST(TextLayer, DamagedCopiesAreReadOrRefused) {
  PdfDocument doc("Damaged", false, PageFit::kPaper);
  const std::string jpeg = PageJpeg(64, 90);
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(doc.AddPage(jpeg));
  const PageText text = MakeText(64, 90, 0, kLines);
  const std::string pdf = Layered(doc.Finish(), {text, text});
  std::mt19937 random(11);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::string copy = pdf;
    if (round % 4 == 0) {
      copy.resize(random() % copy.size());
    } else {
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
        copy[random() % copy.size()] = static_cast<char>(random());
      }
    }
    std::string why;
    const auto pages = ReadPageImages(copy, &why);
    if (!pages) {
      EXPECT_FALSE(why.empty());
      ++refused;
    } else {
      for (const PdfPageImage& p : *pages) EXPECT_EQ(JpegSize(p.jpeg), std::pair(64, 90));
    }
    why.clear();
    const std::vector<PageText> texts(pages ? pages->size() : 2, text);
    if (!WithTextLayer(copy, texts, &why)) {
      EXPECT_FALSE(why.empty());
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace quarvel::ocr
