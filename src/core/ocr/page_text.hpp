#pragma once
// What recognising one page gives: its words with their boxes and confidences, in lines,
// and the page's text in reading order.
//
// Every box is in pixels of the image that was recognised, as stored (before any turn):
// origin at the top left, right and bottom exclusive. `angle` says which way the text runs
// in that image, so a page photographed sideways keeps its boxes where its words are.
#include <string>
#include <vector>

namespace quarvel::ocr {

struct TextBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

struct Word {
  std::string text;  // UTF-8, no white space
  TextBox box;
  float confidence = 0;  // 0 to 100
};

struct TextLine {
  TextBox box;  // encloses the line's words
  // Where the line's baseline lies across the reading direction: a y for angles 0 and 180,
  // an x for 90 and 270 (pages are straightened, so a line is taken as level).
  int baseline = 0;
  int first_word = 0, word_count = 0;  // the line's words in PageText::words, in reading order
  // Which way this line reads, as PageText::angle; -1: the page's way. A line may read
  // another way than most of the page (a caption along a picture's side).
  int angle = -1;
};

struct PageText {
  int width = 0, height = 0;  // the recognised image's size in pixels
  int dpi = 0;                // the resolution it was recognised at
  // The direction the text reads in the image, in degrees counter-clockwise on screen:
  // 0 left to right (upright), 90 bottom to top (the page lies turned a quarter to the
  // left), 180 upside down, 270 top to bottom.
  int angle = 0;
  std::vector<Word> words;      // in reading order
  std::vector<TextLine> lines;  // in reading order
  // The words in reading order: one space between the words of a line, "\n" after each
  // line, an empty line between paragraphs (and so between blocks); empty when nothing was
  // found.
  std::string text;
};

}  // namespace quarvel::ocr
