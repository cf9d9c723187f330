#include "ocr/text_layer_font.hpp"

#include <array>
#include <cstdio>
#include <vector>

namespace quarvel::ocr::layer {
namespace {

// Big-endian writing, as every TrueType table is stored.
class Be {
 public:
  Be& u8(unsigned v) {
    s_ += static_cast<char>(v & 0xFF);
    return *this;
  }
  Be& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Be& i16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
  Be& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Be& tag(std::string_view t) {
    s_ += t;
    return *this;
  }
  Be& bytes(std::string_view b) {
    s_ += b;
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

std::uint32_t Checksum(std::string_view table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = (word << 8) | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

constexpr int kGlyphs = 2;  // .notdef and the blank glyph
// 2025-01-01 in seconds since 1904-01-01, the font's creation and change date.
constexpr std::uint32_t kFontDate = 3818534400u;

std::string HeadTable() {
  Be b;
  b.u32(0x00010000).u32(0x00010000);  // version, fontRevision
  b.u32(0);                           // checkSumAdjustment, set once the file is complete
  b.u32(0x5F0F3CF5);                  // magic
  b.u16(0x000B);                      // baseline and left side bearing at 0, integer ppem
  b.u16(1000);                        // units per em
  b.u32(0).u32(kFontDate).u32(0).u32(kFontDate);
  b.i16(0).i16(kDescent).i16(kGlyphAdvance).i16(kAscent);  // bounding box
  b.u16(0);                                                // macStyle
  b.u16(8);                                                // lowestRecPPEM
  b.i16(2);                                                // fontDirectionHint
  b.i16(0);                                                // short loca offsets
  b.i16(0);                                                // glyphDataFormat
  return b.str();
}

std::string HheaTable() {
  Be b;
  b.u32(0x00010000);
  b.i16(kAscent).i16(kDescent).i16(0);  // ascender, descender, line gap
  b.u16(kGlyphAdvance);                 // advanceWidthMax
  b.i16(0).i16(0).i16(0);               // min left / right side bearing, xMaxExtent
  b.i16(1).i16(0).i16(0);               // caret: vertical, no offset
  b.i16(0).i16(0).i16(0).i16(0);        // reserved
  b.i16(0);                             // metricDataFormat
  b.u16(kGlyphs);                       // numberOfHMetrics
  return b.str();
}

std::string MaxpTable() {
  Be b;
  b.u32(0x00010000).u16(kGlyphs);
  b.u16(0).u16(0).u16(0).u16(0);  // points and contours, simple and composite
  b.u16(2);                       // maxZones
  for (int i = 0; i < 8; ++i) b.u16(0);
  return b.str();
}

std::string Os2Table() {
  Be b;
  b.u16(4);                              // version
  b.i16(kGlyphAdvance);                  // xAvgCharWidth
  b.u16(400).u16(5);                     // regular weight, normal width
  b.u16(0);                              // fsType: installable, no embedding limits
  b.i16(650).i16(600).i16(0).i16(75);    // subscript
  b.i16(650).i16(600).i16(0).i16(350);   // superscript
  b.i16(50).i16(250);                    // strikeout
  b.i16(0);                              // family class
  for (int i = 0; i < 10; ++i) b.u8(0);  // panose
  b.u32(0).u32(0).u32(0).u32(0);         // Unicode ranges
  b.tag("QVRL");                         // vendor
  b.u16(0x0040);                         // fsSelection: regular
  b.u16(0x20).u16(0x20);                 // first and last character in the cmap
  b.i16(kAscent).i16(kDescent).i16(0);   // typographic ascender, descender, gap
  b.u16(kAscent).u16(-kDescent);         // win ascent and descent
  b.u32(1).u32(0);                       // code page ranges: Latin 1
  b.i16(500).i16(700);                   // x height, cap height
  b.u16(0).u16(0x20).u16(1);             // default char, break char, max context
  return b.str();
}

// Format 4, Windows Unicode: only the space maps (to the blank glyph). The PDF reaches the
// glyph through its CID-to-glyph map; the cmap is there for readers that expect one.
std::string CmapTable() {
  Be b;
  b.u16(0).u16(1);                // version, one subtable
  b.u16(3).u16(1).u32(12);        // Windows, Unicode BMP, at offset 12
  b.u16(4).u16(32).u16(0);        // format, length, language
  b.u16(4).u16(4).u16(1).u16(0);  // segCountX2, searchRange, entrySelector, rangeShift
  b.u16(0x20).u16(0xFFFF);        // end codes
  b.u16(0);                       // reserved pad
  b.u16(0x20).u16(0xFFFF);        // start codes
  b.i16(1 - 0x20).i16(1);         // deltas: space -> glyph 1, 0xFFFF -> 0
  b.u16(0).u16(0);                // range offsets
  return b.str();
}

std::string NameTable() {
  const std::array<std::pair<int, std::string_view>, 6> names{{
      {1, "Quarvel Glyphless"},
      {2, "Regular"},
      {3, "Quarvel Glyphless Regular 1.0"},
      {4, "Quarvel Glyphless"},
      {5, "Version 1.000"},
      {6, kFontName},
  }};
  Be records, strings;
  for (const auto& [id, text] : names) {
    const std::size_t offset = strings.str().size();
    for (char c : text) strings.u16(static_cast<unsigned char>(c));  // ASCII as UTF-16BE
    records.u16(3).u16(1).u16(0x409).u16(id).u16(text.size() * 2).u16(offset);
  }
  Be b;
  b.u16(0).u16(names.size()).u16(6 + 12 * names.size());
  b.bytes(records.str()).bytes(strings.str());
  return b.str();
}

std::string PostTable() {
  Be b;
  b.u32(0x00030000);    // version 3: no glyph names
  b.u32(0);             // italic angle
  b.i16(-100).i16(50);  // underline position and thickness
  b.u32(1);             // fixed pitch
  b.u32(0).u32(0).u32(0).u32(0);
  return b.str();
}

std::string HmtxTable() {
  Be b;
  for (int g = 0; g < kGlyphs; ++g) b.u16(kGlyphAdvance).i16(0);
  return b.str();
}

// Every glyph is empty (the loca table gives each no bytes); the table still holds a few,
// as some readers take an empty one for a missing one.
std::string GlyfTable() { return std::string(4, '\0'); }

std::string LocaTable() {
  Be b;
  for (int g = 0; g <= kGlyphs; ++g) b.u16(0);  // every glyph empty
  return b.str();
}

void AppendHex4(std::string& out, unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  out += buf;
}

// The UTF-16BE of a character, in hex.
std::string Utf16Hex(char32_t c) {
  std::string s;
  if (c < 0x10000) {
    AppendHex4(s, c);
  } else {
    const char32_t v = c - 0x10000;
    AppendHex4(s, 0xD800 + (v >> 10));
    AppendHex4(s, 0xDC00 + (v & 0x3FF));
  }
  return s;
}

}  // namespace

std::string GlyphlessTrueType() {
  // Tables in tag order, as the directory lists them.
  const std::vector<std::pair<std::string_view, std::string>> tables = {
      {"OS/2", Os2Table()},  {"cmap", CmapTable()}, {"glyf", GlyfTable()}, {"head", HeadTable()}, {"hhea", HheaTable()},
      {"hmtx", HmtxTable()}, {"loca", LocaTable()}, {"maxp", MaxpTable()}, {"name", NameTable()}, {"post", PostTable()},
  };
  const unsigned n = static_cast<unsigned>(tables.size());
  unsigned power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  Be dir;
  dir.u32(0x00010000).u16(n).u16(power * 16).u16(log2).u16(n * 16 - power * 16);
  std::string body;
  std::size_t offset = 12 + 16 * n;
  std::size_t head_at = 0;
  for (const auto& [tag, data] : tables) {
    dir.tag(tag)
        .u32(Checksum(data))
        .u32(static_cast<std::uint32_t>(offset))
        .u32(static_cast<std::uint32_t>(data.size()));
    if (tag == "head") head_at = offset;
    body += data;
    body.append((4 - data.size() % 4) % 4, '\0');
    offset += (data.size() + 3) / 4 * 4;
  }
  std::string font = dir.str() + body;
  const std::uint32_t adjustment = 0xB1B0AFBAu - Checksum(font);
  for (int k = 0; k < 4; ++k) font[head_at + 8 + k] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
  return font;
}

std::uint16_t CharacterCodes::Code(char32_t c) {
  std::uint16_t code;
  if (c < 0x10000 && !(c >= 0xD800 && c <= 0xDFFF)) {
    code = static_cast<std::uint16_t>(c);
  } else if (auto it = astral_.find(c); it != astral_.end()) {
    code = it->second;
  } else if (c <= 0x10FFFF && astral_.size() < 0x800) {
    code = static_cast<std::uint16_t>(0xD800 + astral_.size());
    astral_.emplace(c, code);
  } else {
    c = 0xFFFD;
    code = 0xFFFD;
  }
  used_.emplace(code, c);
  return code;
}

std::string CharacterCodes::ToUnicodeCMap() const {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // Single entries only: some readers take a range's first character wrongly.
  std::vector<std::pair<std::uint16_t, char32_t>> entries(used_.begin(), used_.end());
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t end = std::min(entries.size(), i + 100);
    s += std::to_string(end - i) + " beginbfchar\n";
    for (std::size_t k = i; k < end; ++k) {
      s += "<";
      AppendHex4(s, entries[k].first);
      s += "> <" + Utf16Hex(entries[k].second) + ">\n";
    }
    s += "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

}  // namespace quarvel::ocr::layer
