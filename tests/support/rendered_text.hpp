#pragma once
// Pages of text drawn with a real font (FreeType), for the tests of text recognition and of
// the PDF text layer: lines of words at a given point size and resolution on a white
// bitmap, with every word's pixel box and every line's baseline known exactly.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/page_text.hpp"
#include "raster/bitmap.hpp"

namespace quarvel::test {

// The fonts of the Debian package fonts-liberation2.
inline constexpr std::string_view kSerifFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
inline constexpr std::string_view kSansFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

struct TextPageSpec {
  int width = 793, height = 1122;  // the page in pixels
  int dpi = 96;                    // pixels per inch: a point is dpi / 72 pixels
  double point_size = 12;
  std::filesystem::path font{std::string(kSerifFont)};
  double margin_left_pt = 72, margin_top_pt = 72;  // where the first line's em box begins
  double line_spacing = 1.4;                       // baseline to baseline, in point sizes
  // One string per line, its words separated by spaces; an empty string leaves a blank line
  // (a new paragraph).
  std::vector<std::string> lines{};
  Pixel ink = 0xFF000000u;  // opaque; drawn over white with the glyphs' coverage
};

struct RenderedWord {
  std::string text;
  ocr::TextBox box;  // the pixels at least half inked: where the word's ink lies
};

struct RenderedLine {
  ocr::TextBox box;  // encloses the line's word boxes
  int baseline = 0;  // the row the glyphs stand on (the first row below it is under the line)
  int first_word = 0, word_count = 0;
};

struct RenderedText {
  Bitmap page;
  std::vector<RenderedWord> words;  // in the order drawn: line by line, left to right
  std::vector<RenderedLine> lines;  // the non-blank lines
  // The words joined as ocr::PageText::text has them: a space between words, "\n" after a
  // line, a blank line where the lines given have an empty one.
  std::string text;
};

// Draws the page's lines as described. Throws std::runtime_error when the font cannot be loaded or a word
// does not fit on the page.
RenderedText RenderText(const TextPageSpec& spec);

// The paragraphs' words broken into lines that fit between the left margin and the same
// margin on the right, a blank line between paragraphs: lines for TextPageSpec::lines.
std::vector<std::string> WrapParagraphs(const TextPageSpec& spec, const std::vector<std::string>& paragraphs);

// The box of a w x h image's pixels after the image is turned by `quarter_turns`
// quarters clockwise (the turned image is h x w for an odd count).
ocr::TextBox TurnBox(const ocr::TextBox& box, int width, int height, int quarter_turns);
// The image turned by `quarter_turns` quarters clockwise.
Bitmap TurnBitmap(ConstBitmapView src, int quarter_turns);

}  // namespace quarvel::test
