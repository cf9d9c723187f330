/*
 * Draws lines of words with FreeType and records where each word's ink landed, so that tests have
 * exact positions to compare with. Text is split into words and then code points; Face measures
 * and renders these at fractional pen positions, and RenderText collects a word's coverage in a
 * scratch buffer before blending it into the page. WrapParagraphs measures with the same Face
 * advances, so its lines break where the drawing would run out of room. The turning helpers map a
 * box and a bitmap through the same clockwise quarter turns.
 */
#include "rendered_text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "raster/resample.hpp"

namespace quarvel::test {
namespace {

// The code points of a UTF-8 text (malformed bytes are taken one by one as Latin-1).
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes. A sequence cut off by the end of the
    // text falls back to its single byte.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (i + extra >= s.size()) extra = 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more bytes. For C3
    // A9 that is 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// One face of one font at one size, unhinted, so that a word's pen positions are exact
// fractions of a pixel and its glyphs are drawn at them.
class Face {
 public:
  Face(const std::filesystem::path& font, double point_size, int dpi) {
    if (FT_Init_FreeType(&library_) != 0) throw std::runtime_error("FreeType does not start");
    if (FT_New_Face(library_, font.c_str(), 0, &face_) != 0) {
      // The destructor does not run when a constructor throws, so the library is released here.
      FT_Done_FreeType(library_);
      throw std::runtime_error("Cannot load the font " + font.string());
    }
    // FreeType takes sizes in 64ths of a point, so 12 pt is passed as 768; the width of 0 means
    // the same as the height.
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(point_size * 64)), dpi, dpi);
    space_ = Advance(U' ');
  }
  ~Face() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  double space() const { return space_; }

  // The unhinted advance of a character, in pixels.
  double Advance(char32_t c) {
    // A character that fails to load has no width, and Render draws nothing for it, so the two
    // stay in step.
    if (FT_Load_Char(face_, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
    // linearHoriAdvance is 16.16 fixed point, hence the division by 65536.
    return static_cast<double>(face_->glyph->linearHoriAdvance) / 65536.0;
  }
  double Width(std::string_view word) {
    double w = 0;
    for (char32_t c : CodePoints(word)) w += Advance(c);
    return w;
  }

  // Renders the character with its origin at (x, y) (y an integer row edge); calls
  // draw(left, top, glyph bitmap) for the coverage bitmap.
  template <typename Draw>
  void Render(char32_t c, double x, int y, Draw&& draw) {
    // The whole pixels go into the bitmap's position and the rest into the outline, in 64ths: x =
    // 10.25 gives 10 and a shift of 16. Taking the floor keeps the shift from being negative when
    // x is.
    const double whole = std::floor(x);
    FT_Vector delta{static_cast<FT_Pos>(std::lround((x - whole) * 64)), 0};
    FT_Set_Transform(face_, nullptr, &delta);
    if (FT_Load_Char(face_, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0) return;
    const FT_GlyphSlot g = face_->glyph;
    // bitmap_top counts upwards from the baseline while rows count downwards, so it is subtracted.
    draw(static_cast<int>(whole) + g->bitmap_left, y - g->bitmap_top, g->bitmap);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  double space_ = 0;
};

// An empty box adds nothing, so a box can be grown from an empty one without being stretched to
// that one's coordinates.
ocr::TextBox Union(const ocr::TextBox& a, const ocr::TextBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

RenderedText RenderText(const TextPageSpec& spec) {
  Face face(spec.font, spec.point_size, spec.dpi);
  // At 96 dpi, 12 pt is 16 pixels and a 72 pt margin is 96, which puts the first baseline at 96 +
  // 14.256 = 110.256 before rounding.
  const double px_per_pt = spec.dpi / 72.0;
  const double size_px = spec.point_size * px_per_pt;
  const double left = spec.margin_left_pt * px_per_pt;
  // The first baseline lies an ascent (0.891 em in the Liberation fonts) below the top margin.
  const double first_baseline = spec.margin_top_pt * px_per_pt + 0.891 * size_px;
  const double line_step = spec.line_spacing * size_px;

  RenderedText out;
  out.page = Bitmap(spec.width, spec.height);
  // Blends ink over the pixel already there: coverage 0 leaves it as it was, 255 gives pure ink,
  // and the 127 rounds to the nearest value.
  const auto mix = [&](Pixel& p, unsigned coverage) {
    const auto channel = [&](unsigned paper, unsigned ink) {
      return (paper * (255 - coverage) + ink * coverage + 127) / 255;
    };
    p = MakePixel(255, channel(RedOf(p), RedOf(spec.ink)), channel(GreenOf(p), GreenOf(spec.ink)),
                  channel(BlueOf(p), BlueOf(spec.ink)));
  };

  for (std::size_t li = 0; li < spec.lines.size(); ++li) {
    const std::vector<std::string> words = SplitWords(spec.lines[li]);
    if (!words.empty())
      out.text += [&] {
        std::string s;
        for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
        return s;
      }();
    // A blank line still adds its newline and, through li, its height, but gets no RenderedLine.
    out.text += "\n";
    if (words.empty()) continue;
    // Each baseline is rounded from the exact product, so errors do not add up: with the default
    // spec the first three are 110, 133 and 155.
    const int baseline = static_cast<int>(std::lround(first_baseline + line_step * static_cast<double>(li)));
    RenderedLine line{
        .box = {}, .baseline = baseline, .first_word = static_cast<int>(out.words.size()), .word_count = 0};
    double x = left;
    for (const std::string& word : words) {
      // The word's coverage in a scratch area of its own first, so that its box is that of
      // its own ink even where its glyphs overlap each other or a neighbouring line's.
      const int pad = static_cast<int>(size_px) + 2;
      // The scratch area reaches two pads above the baseline and one below, with a pad on either
      // side for ink beyond the advances. A 16 pixel size gives a pad of 18 and 54 rows.
      const int ax = static_cast<int>(std::floor(x)) - pad, ay = baseline - 2 * pad;
      const int aw = static_cast<int>(std::ceil(face.Width(word))) + 2 * pad, ah = 3 * pad;
      std::vector<std::uint8_t> cover(static_cast<std::size_t>(aw) * ah, 0);
      double pen = x;
      for (char32_t c : CodePoints(word)) {
        face.Render(c, pen, baseline, [&](int gl, int gt, const FT_Bitmap& bm) {
          for (unsigned r = 0; r < bm.rows; ++r) {
            for (unsigned col = 0; col < bm.width; ++col) {
              const int cx = gl + static_cast<int>(col) - ax, cy = gt + static_cast<int>(r) - ay;
              if (cx < 0 || cy < 0 || cx >= aw || cy >= ah) throw std::runtime_error("a glyph outside its word");
              const unsigned a = bm.buffer[r * static_cast<unsigned>(bm.pitch) + col];
              std::uint8_t& d = cover[static_cast<std::size_t>(cy) * aw + cx];
              // The uncovered shares multiply, so overlapping glyphs darken without passing 255:
              // 128 over 128 gives 255 - 63 = 192.
              d = static_cast<std::uint8_t>(255 - (255 - d) * (255 - a) / 255);  // ink over ink
            }
          }
        });
        pen += face.Advance(c);
      }
      ocr::TextBox box;
      for (int cy = 0; cy < ah; ++cy) {
        for (int cx = 0; cx < aw; ++cx) {
          const unsigned a = cover[static_cast<std::size_t>(cy) * aw + cx];
          // Skipped before the bounds check, because the empty rim of the scratch area may hang
          // over the page's edge; only ink out there is an error.
          if (a == 0) continue;
          const int px = ax + cx, py = ay + cy;
          if (px < 0 || py < 0 || px >= spec.width || py >= spec.height) {
            throw std::runtime_error("the word '" + word + "' does not fit on the page");
          }
          mix(out.page.at(px, py), a);
          // Fainter edge pixels are drawn but do not widen the box. Boxes are half-open, so one
          // pixel spans px to px + 1.
          if (a >= 128) box = Union(box, {px, py, px + 1, py + 1});
        }
      }
      out.words.push_back({word, box});
      line.box = Union(line.box, box);
      ++line.word_count;
      // Continues from the unrounded pen, so word positions keep their fractions along the line.
      x = pen + face.space();
    }
    out.lines.push_back(line);
  }
  return out;
}

// Fills lines greedily. A word wider than the room gets a line of its own rather than being split,
// since the break needs a line that already holds something.
std::vector<std::string> WrapParagraphs(const TextPageSpec& spec, const std::vector<std::string>& paragraphs) {
  Face face(spec.font, spec.point_size, spec.dpi);
  const double margin = spec.margin_left_pt * spec.dpi / 72.0;
  const double room = spec.width - 2 * margin;
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    if (!lines.empty()) lines.emplace_back();
    std::string line;
    double width = 0;
    for (const std::string& word : SplitWords(paragraph)) {
      const double w = face.Width(word);
      if (!line.empty() && width + face.space() + w > room) {
        lines.push_back(line);
        line.clear();
      }
      // Must follow the break above: a cleared line starts again at the bare word's width, with no
      // space before it.
      width = line.empty() ? w : width + face.space() + w;
      line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

ocr::TextBox TurnBox(const ocr::TextBox& b, int width, int height, int quarter_turns) {
  // The second modulo brings negative turns into 0 to 3: -1 becomes 3, a quarter anticlockwise.
  switch (((quarter_turns % 4) + 4) % 4) {
    case 1:  // (x, y) -> (h - 1 - y, x): a pixel's box [x, x+1) goes to [h - y - 1, h - y)
      return {height - b.bottom, b.left, height - b.top, b.right};
    case 2: return {width - b.right, height - b.bottom, width - b.left, height - b.top};
    case 3:  // (x, y) -> (y, w - 1 - x)
      return {b.top, width - b.right, b.bottom, width - b.left};
    default: return b;
  }
}

// Larger turns are chained quarter turns, and each target has its source's sides swapped.
Bitmap TurnBitmap(ConstBitmapView src, int quarter_turns) {
  const int q = ((quarter_turns % 4) + 4) % 4;
  if (q == 0) return Bitmap::CopyOf(src);
  Bitmap once = Bitmap::ForOverwrite(src.height(), src.width());
  TurnClockwise(once, src);
  if (q == 1) return once;
  Bitmap twice = Bitmap::ForOverwrite(src.width(), src.height());
  TurnClockwise(twice, once);
  if (q == 2) return twice;
  Bitmap thrice = Bitmap::ForOverwrite(src.height(), src.width());
  TurnClockwise(thrice, twice);
  return thrice;
}

}  // namespace quarvel::test
