#pragma once
// The font of the PDF text layer: a TrueType font whose glyphs have no outline, used as a
// CID font (Identity-H, two bytes a character) so that one font holds any text. Every
// character is drawn with the one blank glyph, at the same advance; what a character is
// comes from the ToUnicode map, which lists the characters the document uses.
//
// Character codes: a character of the Basic Multilingual Plane is its own code; the
// others get the codes 0xD800 to 0xDFFF (the surrogates, which are never characters
// themselves) in the order they first appear. Past those, a character becomes U+FFFD.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace quarvel::ocr::layer {

// The font's metrics in thousandths of the font size (its units per em are 1000).
inline constexpr int kGlyphAdvance = 500;  // every character's width
inline constexpr int kAscent = 800;        // above the baseline
inline constexpr int kDescent = -200;      // below it

// The PostScript name of the font, as it stands in the PDF.
inline constexpr std::string_view kFontName = "QuarvelGlyphless";

// The complete TrueType file (a few hundred bytes): .notdef and one blank glyph.
std::string GlyphlessTrueType();

// Gives characters their codes and remembers which were used.
class CharacterCodes {
 public:
  // The code of this character (controls and invalid code points are not asked for).
  std::uint16_t Code(char32_t c);
  bool empty() const { return used_.empty(); }
  // The ToUnicode CMap of the used codes.
  std::string ToUnicodeCMap() const;

 private:
  std::map<std::uint16_t, char32_t> used_;
  std::map<char32_t, std::uint16_t> astral_;  // characters past the BMP
};

}  // namespace quarvel::ocr::layer
