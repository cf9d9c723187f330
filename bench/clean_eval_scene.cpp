/*
 * Builds a synthetic page whose text is known exactly, with masks that tell paper from text, then
 * a light field and a simulated photo of that page. MakeFlatPage plans the page with PageLayout,
 * draws it through Canvas, which fills the ink and text masks along the way, then adds grain and
 * derives the paper and text masks. MakeField returns a float factor per pixel, and MakePhoto
 * multiplies the flat page by it before adding noise and a JPEG round trip. These three functions
 * each seed their own generator, and the order of draws decides the result, so an added or moved
 * draw changes what follows it.
 */
#include "clean_eval_scene.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/jpeg.hpp"
#include "raster/cv_view.hpp"

namespace quarvel::eval {
namespace {

// ---------------------------------------------------------------------------------------------
// Text

constexpr const char* kWords[] = {
    "the",       "of",       "and",       "to",       "in",        "for",       "with",      "on",       "by",
    "from",      "that",     "this",      "which",    "are",       "was",       "will",      "be",       "has",
    "have",      "not",      "all",       "each",     "any",       "our",       "your",      "their",    "its",
    "one",       "two",      "three",     "first",    "last",      "agreement", "payment",   "invoice",  "account",
    "balance",   "contract", "delivery",  "order",    "customer",  "supplier",  "service",   "period",   "notice",
    "terms",     "amount",   "total",     "receipt",  "report",    "meeting",   "committee", "members",  "approved",
    "requested", "received", "signed",    "office",   "address",   "letter",    "copy",      "page",     "section",
    "item",      "price",    "goods",     "shipment", "warehouse", "schedule",  "annual",    "monthly",  "weekly",
    "project",   "budget",   "expenses",  "income",   "tax",       "rate",      "value",     "number",   "date",
    "time",      "year",     "month",     "week",     "day",       "morning",   "evening",   "city",     "river",
    "garden",    "house",    "building",  "street",   "station",   "market",    "school",    "library",  "hospital",
    "museum",    "bridge",   "harbour",   "village",  "county",    "clear",     "simple",    "careful",  "quiet",
    "early",     "late",     "short",     "long",     "small",     "large",     "new",       "old",      "local",
    "general",   "public",   "private",   "written",  "printed",   "reviewed",  "updated",   "required", "included",
    "provided",  "prepared", "please",    "return",   "confirm",   "complete",  "enclosed",  "attached", "following",
    "above",     "below",    "before",    "after",    "during",    "within",    "between",   "under",    "over",
    "records",   "details",  "questions", "answers",  "results",   "changes",   "reasons",   "plans",    "weather",
    "journey",   "history",  "language",  "picture",  "window",    "paper",     "light",
};

std::string Utf8(const QString& s) { return s.toStdString(); }

// Seed-driven running text: sentences of common words, now and then a number or a comma.
class Prose {
 public:
  explicit Prose(std::mt19937& rng) : rng_(rng) {}

  // The word is made once and kept until Take, so FillLine can measure it, reject it for the
  // current line and still get the same word for the next one. An empty next_ means that no word
  // is waiting.
  const QString& Peek() {
    if (next_.isEmpty()) next_ = MakeWord();
    return next_;
  }
  QString Take() {
    Peek();
    // Noted here because by the time EndSentence asks, Peek has usually put another word into
    // next_.
    ended_ = next_.endsWith('.');
    return std::exchange(next_, QString());
  }

  // Ends the running sentence with the word last taken, so that the next word starts a new one;
  // returns the punctuation to put after that word ("." or nothing when it ended already).
  QString EndSentence() {
    // The waiting word may continue the sentence being cut off, without a capital, so it is
    // dropped, and left_ = 0 makes MakeWord start afresh. If the word last taken already had its
    // full stop, adding one here would give two.
    next_.clear();
    left_ = 0;
    return ended_ ? QString() : QStringLiteral(".");
  }

  // Title-case words without punctuation, for a heading.
  QString TitleWord() {
    QString w = QString::fromLatin1(Pick());
    w[0] = w[0].toUpper();
    return w;
  }

 private:
  const char* Pick() { return kWords[std::uniform_int_distribution<size_t>(0, std::size(kWords) - 1)(rng_)]; }
  double Uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }

  QString MakeWord() {
    const bool starts = left_ == 0;
    // A sentence gets 5 to 14 words, counted down by one per call. With left_ = 5 the fifth call
    // reaches 0, adds the full stop and leaves the next call to start a new sentence.
    if (starts) left_ = std::uniform_int_distribution<int>(5, 14)(rng_);
    QString w = Uniform() < 0.05 ? QString::number(std::uniform_int_distribution<int>(2, 2099)(rng_))
                                 : QString::fromLatin1(Pick());
    // A number is left as it is by toUpper, so a sentence may also start with digits.
    if (starts) w[0] = w[0].toUpper();
    // The comma is tried only when the full stop was not added, so a word gets one of them at
    // most.
    if (--left_ == 0)
      w += '.';
    else if (Uniform() < 0.07)
      w += ',';
    return w;
  }

  // The generator is PageLayout's own, so words and positions come from one sequence; it must
  // outlive this object.
  std::mt19937& rng_;
  QString next_;
  // Words still to come in the running sentence; 0 means the next word starts a new one.
  int left_ = 0;
  bool ended_ = false;  // the word last taken ends a sentence
};

// One laid-out line of black text.
struct TextLine {
  QFont font;
  QPointF at;  // the baseline's start
  QString text;
  double width = 0, ascent = 0;
};

// Words from `prose` while they fit in `width` pixels (at least one).
QString FillLine(Prose& prose, const QFontMetricsF& fm, double width) {
  // The first word is taken unmeasured, so a word wider than the line still gives a line and the
  // text moves on. The loop stops at the first word that does not fit, which stays waiting in
  // `prose`.
  QString line = prose.Take();
  while (fm.horizontalAdvance(line + ' ' + prose.Peek()) <= width) line += ' ' + prose.Take();
  return line;
}

QFont PageFont(const char* family, double pixels, bool bold = false) {
  QFont f(QString::fromLatin1(family));
  // Qt takes whole pixel sizes, and the floor of 6 keeps text on tiny pages from vanishing. At 300
  // DPI, 10 pt is 41.67 px and becomes 42; on a page 200 pixels wide (about 24 DPI), 7 pt is 2.35
  // px and becomes 6.
  f.setPixelSize(std::max(6, static_cast<int>(std::lround(pixels))));
  f.setBold(bold);
  // Unhinted outlines are not bent to the pixel grid, so letters keep their proportions at small
  // page sizes.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// ---------------------------------------------------------------------------------------------
// Layout: where everything goes on the page, before anything is drawn.

struct Layout {
  std::vector<TextLine> lines;  // in reading order
  QRectF picture;               // empty when the page has none
  // Stays empty when no line is long enough; MakeFlatPage then draws no band.
  QRectF highlight;             // the band over one line
  QPointF stamp;                // the stamp's centre; negative when the page has none
  double stamp_radius = 0;
  QRectF signature;  // the box the signature's curve runs through
};

// Fills the page from top to bottom, with y_ as the top of the next free space in pixels. The side
// margins are a tenth of the width each. Running text stops at 0.72 of the height, the signature
// and stamp start at 0.74 or below the text if that is lower, and the footer begins at 0.93.
class PageLayout {
 public:
  PageLayout(std::mt19937& rng, int width, int height, double dpi)
      : rng_(rng), prose_(rng), w_(width), h_(height), px_per_pt_(dpi / 72) {
    left_ = 0.1 * w_;
    text_width_ = 0.8 * w_;
    y_ = 0.07 * h_;
  }

  // Works once per object, since the finished layout is moved out. ColourMarks has to follow the
  // paragraphs, because it picks a line for the highlighter and needs the final y_, and has to
  // precede SmallPrint, so that the footer cannot be picked.
  Layout Make() {
    Heading();
    const bool picture = Uniform() < 0.5;
    // Each successful Paragraph moves y_ down by at least two lines, so the loop ends. The picture
    // goes after the first paragraph and so uses up room that later ones would have had.
    for (int paragraph = 0; Paragraph(); ++paragraph) {
      if (picture && paragraph == 0) Picture();
    }
    ColourMarks();
    SmallPrint();
    return std::move(layout_);
  }

 private:
  double Uniform(double lo = 0, double hi = 1) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  const char* Family() {
    static constexpr const char* kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "Liberation Serif"};
    return kFamilies[std::uniform_int_distribution<int>(0, 2)(rng_)];
  }

  // y_ is the line's top while drawText wants the baseline, hence the added ascent. The advance of
  // 1.15 line spacings must stay equal to `step` in Paragraph, which relies on it to tell whether
  // another line fits.
  void Add(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    layout_.lines.push_back({font, QPointF(left_, y_ + fm.ascent()), text, fm.horizontalAdvance(text), fm.ascent()});
    y_ += fm.lineSpacing() * 1.15;
  }

  void Heading() {
    const QFont font = PageFont(Family(), Uniform(20, 24) * px_per_pt_, true);
    const QFontMetricsF fm(font);
    QString text = prose_.TitleWord();
    const int words = std::uniform_int_distribution<int>(3, 6)(rng_);
    // The first word is always kept. A word that would make the heading too wide ends it early, so
    // a heading can have fewer than the 3 to 6 words drawn.
    for (int i = 1; i < words; ++i) {
      const QString more = text + ' ' + prose_.TitleWord();
      if (fm.horizontalAdvance(more) > text_width_) break;
      text = more;
    }
    Add(font, text);
    y_ += 0.5 * fm.lineSpacing();
  }

  // A paragraph of 3 to 7 lines at 10 to 12 pt, as long as it fits above the bottom area;
  // false when there was no room for it.
  bool Paragraph() {
    const QFont font = PageFont(Family(), std::uniform_int_distribution<int>(10, 12)(rng_) * px_per_pt_);
    const QFontMetricsF fm(font);
    const double step = fm.lineSpacing() * 1.15;
    const double bottom = 0.72 * h_;
    // A paragraph needs room for two lines, so a single line is never squeezed in above the limit.
    if (y_ + 2 * step > bottom) return false;
    const int lines = std::uniform_int_distribution<int>(3, 7)(rng_);
    for (int i = 0; i < lines && y_ + step <= bottom; ++i) {
      // The last line is either the last one drawn by lot or the last one with room below it.
      // Finding it before filling the line lets the paragraph close with a full stop even when
      // space cuts it short.
      const bool last = i + 1 == lines || y_ + 2 * step > bottom;
      QString line = FillLine(prose_, fm, last ? text_width_ * Uniform(0.3, 0.9) : text_width_);
      if (last) {
        // A comma left by the last word would otherwise stand before the full stop.
        if (line.endsWith(',')) line.chop(1);
        line += prose_.EndSentence();
      }
      Add(font, line);
    }
    y_ += 0.8 * step;
    return true;
  }

  // The random offset keeps the picture's right edge inside the text column: at most left_ +
  // text_width_ - pw, plus pw.
  void Picture() {
    const double pw = 0.45 * text_width_, ph = 0.14 * h_;
    layout_.picture = QRectF(left_ + Uniform(0, text_width_ - pw), y_, pw, ph);
    y_ += ph + 0.02 * h_;
  }

  void ColourMarks() {
    // The highlighter goes over one full line of running text (not the heading).
    std::vector<size_t> candidates;
    // Starts at 1 to skip the heading. Lines of at most 0.6 of the column, such as short paragraph
    // ends, do not qualify.
    for (size_t i = 1; i < layout_.lines.size(); ++i) {
      if (layout_.lines[i].width > 0.6 * text_width_) candidates.push_back(i);
    }
    if (!candidates.empty()) {
      const TextLine& l =
          layout_.lines[candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng_)]];
      const double pad = 0.3 * l.ascent;
      // The band reaches from 1.15 ascents above the baseline to 0.35 below it, so it covers
      // descenders as well, and sticks out by 0.3 ascents on both sides.
      layout_.highlight = QRectF(l.at.x() - pad, l.at.y() - 1.15 * l.ascent, l.width + 2 * pad, 1.5 * l.ascent);
    }
    // On a page with little text the marks still start at 0.74 of the height; if the text or
    // picture went lower, they move down with it.
    const double top = std::max(y_, 0.74 * h_);
    layout_.signature = QRectF(left_ + Uniform(0, 0.1) * w_, top + 0.02 * h_, Uniform(0.22, 0.32) * w_, 0.06 * h_);
    // The radius is set even when the page gets no stamp, because the stamp's own position is
    // computed from it. A centre of (-1, -1) is the sign for no stamp, which MakeFlatPage tests
    // through x() >= 0.
    layout_.stamp_radius = Uniform(0.05, 0.065) * w_;
    layout_.stamp =
        Uniform() < 0.7 ? QPointF(Uniform(0.62, 0.75) * w_, top + 0.015 * h_ + layout_.stamp_radius) : QPointF(-1, -1);
  }

  // Sets y_ outright instead of moving it on, so the 7 pt footer sits at the same height whatever
  // came before.
  void SmallPrint() {
    y_ = 0.93 * h_;
    const QFont font = PageFont(Family(), 7 * px_per_pt_);
    Add(font, FillLine(prose_, QFontMetricsF(font), text_width_));
  }

  std::mt19937& rng_;
  Prose prose_;
  Layout layout_;
  int w_, h_;
  double px_per_pt_, left_ = 0, text_width_ = 0, y_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Drawing: every mark goes on the page in its colour and in white on the ink mask; the black
// text also on the text mask.

class Canvas {
 public:
  // The page image wraps the caller's pixels without copying, so painting lands directly in the
  // bitmap, which must stay alive until the drawing ends. QImage wants its row length in bytes,
  // while stride() counts pixels. The painters are stored in the order page, ink, text, and Mark
  // picks them by that index.
  Canvas(BitmapView page, QColor paper)
      : page_image_(reinterpret_cast<uchar*>(page.data()), page.width(), page.height(),
                    static_cast<qsizetype>(page.stride() * sizeof(Pixel)), QImage::Format_ARGB32),
        ink_image_(page.width(), page.height(), QImage::Format_Grayscale8),
        text_image_(page.width(), page.height(), QImage::Format_Grayscale8) {
    page_image_.fill(paper);
    ink_image_.fill(Qt::black);
    text_image_.fill(Qt::black);
    for (QImage* image : {&page_image_, &ink_image_, &text_image_}) {
      painters_.emplace_back(std::make_unique<QPainter>(image));
      painters_.back()->setRenderHint(QPainter::Antialiasing);
      painters_.back()->setRenderHint(QPainter::TextAntialiasing);
    }
  }

  // Calls `draw` two or three times, so a callback must not draw random numbers itself: each call
  // would get other values and the masks would no longer match the page. The callers therefore
  // make their random choices before calling Mark.
  void Mark(QColor colour, bool is_text, const std::function<void(QPainter&, QColor)>& draw) {
    draw(*painters_[0], colour);
    draw(*painters_[1], Qt::white);
    if (is_text) draw(*painters_[2], Qt::white);
  }

  // Ends the drawing; the masks as CV_8U Mats.
  std::pair<cv::Mat, cv::Mat> Finish() {
    // The painters must end before their images are read. No Mark may follow, since the list is
    // now empty.
    painters_.clear();
    return {AsMat(ink_image_), AsMat(text_image_)};
  }

 private:
  static cv::Mat AsMat(const QImage& grey) {
    // The Mat made here only borrows the QImage's memory, which goes away with the Canvas, so a
    // clone is returned. Passing bytesPerLine matters because QImage pads rows to a multiple of 4
    // bytes.
    return cv::Mat(grey.height(), grey.width(), CV_8U, const_cast<uchar*>(grey.constBits()),
                   static_cast<size_t>(grey.bytesPerLine()))
        .clone();
  }

  // Declared before painters_ so that they are destroyed after them; a QPainter must not outlive
  // the image it paints on.
  QImage page_image_, ink_image_, text_image_;
  std::vector<std::unique_ptr<QPainter>> painters_;
};

void DrawText(Canvas& canvas, const TextLine& line, QColor ink) {
  canvas.Mark(ink, true, [&](QPainter& p, QColor c) {
    p.setFont(line.font);
    p.setPen(c);
    p.drawText(line.at, line.text);
  });
}

// A grey-scale picture: a sky, a hill and a few round shapes.
void DrawPicture(Canvas& canvas, const QRectF& r, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double sky = 150 + 60 * u(rng), hill = 50 + 60 * u(rng);
  std::vector<QPointF> blobs;
  for (int i = 0; i < 4; ++i) blobs.emplace_back(r.left() + u(rng) * r.width(), r.top() + u(rng) * r.height());
  canvas.Mark(Qt::black, false, [&](QPainter& p, QColor c) {
    // On the ink mask the whole rectangle counts as ink. A bright patch of sky must not be
    // measured as paper, so the shapes inside do not matter there.
    if (c == Qt::white) {
      p.fillRect(r, c);
      return;
    }
    p.save();
    p.setClipRect(r);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(sky / 255, sky / 255, sky / 255));
    g.setColorAt(1, QColor(235, 235, 235));
    p.fillRect(r, g);
    for (size_t i = 0; i < blobs.size(); ++i) {
      // The radii grow with the index: 0.2, 0.4, 0.6 and 0.8 of the picture's height. The clip set
      // above keeps the larger blobs inside the frame.
      QRadialGradient rg(blobs[i], 0.2 * r.height() * (1 + static_cast<double>(i)));
      rg.setColorAt(0, QColor(30, 30, 30));
      rg.setColorAt(1, QColor(200, 200, 200, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(rg);
      p.drawEllipse(blobs[i], rg.radius(), rg.radius());
    }
    QPainterPath ground;
    ground.moveTo(r.bottomLeft());
    ground.lineTo(r.left(), r.top() + 0.65 * r.height());
    ground.cubicTo(r.left() + 0.3 * r.width(), r.top() + 0.35 * r.height(), r.left() + 0.6 * r.width(),
                   r.top() + 0.9 * r.height(), r.right(), r.top() + 0.6 * r.height());
    ground.lineTo(r.bottomRight());
    p.fillPath(ground, QColor::fromRgbF(hill / 255, hill / 255, hill / 255));
    p.restore();
  });
}

void DrawHighlight(Canvas& canvas, const QRectF& band) {
  // The band is ink but not text, so its yellow stays out of the paper figures, while the letters
  // drawn over it still count as text.
  canvas.Mark(QColor(246, 229, 92), false, [&](QPainter& p, QColor c) { p.fillRect(band, c); });
}

// A round stamp: two rings and a word across, turned a little, in red ink.
void DrawStamp(Canvas& canvas, QPointF centre, double radius, std::mt19937& rng) {
  static constexpr const char* kStampWords[] = {"APPROVED", "RECEIVED", "PAID", "COPY", "CHECKED"};
  // The stamp's word is never added to the truth text, so whatever OCR reads from it counts as an
  // error for the photo and the filters alike.
  const QString word = QString::fromLatin1(kStampWords[std::uniform_int_distribution<int>(0, 4)(rng)]);
  const double angle = std::uniform_real_distribution<double>(-30, -12)(rng);
  canvas.Mark(QColor(200, 36, 48), false, [&](QPainter& p, QColor c) {
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.setBrush(Qt::NoBrush);
    // All sizes follow the radius. For a radius of 124 pixels the outer ring is about 9.9 pixels
    // thick, the inner one 3.7, and the word is set at 37 pixels.
    p.setPen(QPen(c, 0.08 * radius));
    p.drawEllipse(QPointF(), radius, radius);
    p.setPen(QPen(c, 0.03 * radius));
    p.drawEllipse(QPointF(), 0.82 * radius, 0.82 * radius);
    QFont f = PageFont("DejaVu Sans", 0.3 * radius, true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double tw = std::min(1.5 * radius, fm.horizontalAdvance(word));
    p.setPen(c);
    p.drawText(QRectF(-tw / 2, -fm.height() / 2, tw, fm.height()), Qt::AlignCenter | Qt::TextDontClip, word);
    p.restore();
  });
}

// A signature-like pen stroke in blue: a few loops running left to right.
void DrawSignature(Canvas& canvas, const QRectF& box, double pen, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  QPainterPath path;
  path.moveTo(box.left(), box.top() + 0.7 * box.height());
  // Gives 4 to 7 loops, since u stays below 1. Each curve ends at its share of the box's width, so
  // the stroke moves to the right.
  const int loops = 4 + static_cast<int>(u(rng) * 4);
  for (int i = 1; i <= loops; ++i) {
    const double x = box.left() + box.width() * i / loops;
    path.cubicTo(x - 0.2 * box.width() / loops, box.top() - 0.1 * box.height() * u(rng), x - 0.9 * box.width() / loops,
                 box.bottom() * (0.98 + 0.02 * u(rng)), x, box.top() + box.height() * (0.3 + 0.5 * u(rng)));
  }
  // A straight stroke runs back from the last loop to near the left side, like an underline.
  path.lineTo(box.left() + 0.1 * box.width(), box.top() + 0.85 * box.height());
  canvas.Mark(QColor(28, 48, 150), false, [&](QPainter& p, QColor c) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
  });
}

// Paper grain (fine noise) and a faint mottle over the whole page, ink included.
void AddPaperNoise(BitmapView page, std::mt19937& rng) {
  // The mottle is made with one value per 64 pixels and scaled up, which gives broad soft patches,
  // while the grain has its own value per pixel. At least 2x2 values remain on small pages.
  cv::Mat mottle(std::max(2, page.height() / 64), std::max(2, page.width() / 64), CV_32F);
  // cv::randn draws from OpenCV's own generator, so that one is seeded from ours; otherwise the
  // noise would not repeat for the same seed.
  cv::theRNG().state = rng();
  cv::randn(mottle, 0, 1.2);
  cv::resize(mottle, mottle, cv::Size(page.width(), page.height()), 0, 0, cv::INTER_CUBIC);
  cv::Mat grain(page.height(), page.width(), CV_32F);
  cv::randn(grain, 0, 1.5);
  for (int y = 0; y < page.height(); ++y) {
    Pixel* row = page.row(y);
    const float* m = mottle.ptr<float>(y);
    const float* g = grain.ptr<float>(y);
    for (int x = 0; x < page.width(); ++x) {
      // One offset serves all three channels, so the noise changes brightness and leaves the tint
      // nearly alone, apart from clamping at 0 and 255.
      const int d = static_cast<int>(std::lround(m[x] + g[x]));
      const auto add = [d](unsigned c) { return static_cast<unsigned>(std::clamp(static_cast<int>(c) + d, 0, 255)); };
      row[x] = MakePixel(255, add(RedOf(row[x])), add(GreenOf(row[x])), add(BlueOf(row[x])));
    }
  }
}

// The weights match those in clean_eval.cpp, so the threshold in MakeMasks is on the scale on
// which contrast is later measured.
double Luma(Pixel p) { return 0.299 * RedOf(p) + 0.587 * GreenOf(p) + 0.114 * BlueOf(p); }

// Paper: well away from any mark. Text: the glyphs' inner pixels that are dark on the page.
void MakeMasks(FlatPage& flat, const cv::Mat& ink, const cv::Mat& text_cover) {
  // The distance kept from ink scales with the page: 6 pixels at a width of 2480, 3 at 1240 and
  // never less. It leaves room for the blur of the simulated photo, which would otherwise darken
  // pixels counted as paper.
  const int r = std::max(3, static_cast<int>(std::lround(6.0 * flat.page.width() / 2480)));
  cv::Mat near_ink;
  cv::dilate(ink > 0, near_ink, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1)));
  flat.paper = near_ink == 0;
  flat.text = cv::Mat::zeros(ink.size(), CV_8U);
  for (int y = 0; y < ink.rows; ++y) {
    const uchar* cover = text_cover.ptr<uchar>(y);
    uchar* out = flat.text.ptr<uchar>(y);
    const Pixel* row = flat.page.row(y);
    // Coverage of 200 out of 255 drops the antialiased rims of the letters, which are mixed with
    // paper. The luma test reads the finished page, so it must be drawn and grained by now. Paper
    // and text never overlap, because text is also on the ink mask.
    for (int x = 0; x < ink.cols; ++x) out[x] = cover[x] >= 200 && Luma(row[x]) < 128 ? 255 : 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Light fields. Smooth ones are made on a coarse grid and scaled up.

constexpr int kCoarse = 8;

// Maps coarse cells to page pixels by their centres. For a width of 2480 there are 310 cells, the
// first centred at 4 and the last at 2476. Dividing by cw instead of multiplying by 8 keeps this
// right for widths that are no multiple of 8.
struct Grid {
  int w, h;    // the field's size
  int cw, ch;  // the coarse grid's size
  double X(int i) const { return (i + 0.5) * w / cw; }
  double Y(int j) const { return (j + 0.5) * h / ch; }
};

Grid CoarseGrid(int w, int h) { return {w, h, std::max(2, w / kCoarse), std::max(2, h / kCoarse)}; }

// Calls `light` with page coordinates once per coarse cell, about a 64th of the pixels, then
// scales up with cubic interpolation. This suits only light that changes slowly; an edge would be
// smeared over several pixels, which is why HardShadow works at full size.
template <class Fn>
cv::Mat SmoothField(const Grid& g, Fn light) {
  cv::Mat coarse(g.ch, g.cw, CV_32F);
  for (int j = 0; j < g.ch; ++j) {
    for (int i = 0; i < g.cw; ++i) coarse.at<float>(j, i) = static_cast<float>(light(g.X(i), g.Y(j)));
  }
  cv::Mat full;
  cv::resize(coarse, full, cv::Size(g.w, g.h), 0, 0, cv::INTER_CUBIC);
  return full;
}

double U(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// Light falling off toward one side, down to `lo` at the far edge.
cv::Mat Gradient(std::mt19937& rng, const Grid& g, double lo) {
  const double a = U(rng, 0, 2 * std::numbers::pi), dx = std::cos(a), dy = std::sin(a), gamma = U(rng, 0.8, 1.5);
  // The projection on the light's direction is linear, so its extremes lie at corners. Scaling by
  // them keeps t within 0 to 1 for any angle; a negative t would make std::pow return NaN. With
  // angle 0, lo = 0.5 and gamma = 1, t is x / w and the middle of the page gets 0.75.
  const double corners[] = {0, dx * g.w, dy * g.h, dx * g.w + dy * g.h};
  const double t0 = *std::min_element(std::begin(corners), std::end(corners));
  const double t1 = *std::max_element(std::begin(corners), std::end(corners));
  return SmoothField(g, [&](double x, double y) {
    const double t = (x * dx + y * dy - t0) / (t1 - t0);
    return 1 - (1 - lo) * std::pow(t, gamma);
  });
}

// Darker toward the corners: `corner` at the farthest one.
cv::Mat Vignette(std::mt19937& rng, const Grid& g, double corner) {
  const double cx = U(rng, 0.45, 0.55) * g.w, cy = U(rng, 0.45, 0.55) * g.h;
  // The centre is slightly off the middle, so the farthest corner is found per axis. This keeps r
  // at 1 or below. With corner = 0.6, a point halfway there gets 1 - 0.4 * 0.25 = 0.9.
  const double far = std::hypot(std::max(cx, g.w - cx), std::max(cy, g.h - cy));
  return SmoothField(g, [&](double x, double y) {
    const double r = std::hypot(x - cx, y - cy) / far;
    return 1 - (1 - corner) * r * r;
  });
}

// Crumpled paper's shading: long and round bumps of light and shade added together.
cv::Mat Crumple(std::mt19937& rng, const Grid& g, double strength) {
  struct Bump {
    double x, y, c, s, sa, sb, amp;
  };
  std::vector<Bump> bumps;
  const int n = std::uniform_int_distribution<int>(8, 12)(rng);
  for (int i = 0; i < n; ++i) {
    const double a = U(rng, 0, std::numbers::pi);
    // The axis is stored as the cosine and sine of its angle, with one spread along it and a
    // smaller range of spreads across it. About 60% of the bumps darken, the others brighten.
    bumps.push_back({U(rng, 0, g.w), U(rng, 0, g.h), std::cos(a), std::sin(a), U(rng, 0.05, 0.25) * g.w,
                     U(rng, 0.02, 0.1) * g.w, (U(rng, 0, 1) < 0.6 ? -1 : 1) * U(rng, 0.05, 0.15) * strength});
  }
  return SmoothField(g, [&](double x, double y) {
    double sum = 0;
    for (const Bump& b : bumps) {
      // Turns the offset from the bump's centre into distances along and across its axis, so each
      // bump is a rotated Gaussian.
      const double u = (x - b.x) * b.c + (y - b.y) * b.s, v = -(x - b.x) * b.s + (y - b.y) * b.c;
      sum += b.amp * std::exp(-0.5 * (u * u / (b.sa * b.sa) + v * v / (b.sb * b.sb)));
    }
    // Many overlapping bumps could add up to near black or glaring light; the clamp bounds the sum
    // at the coarse grid points.
    return std::clamp(0.95 + sum, 0.55, 1.05);
  });
}

// A point `along` the edge (0..1) and `depth` into the page from it (fractions of the page).
cv::Point FromEdge(int edge, double along, double depth, int w, int h) {
  // A negative depth gives a point outside the page. For edge 2 on a 2480x3508 page, along 0.5 and
  // depth 0.25 give (1240, 2631).
  switch (edge) {
    case 0: return {static_cast<int>(along * w), static_cast<int>(depth * h)};        // top
    case 1: return {static_cast<int>((1 - depth) * w), static_cast<int>(along * h)};  // right
    case 2: return {static_cast<int>(along * w), static_cast<int>((1 - depth) * h)};  // bottom
    default: return {static_cast<int>(depth * w), static_cast<int>(along * h)};       // left
  }
}

// The outline of a hand reaching in from an edge (a palm and rounded fingers), or of a phone
// held over the page (a long straight-sided block).
std::vector<cv::Point> CasterOutline(std::mt19937& rng, int w, int h) {
  const int edge = std::uniform_int_distribution<int>(0, 3)(rng);
  const double a0 = U(rng, 0.05, 0.5), a1 = a0 + U(rng, 0.25, 0.45), depth = U(rng, 0.25, 0.45);
  // The outline starts and ends slightly outside the page, so the shadow runs through the edge
  // without a lit strip along it.
  std::vector<cv::Point> poly{FromEdge(edge, a0, -0.02, w, h)};
  if (U(rng, 0, 1) < 0.6) {
    const int fingers = std::uniform_int_distribution<int>(3, 4)(rng);
    poly.push_back(FromEdge(edge, a0 + 0.03, 0.55 * depth, w, h));
    for (int f = 0; f < fingers; ++f) {
      // Each finger has an equal slot of the span and fills 60% of it, leaving gaps between
      // neighbours.
      const double s = a0 + (a1 - a0) * (f + 0.5) / fingers, half = 0.3 * (a1 - a0) / fingers;
      const double tip = depth * U(rng, 0.8, 1.0);
      for (int k = 0; k <= 6; ++k) {  // a rounded fingertip
        const double t = std::numbers::pi * k / 6;
        // As t goes from 0 to pi, the points run from one side of the finger over the tip to the
        // other, reaching `tip` at k = 3.
        poly.push_back(FromEdge(edge, s - half * std::cos(t), tip - 0.1 * depth + 0.1 * depth * std::sin(t), w, h));
      }
      // The dip between fingers lies at 0.65 of the depth. Fingertip arcs begin no shallower than
      // 0.8 - 0.1 = 0.7 of it, so each finger always stands out.
      poly.push_back(FromEdge(edge, s + (a1 - a0) / fingers / 2, 0.65 * depth, w, h));
    }
  } else {
    // Both far corners shift by the same amount, so the two long sides stay parallel, only
    // slanted.
    const double skew = U(rng, -0.1, 0.1);
    poly.push_back(FromEdge(edge, a0 + skew, depth, w, h));
    poly.push_back(FromEdge(edge, a1 + skew, depth, w, h));
  }
  poly.push_back(FromEdge(edge, a1, -0.02, w, h));
  return poly;
}

// A hard cast shadow: `light` inside the outline, a penumbra of a few pixels.
cv::Mat HardShadow(std::mt19937& rng, int w, int h, double light) {
  cv::Mat inside = cv::Mat::zeros(h, w, CV_8U);
  const std::vector<std::vector<cv::Point>> polys{CasterOutline(rng, w, h)};
  // Filled on an 8-bit image because OpenCV antialiases only those; the result becomes float
  // afterwards.
  cv::fillPoly(inside, polys, cv::Scalar(255), cv::LINE_AA);
  cv::Mat field;
  // Maps 0 to full light and 255 to `light`. With light = 0.4 the factor is -0.6 / 255, so 255
  // gives 1 - 0.6 = 0.4.
  inside.convertTo(field, CV_32F, -(1 - light) / 255.0, 1.0);
  // The blur's sigma is 1.5 to 3.5 pixels at a width of 2480 and shrinks with the page, but not
  // below half of that, so the edge never becomes a bare step.
  const double penumbra = U(rng, 1.5, 3.5) * std::max(0.5, w / 2480.0);
  cv::GaussianBlur(field, field, cv::Size(), penumbra);
  return field;
}

// A soft wide shadow: a large blurred ellipse down to `light`.
cv::Mat SoftShadow(std::mt19937& rng, const Grid& g, double light) {
  cv::Mat inside = cv::Mat::zeros(g.ch, g.cw, CV_32F);
  const cv::Point centre(static_cast<int>(U(rng, 0, 1) * g.cw), static_cast<int>(U(rng, 0, 1) * g.ch));
  const cv::Size axes(static_cast<int>(U(rng, 0.3, 0.6) * g.cw), static_cast<int>(U(rng, 0.2, 0.5) * g.ch));
  cv::ellipse(inside, centre, axes, U(rng, 0, 180), 0, 360, cv::Scalar(1), cv::FILLED);
  // The sigma is in coarse cells: for 310 cells it is 24.8, or about 198 page pixels. Such a blur
  // can lower a small ellipse's peak below 1, so the shadow may stay lighter than `light`.
  cv::GaussianBlur(inside, inside, cv::Size(), 0.08 * g.cw);
  cv::Mat coarse = 1 - (1 - light) * inside, full;
  cv::resize(coarse, full, cv::Size(g.w, g.h), 0, 0, cv::INTER_CUBIC);
  return full;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FlatPage MakeFlatPage(unsigned seed, int width, int height, bool highlight) {
  // One generator feeds the layout, colours, marks and grain in turn. PageLayout chooses the band
  // and DrawHighlight draws no random numbers, so a page without the highlighter is otherwise the
  // same as the one with it.
  std::mt19937 rng(seed * 2654435761u + 17);
  FlatPage flat;
  flat.dpi = static_cast<int>(std::lround(300.0 * width / 2480));
  flat.page = Bitmap(width, height);
  // The layout gets the unrounded DPI, while flat.dpi is rounded. A width of 2480 counts as 300
  // DPI and 1240 as 150.
  const Layout layout = PageLayout(rng, width, height, 300.0 * width / 2480).Make();

  const QColor paper(static_cast<int>(U(rng, 240, 250)), static_cast<int>(U(rng, 237, 247)),
                     static_cast<int>(U(rng, 226, 240)));
  const int k = static_cast<int>(U(rng, 18, 40));
  const QColor ink(k, k, k + 4);
  Canvas canvas(flat.page.view(), paper);
  // The band is opaque, so it has to be drawn before the text it marks.
  if (highlight && !layout.highlight.isEmpty()) DrawHighlight(canvas, layout.highlight);
  if (!layout.picture.isEmpty()) DrawPicture(canvas, layout.picture, rng);
  for (const TextLine& line : layout.lines) {
    DrawText(canvas, line, ink);
    // The lines are stored in reading order, so the truth text follows the order in which OCR
    // should meet them, one line each.
    flat.truth += Utf8(line.text) + '\n';
  }
  if (layout.stamp.x() >= 0) DrawStamp(canvas, layout.stamp, layout.stamp_radius, rng);
  DrawSignature(canvas, layout.signature, std::max(2.0, 4.0 * width / 2480), rng);
  // Drawing must be over before the grain changes the pixels, and the grain must be in before
  // MakeMasks reads the page's luma.
  const auto [ink_mask, text_mask] = canvas.Finish();
  AddPaperNoise(flat.page.view(), rng);
  MakeMasks(flat, ink_mask, text_mask);
  return flat;
}

// These names are matched against --field and become part of saved file names, so a change here
// also has to reach the usage text.
std::string_view FieldName(Field f) {
  switch (f) {
    case Field::kGradient: return "gradient";
    case Field::kHardShadow: return "hard-shadow";
    case Field::kSoftShadow: return "soft-shadow";
    case Field::kVignette: return "vignette";
    case Field::kCrumple: return "crumple";
    case Field::kCombined: return "combined";
  }
  return "?";
}

cv::Mat MakeField(Field f, unsigned seed, int width, int height) {
  // The field's number is part of the seed, so each kind of light has its own sequence. A run
  // limited to one field gets the same light as a full run.
  std::mt19937 rng(seed * 7919u + static_cast<unsigned>(f) * 104729u + 5);
  const Grid g = CoarseGrid(width, height);
  switch (f) {
    case Field::kGradient: return Gradient(rng, g, U(rng, 0.45, 0.55));
    case Field::kHardShadow: return HardShadow(rng, width, height, U(rng, 0.35, 0.55));
    case Field::kSoftShadow: return SoftShadow(rng, g, U(rng, 0.55, 0.7));
    case Field::kVignette: return Vignette(rng, g, U(rng, 0.55, 0.65));
    case Field::kCrumple: return Crumple(rng, g, 1.0);
    case Field::kCombined: {
      // Factors multiply, as stacked shadows do, so each part is milder than its standalone kind.
      // A point at 0.7 from the gradient and 0.8 from the vignette ends at 0.56 before the creases
      // and the hard shadow.
      cv::Mat light = Gradient(rng, g, U(rng, 0.65, 0.75));
      light = light.mul(Vignette(rng, g, U(rng, 0.75, 0.85)));
      light = light.mul(Crumple(rng, g, 0.6));
      return light.mul(HardShadow(rng, width, height, U(rng, 0.45, 0.6)));
    }
  }
  // Reached only for a value outside the enum, since every case above returns.
  throw std::invalid_argument("unknown field");
}

// Follows the order of a camera: slight lens blur, light and white balance, sensor noise, then
// JPEG. `light` must have the flat page's size, because both are read with the same row and
// column.
Bitmap MakePhoto(ConstBitmapView flat, const cv::Mat& light, Field f, unsigned seed) {
  std::mt19937 rng(seed * 31337u + static_cast<unsigned>(f) * 7u + 3);
  const double exposure = U(rng, 0.9, 1.0);
  const bool warm = U(rng, 0, 1) < 0.5;
  // B, G, R gains: warm light has less blue and a little less green.
  const double gain[3] = {exposure * (warm ? U(rng, 0.82, 0.9) : 1.0), exposure * (warm ? U(rng, 0.94, 0.97) : 1.0),
                          exposure};
  cv::Mat soft;
  // Blurred before the light is applied, so print edges soften while the shadow's edge keeps the
  // penumbra it was given.
  cv::GaussianBlur(AsConstMat(flat), soft, cv::Size(3, 3), 0.7);
  cv::Mat noise(flat.height(), flat.width(), CV_32FC3);
  cv::theRNG().state = rng();
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(1));

  Bitmap photo = Bitmap::ForOverwrite(flat.width(), flat.height());
  for (int y = 0; y < flat.height(); ++y) {
    const cv::Vec4b* in = soft.ptr<cv::Vec4b>(y);
    const float* l = light.ptr<float>(y);
    const cv::Vec3f* n = noise.ptr<cv::Vec3f>(y);
    Pixel* out = photo.row(y);
    for (int x = 0; x < flat.width(); ++x) {
      unsigned c[3];
      for (int k = 0; k < 3; ++k) {
        const double v = in[x][k] * l[x] * gain[k];
        // The noise grows with brightness. Paper at 245 under light 0.5 and gain 0.95 gives v =
        // 116.4 and a sigma of about 2.6, while black keeps 1.
        const double sigma = 1.0 + 0.15 * std::sqrt(v);  // read noise plus shot noise
        c[k] = static_cast<unsigned>(std::clamp(std::lround(v + sigma * n[x][k]), 0L, 255L));
      }
      // OpenCV holds the channels as B, G, R, while MakePixel takes red first, hence the reversed
      // indices.
      out[x] = MakePixel(255, c[2], c[1], c[0]);
    }
  }
  // Encoding and decoding again puts real compression artefacts into the photo. `jpeg` must stay
  // alive during decoding, which reads it through a span.
  const std::string jpeg = EncodeJpeg(photo.view(), 90);
  auto decoded = detail::DecodeJpeg(std::as_bytes(std::span(jpeg)), Bitmap::kMaxPixels);
  if (!decoded.error.empty()) throw std::runtime_error("JPEG round trip: " + decoded.error);
  // A member of a local is not moved on return by itself, so the move is spelled out.
  return std::move(decoded.bitmap);
}

}  // namespace quarvel::eval
