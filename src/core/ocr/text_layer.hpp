#pragma once
// The invisible text layer of a document's PDF: each page gets its recognised words as
// text that is not drawn (render mode 3) but can be searched, selected and copied, laid over
// the words of the page's image. The page's image, its size and everything else stay as
// they are: the embedded JPEG keeps its very bytes.
//
// Writing a layer again replaces the one written before (the page never gets two).
//
// How a page's layer is made: one content stream appended to the page's /Contents (marked
// /QuarvelTextLayer in its dictionary) and one font in the page's resources (/QuarvelText),
// shared by all pages: a Type 0 font over an embedded TrueType font whose glyphs have no
// outline, two bytes a character, with a ToUnicode map of the characters used. The words
// are placed through the transformation the page's content draws the image with (the image
// filling the MediaBox when that cannot be read): each line starts on its baseline at its
// first word, the font size is the line's height, and each word is stretched (Tz) to its
// box's length, followed by a space unless it ends its line.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/page_text.hpp"

namespace quarvel::ocr {

// One page of a PDF as the text layer sees it: the JPEG it shows, and how it lies on the page.
struct PdfPageImage {
  std::string jpeg;                        // the embedded image's bytes, exactly as stored
  int width = 0, height = 0;               // the image's size in pixels
  double page_width = 0, page_height = 0;  // the page's size in points
  int rotate = 0;                          // the page's /Rotate (0, 90, 180 or 270)
  // The image's resolution on the page (pixels per inch along its width), rounded: the
  // resolution to recognise it at.
  int dpi() const;
};

// The pages' images in page order; nullopt, with why, when the bytes are no readable PDF
// (also a damaged or an encrypted one) or a page does not show exactly one image XObject
// that is a JPEG (DCTDecode alone). Safe on any bytes.
std::optional<std::vector<PdfPageImage>> ReadPageImages(std::string_view pdf, std::string* why = nullptr);

// The PDF with pages[i]'s words as the text layer of page i (pages.size() must be the page
// count; a page with no words gets no layer, and loses one written before). Each PageText
// must be for its page's image (width and height), or, when it has no words, may be empty
// (0 x 0). nullopt, with why, when it cannot be done: the PDF as for ReadPageImages, or
// text that does not fit it (count, size, an angle other than 0/90/180/270, lines naming
// words there are not).
std::optional<std::string> WithTextLayer(std::string_view pdf, std::span<const PageText> pages,
                                         std::string* why = nullptr);

}  // namespace quarvel::ocr
