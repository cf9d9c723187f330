// Exporting saved documents: real PDFs checked with qpdf and poppler, real image files
// decoded back.
#include "document/export.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <array>
#include <map>

#include "codec/jpeg.hpp"
#include "document/pdf_writer.hpp"
#include "document_fixture.hpp"
#include "library_fixture.hpp"
#include "ocr/text_layer.hpp"
#include "store/files.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::Tool;

// A picture with fine texture everywhere (a lower quality makes it clearly smaller), the
// left quarter black so the way it is turned shows.
Bitmap Textured(int w, int h, unsigned seed) {
  Bitmap b(w, h);
  // The same seed gives the same picture, so sizes and pixels are repeatable between runs.
  unsigned s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A linear congruential step; unsigned overflow simply wraps, which the generator relies on.
      s = s * 1103515245u + 12345u;
      // Takes bits 16 to 22, because the low bits of such a generator repeat quickly. Adding 0 to
      // 127 to 96 gives 96 to 223.
      const unsigned v = 96 + ((s >> 16) & 127);
      // One channel is v itself and so at least 96, which keeps the textured part clear of the
      // limit of 60 that IsDark uses for black.
      b.at(x, y) = x < w / 4 ? MakePixel(255, 0, 0, 0) : MakePixel(255, v, (v * 3) & 255, 255 - v);
    }
  return b;
}

// Starts at 92 so that even a re-encode at 90 has something to save.
std::string TexturedJpeg(int w, int h, unsigned seed) { return EncodeJpeg(Textured(w, h, seed), 92); }

// Solid black up to its edges, so on a rendered white page the dark area is exactly the image.
std::string BlackJpeg(int w, int h) { return EncodeJpeg(Bitmap(w, h, MakePixel(255, 0, 0, 0)), 90); }

// One library with one document, plus a separate output folder, so the library and the exported
// files can be compared independently. Save fills in pages, rotate and pdf; until then they are
// empty.
struct SavedDocument {
  test::TempLibrary lib;
  std::string id = "1700000000001";
  std::vector<std::string> pages;
  // Degrees per page, indexed from 0, whereas the rotations handed to Save count pages from 1.
  std::vector<int> rotate;
  fs::path pdf;
  test::TempDir out;
};

// A document saved the way the save screen saves it, then pages turned with qpdf
// (rotations: page number 1-based -> degrees).
void Save(SavedDocument& d, const std::string& name, std::vector<std::string> pages,
          const std::map<int, int>& rotations = {}) {
  RecordStore store(d.lib.storage);
  // The row is shaped like one from the save screen: the size is the first page's bytes times the
  // page count, and more than one page makes it Multi.
  test::AddDocument(store,
                    test::Doc(d.id, name, "1", std::to_string(pages.front().size() * pages.size()),
                              pages.size() > 1 ? "Multi" : "Single", std::to_string(pages.size())),
                    false);
  test::WriteFile(store.JpgPath(d.id), pages.front());
  files::MakeDirs(store.PdfPath(d.id).parent_path());
  PdfDocument pdf(name, false, PageFit::kPaper);
  // An ASSERT leaves only this function, not the calling test, so a caller would go on with a
  // half-filled document and fail at its own checks.
  for (const auto& p : pages) ASSERT_EQ(pdf.AddPage(p), std::nullopt);
  ASSERT_TRUE(pdf.WriteFile(store.PdfPath(d.id)));
  d.pdf = store.PdfPath(d.id);
  d.rotate.assign(pages.size(), 0);
  for (auto [page, degrees] : rotations) {
    // qpdf does not write over its own input here, so the turned copy goes next to the PDF and is
    // then renamed over it. Later rounds start from the result of the earlier ones.
    const fs::path turned = d.pdf.string() + ".turned";
    // The plus sign adds to the turn a page already has. The pages start at 0 and the map holds a
    // page once, so the sum equals the degrees given.
    auto r = Tool("qpdf " + Quote(d.pdf) + " --rotate=+" + std::to_string(degrees) + ":" + std::to_string(page) + " " +
                  Quote(turned));
    ASSERT_EQ(r.status, 0) << r.out;
    fs::rename(turned, d.pdf);
    d.rotate[static_cast<std::size_t>(page - 1)] = degrees;
  }
  // Moved last, because the size, the JPEG copy, the PDF and the rotate list above are all made
  // from it.
  d.pages = std::move(pages);
}

// A portrait page, a landscape page turned a quarter clockwise, a grey page turned upside down.
void SaveThreePages(SavedDocument& d, const std::string& name = "Bills") {
  Save(d, name, {TexturedJpeg(793, 1122, 1), TexturedJpeg(900, 600, 2), test::GreyJpeg(400, 560)}, {{2, 90}, {3, 180}});
}

// ASSERT cannot be used in a function that returns a value. An unreadable PDF is therefore
// reported and an empty list returned, so the caller's check of the page count fails.
std::vector<ocr::PdfPageImage> PagesOf(const fs::path& pdf) {
  auto pages = ocr::ReadPageImages(test::ReadFile(pdf));
  EXPECT_TRUE(pages.has_value());
  return pages.value_or(std::vector<ocr::PdfPageImage>{});
}

// Without a password argument the PDF must open freely; with one, it is passed on to qpdf so that
// an encrypted file can be checked as well.
void ExpectCheckedPdf(const fs::path& pdf, const std::string& password = "") {
  auto r = Tool("qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") + Quote(pdf));
  EXPECT_EQ(r.status, 0) << r.out;
}

// Every file below `dir` with its bytes.
std::map<fs::path, std::string> Snapshot(const fs::path& dir) {
  std::map<fs::path, std::string> m;
  // A missing folder counts as empty, so a snapshot can be taken before an export has created
  // anything.
  if (!fs::exists(dir)) return m;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) m[e.path()] = test::ReadFile(e.path());
  return m;
}

Bitmap Decoded(const std::string& bytes) {
  // The limit is built from a 64-bit 1, because shifting a plain int by 40 would overflow.
  auto r = detail::DecodeJpeg(std::as_bytes(std::span(bytes.data(), bytes.size())), std::int64_t{1} << 40);
  EXPECT_EQ(r.error, "");
  return std::move(r.bitmap);
}

Bitmap DecodedFile(const fs::path& p) { return Decoded(test::ReadFile(p)); }

// Sets the format and leaves the other options at their defaults, which keep the original pages
// and no password.
ExportOptions As(ExportFormat format) {
  ExportOptions o;
  o.format = format;
  return o;
}

// JPEG compression smears black a little, so values up to 59 still count as dark.
bool IsDark(Pixel p) { return RedOf(p) < 60 && GreenOf(p) < 60 && BlueOf(p) < 60; }

// The export decodes every page of a thread into one bitmap: a page decoded over another of
// the same size (or of another size) must come out as it does on its own.
TEST(Export, DecodingIntoAReusedBitmapGivesTheFreshPixels) {
  const std::string a = TexturedJpeg(120, 90, 1), b = TexturedJpeg(120, 90, 2), c = test::GreyJpeg(50, 70);
  Bitmap reused;
  // The order matters: b covers a at the same size, the smaller grey c follows, and then a again
  // has to grow the bitmap back.
  for (const std::string* jpeg : {&a, &b, &c, &a}) {
    const std::string error =
        detail::DecodeJpegInto(std::as_bytes(std::span(jpeg->data(), jpeg->size())), 1 << 30, reused);
    // An empty string means success; the message itself is the error signal.
    ASSERT_EQ(error, "");
    const Bitmap fresh = Decoded(*jpeg);
    ASSERT_EQ(reused.width(), fresh.width());
    ASSERT_EQ(reused.height(), fresh.height());
    for (int y = 0; y < fresh.height(); ++y)
      ASSERT_TRUE(std::equal(fresh.view().row(y), fresh.view().row(y) + fresh.width(), reused.view().row(y))) << y;
  }
  const std::string broken = "not a jpeg";
  // Input that is no JPEG must come back as an error text, even though the bitmap already holds a
  // good picture.
  EXPECT_NE(detail::DecodeJpegInto(std::as_bytes(std::span(broken.data(), broken.size())), 1 << 30, reused), "");
}

TEST(Export, PdfOfTheOriginalPagesKeepsTheirBytesSizesAndTurns) {
  SavedDocument d;
  SaveThreePages(d);
  // Taken before the export so that the final comparison covers each file of the library, the
  // table included.
  const auto before = Snapshot(d.lib.root.path());
  // Default options on a folder: the PDF takes its name from the document.
  const ExportResult r = ExportDocument(d.lib.storage, d.id, {}, d.out.path());
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.files, std::vector<fs::path>{d.out / "Bills.pdf"});
  ExpectCheckedPdf(r.files[0]);
  const auto source = PagesOf(d.pdf), exported = PagesOf(r.files[0]);
  ASSERT_EQ(exported.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(exported[i].jpeg == d.pages[i]);  // the very bytes
    // The turn is carried over as the page's rotation, which is why the image bytes can stay
    // untouched.
    EXPECT_EQ(exported[i].rotate, d.rotate[i]);
    EXPECT_DOUBLE_EQ(exported[i].page_width, source[i].page_width);
    EXPECT_DOUBLE_EQ(exported[i].page_height, source[i].page_height);
  }
  const auto listed = test::ListImages(r.files[0]);
  ASSERT_EQ(listed.size(), 3u);
  // The grey page must not turn into a colour image on its way through the export.
  EXPECT_EQ(listed[2].color, "gray");
  EXPECT_EQ(listed[1].encoding, "jpeg");
  EXPECT_EQ(Snapshot(d.lib.root.path()), before);  // the document is only read
}

TEST(Export, A4AndLetterPagesHoldTheImageFittedAndCentredTheWayItIsTurned) {
  // Sides are given as short and long, since the same paper is used upright or lying depending on
  // the image.
  struct Case {
    ExportPageSize size;
    double short_side, long_side;
  };
  for (const Case c : {Case{ExportPageSize::kA4, 595.28, 841.89}, Case{ExportPageSize::kLetter, 612, 792}}) {
    SCOPED_TRACE(ExportPageSizeName(c.size));
    SavedDocument d;
    // Portrait; landscape; landscape turned a quarter (shows portrait); square; portrait
    // turned a quarter (shows landscape).
    Save(d, "Sizes",
         {BlackJpeg(300, 600), BlackJpeg(800, 400), BlackJpeg(800, 400), BlackJpeg(500, 500), BlackJpeg(300, 600)},
         {{3, 90}, {5, 270}});
    ExportOptions o;
    o.page_size = c.size;
    const ExportResult r = ExportDocument(d.lib.storage, d.id, o, d.out.path());
    ASSERT_TRUE(r.ok) << r.message;
    ExpectCheckedPdf(r.files[0]);
    const auto info = Tool("pdfinfo -f 1 -l 5 " + Quote(r.files[0]));
    ASSERT_EQ(info.status, 0) << info.out;
    // pdfinfo gives the MediaBox, which /Rotate turns with the image: landscape where the
    // unturned image is; the pages as shown are checked on the rendered pages below.
    const bool media_landscape[] = {false, true, true, false, false};
    const bool shown_landscape[] = {false, true, false, false, true};
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // pdfinfo pads the page number when a range is asked for, hence the four blanks in the
      // label.
      const std::string size = test::InfoField(info.out, "Page    " + std::to_string(i + 1) + " size");
      double w = 0, h = 0;
      // Reads the two numbers and ignores what follows them, such as the name of the paper.
      ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &w, &h), 2) << size;
      EXPECT_NEAR(w, media_landscape[i] ? c.long_side : c.short_side, 0.01);
      EXPECT_NEAR(h, media_landscape[i] ? c.short_side : c.long_side, 0.01);
      EXPECT_EQ(test::InfoField(info.out, "Page    " + std::to_string(i + 1) + " rot"),
                std::to_string(d.rotate[static_cast<std::size_t>(i)]));
    }
    // Rendered: the black image touches two opposite edges and leaves equal margins at
    // the other two.
    const auto rendered = test::RenderPages(r.files[0], d.out.path());
    ASSERT_EQ(rendered.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const auto& p = rendered[static_cast<std::size_t>(i)];
      EXPECT_EQ(p.width > p.height, shown_landscape[i]);
      // Starts as an inside-out box, so the first dark pixel sets all four sides. If none is
      // found, bottom stays at -1 and the check after the loop stops the test.
      int top = p.height, bottom = -1, left = p.width, right = -1;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          if (p.at(x, y) < 128) {
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
          }
      ASSERT_GE(bottom, 0);
      // Margins are counted in whole pixels. For 300 x 600 on A4 the height decides: the scale is
      // 841.89 / 600 = 1.403, the image is 420.9 points wide, and 87.2 points remain on the left
      // and on the right.
      const int margin_x_left = left, margin_x_right = p.width - 1 - right;
      const int margin_y_top = top, margin_y_bottom = p.height - 1 - bottom;
      // Rendering rounds the edges to pixels, so two equal margins may come out one pixel apart.
      EXPECT_LE(std::abs(margin_x_left - margin_x_right), 1);
      EXPECT_LE(std::abs(margin_y_top - margin_y_bottom), 1);
      EXPECT_LE(std::min(margin_x_left, margin_y_top), 1);  // as large as fits
      // A square on an upright page is limited by the width, so it must span the page from side to
      // side.
      if (i == 3) {
        EXPECT_LE(std::abs(right - left - (p.width - 1)), 1);  // square: full width
      }
    }
  }
}

// The words pdftotext -bbox finds on page 1: (xMin, yMin, xMax, yMax) in points from the top left.
std::vector<std::array<double, 4>> WordBoxes(const fs::path& pdf) {
  // With -bbox, pdftotext prints one word element with four coordinates for each word instead of
  // plain text.
  const auto r = Tool("pdftotext -bbox -f 1 -l 1 " + Quote(pdf) + " -");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::array<double, 4>> boxes;
  // Searching on from at + 1 steps past the match just handled; otherwise the loop would find the
  // same word again.
  for (std::size_t at = r.out.find("<word "); at != std::string::npos; at = r.out.find("<word ", at + 1)) {
    std::array<double, 4> b{};
    // sscanf returns the number of values it read. A line with fewer than four is skipped, which
    // then shows in the caller's count.
    if (std::sscanf(r.out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b[0], &b[1],
                    &b[2], &b[3]) == 4)
      boxes.push_back(b);
  }
  return boxes;
}

TEST(Export, TheTextLayerMovesWithTheImageOntoA4AndStaysOnReencodedPages) {
  SavedDocument d;
  Save(d, "Invoice", {TexturedJpeg(1000, 700, 8)});
  ocr::PageText text;
  // The text layer is given in pixels of the page image, so its size must match the 1000 x 700
  // JPEG saved above.
  text.width = 1000;
  text.height = 700;
  text.dpi = 100;
  text.words = {{"Invoice", {100, 200, 400, 260}, 90}, {"4711", {450, 200, 600, 260}, 90}};
  // The line's box spans both words: 100 to 600 across and 200 to 260 down.
  text.lines = {{{100, 200, 600, 260}, 250, 0, 2, -1}};
  text.text = "Invoice 4711\n";
  // A span over a single PageText, as the document has one page.
  const auto layered = ocr::WithTextLayer(test::ReadFile(d.pdf), std::span(&text, 1));
  ASSERT_TRUE(layered.has_value());
  // Replaces the saved PDF, so the export starts from a page that already carries text.
  test::WriteFile(d.pdf, *layered);
  // Measured in the source with the same tool, so the comparison below does not depend on how the
  // layer was placed.
  const auto source = WordBoxes(d.pdf);
  ASSERT_EQ(source.size(), 2u);
  const auto page = PagesOf(d.pdf).at(0);

  ExportOptions o;
  o.page_size = ExportPageSize::kA4;
  // A quality forces the image to be encoded again, so this also checks that the words survive
  // when the image bytes are exchanged.
  o.jpeg_quality = 50;
  const ExportResult r = ExportDocument(d.lib.storage, d.id, o, d.out.path());
  ASSERT_TRUE(r.ok) << r.message;
  ExpectCheckedPdf(r.files[0]);
  EXPECT_NE(Tool("pdftotext " + Quote(r.files[0]) + " -").out.find("Invoice 4711"), std::string::npos);
  // The old page fitted on landscape A4: scaled by f, centred; the words go the same way.
  const double f = std::min(kA4HeightPt / page.page_width, kA4WidthPt / page.page_height);
  // Half of the space left over in each direction. Because the page is centred, y0 is the same
  // whether it is measured from the top or from the bottom.
  const double x0 = (kA4HeightPt - f * page.page_width) / 2, y0 = (kA4WidthPt - f * page.page_height) / 2;
  // Makes sure the page really grows; with a scale near 1 the position check could pass for words
  // that had not moved.
  EXPECT_GT(f, 1.3);
  const auto exported = WordBoxes(r.files[0]);
  ASSERT_EQ(exported.size(), 2u);
  // Even indexes are x values and take x0, odd ones are y values and take y0. Half a point of
  // difference is allowed.
  for (std::size_t w = 0; w < 2; ++w)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(exported[w][k], (k % 2 ? y0 : x0) + f * source[w][k], 0.5) << w << k;
}

TEST(Export, ALowerQualityGivesSmallerImagesTheSameOnOneThreadAndOnMany) {
  SavedDocument d;
  SaveThreePages(d);
  std::map<int, std::int64_t> sizes;
  std::string first_run;
  // Goes from high to low quality, and the sizes are kept by quality for the comparison after the
  // loop.
  for (int quality : {90, 60, 30}) {
    SCOPED_TRACE(quality);
    ExportOptions o;
    o.jpeg_quality = quality;
    // Runs once on a single thread and once on eight. Pages may finish in a different order, but
    // each image must come out in its place and with the same bytes.
    o.threads = 1;
    const fs::path one = d.out / ("one-" + std::to_string(quality) + ".pdf");
    const fs::path many = d.out / ("many-" + std::to_string(quality) + ".pdf");
    ASSERT_TRUE(ExportDocument(d.lib.storage, d.id, o, one).ok);
    o.threads = 8;
    ASSERT_TRUE(ExportDocument(d.lib.storage, d.id, o, many).ok);
    ExpectCheckedPdf(one);
    const auto on_one = PagesOf(one), on_many = PagesOf(many);
    ASSERT_EQ(on_one.size(), on_many.size());
    // Compares the images page by page, not the two files as a whole.
    for (std::size_t i = 0; i < on_one.size(); ++i) EXPECT_TRUE(on_one[i].jpeg == on_many[i].jpeg) << i;
    sizes[quality] = static_cast<std::int64_t>(fs::file_size(one));
    const auto pages = PagesOf(one);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // With a quality set, the original bytes must not simply be passed through.
      EXPECT_FALSE(pages[i].jpeg == d.pages[i]);
      EXPECT_EQ(pages[i].rotate, d.rotate[i]);
      // The image itself is not turned: the page's /Rotate turns it.
      const auto frame = ocr::ReadPageImages(test::ReadFile(d.pdf))->at(i);
      EXPECT_EQ(pages[i].width, frame.width);
      EXPECT_EQ(pages[i].height, frame.height);
      EXPECT_DOUBLE_EQ(pages[i].page_width, frame.page_width);
    }
  }
  // Even the highest of the three qualities has to beat the saved document, which was made from
  // the original JPEGs.
  EXPECT_LT(sizes[90], static_cast<std::int64_t>(fs::file_size(d.pdf)));
  EXPECT_LT(sizes[60], sizes[90]);
  EXPECT_LT(sizes[30], sizes[60]);
}

TEST(Export, APasswordEncryptsWithAes256AndIsWrittenNowhere) {
  SavedDocument d;
  SaveThreePages(d);
  const std::string password = "Correct-Horse-7431";
  ExportOptions o;
  o.password = password;
  // Encryption is tested together with a new page size, so the turned page 2 can be checked on
  // portrait A4 below.
  o.page_size = ExportPageSize::kA4;
  const ExportResult r = ExportDocument(d.lib.storage, d.id, o, d.out / "locked.pdf");
  ASSERT_TRUE(r.ok) << r.message;
  const fs::path pdf = r.files.at(0);
  // The result's message may be shown to the user, so it must not repeat the password.
  EXPECT_EQ(r.message.find(password), std::string::npos);
  EXPECT_EQ(Tool("qpdf --requires-password " + Quote(pdf)).status, 0);  // 0: a password is needed
  ExpectCheckedPdf(pdf, password);
  const auto shown = Tool("qpdf --show-encryption --password=" + password + " " + Quote(pdf));
  // Revision 6 of the PDF security handler together with AESv3 is AES with a 256-bit key.
  EXPECT_NE(shown.out.find("R = 6"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("AESv3"), std::string::npos) << shown.out;
  // The one password has to open the file both as user password and as owner password.
  for (const std::string flag : {"-upw", "-opw"}) {
    // 10 dpi is enough to tell the page's orientation, and -singlefile keeps the page number out
    // of the output name, so the image can be found again.
    const auto page = Tool("pdftoppm -r 10 -f 2 -l 2 -singlefile -png " + flag + " " + password + " " + Quote(pdf) +
                           " " + Quote(d.out / ("page" + flag)));
    EXPECT_EQ(page.status, 0) << page.out;
    const cv::Mat m = cv::imread((d.out / ("page" + flag + ".png")).string());
    EXPECT_GT(m.rows, m.cols);  // page 2, landscape turned a quarter, is shown on portrait A4
  }
  // Rendering must fail without a password and with a wrong one; otherwise the file would not be
  // protected in practice.
  EXPECT_NE(Tool("pdftoppm -r 10 -png " + Quote(pdf) + " " + Quote(d.out / "nopw")).status, 0);
  EXPECT_NE(Tool("pdftoppm -r 10 -png -upw wrong " + Quote(pdf) + " " + Quote(d.out / "bad")).status, 0);
  // Only the encrypted PDF came about, and no file anywhere holds the password.
  for (const auto& [path, bytes] : Snapshot(d.lib.root.path()))
    EXPECT_EQ(bytes.find(password), std::string::npos) << path;
  for (const auto& [path, bytes] : Snapshot(d.out.path())) EXPECT_EQ(bytes.find(password), std::string::npos) << path;
  // Without one, nothing asks for it.
  const ExportResult plain = ExportDocument(d.lib.storage, d.id, {}, d.out / "open.pdf");
  ASSERT_TRUE(plain.ok);
  // qpdf answers 2 here when a file is not encrypted at all.
  EXPECT_EQ(Tool("qpdf --requires-password " + Quote(plain.files[0])).status, 2);
}

TEST(Export, JpegImagesAreTheVeryBytesOrReencodedUpright) {
  SavedDocument d;
  SaveThreePages(d);
  // With no quality given, the stored JPEGs are handed out as they are. Page 2 therefore keeps its
  // unturned pixels; the turn is applied only when a page is encoded again.
  const ExportResult original = ExportDocument(d.lib.storage, d.id, As(ExportFormat::kJpg), d.out.path());
  ASSERT_TRUE(original.ok) << original.message;
  ASSERT_EQ(original.files,
            (std::vector<fs::path>{d.out / "Bills 1.jpg", d.out / "Bills 2.jpg", d.out / "Bills 3.jpg"}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(test::ReadFile(original.files[i]) == d.pages[i]) << i;

  ExportOptions o = As(ExportFormat::kJpg);
  o.jpeg_quality = 40;
  // The folder does not exist yet. Since the format yields several images, the target is taken as
  // the folder to put them in.
  const ExportResult smaller = ExportDocument(d.lib.storage, d.id, o, d.out / "small");
  ASSERT_TRUE(smaller.ok) << smaller.message;
  ASSERT_EQ(smaller.files.size(), 3u);
  EXPECT_EQ(smaller.files[0], d.out / "small" / "Bills 1.jpg");
  // Compares the two textured pages; the grey third page is left out of the size check.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_LT(fs::file_size(smaller.files[i]), d.pages[i].size()) << i;
  // Page 2 (900 x 600, black on its left) turned a quarter clockwise: 600 x 900, black on top.
  const Bitmap turned = DecodedFile(smaller.files[1]);
  ASSERT_EQ(turned.width(), 600);
  ASSERT_EQ(turned.height(), 900);
  // The black quarter was 225 of 900 columns wide and now fills the top 225 rows, so y = 20 lies
  // inside it and y = 880 far outside.
  EXPECT_TRUE(IsDark(turned.view().at(300, 20)));
  EXPECT_FALSE(IsDark(turned.view().at(300, 880)));
  const Bitmap upright = DecodedFile(smaller.files[0]);
  EXPECT_EQ(upright.width(), 793);
  // Page 1 has no turn, so its black strip of 793 / 4 = 198 columns must still be on the left.
  EXPECT_TRUE(IsDark(upright.view().at(20, 500)));
}

TEST(Export, PngImagesAreDecodedAndTurned) {
  SavedDocument d;
  SaveThreePages(d);
  const ExportResult r = ExportDocument(d.lib.storage, d.id, As(ExportFormat::kPng), d.out.path());
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files[2], d.out / "Bills 3.png");
  // IMREAD_UNCHANGED keeps the channels as stored. By default OpenCV would expand the grey page to
  // three, and the check for one channel could not work.
  const cv::Mat first = cv::imread(r.files[0].string(), cv::IMREAD_UNCHANGED);
  const cv::Mat second = cv::imread(r.files[1].string(), cv::IMREAD_UNCHANGED);
  const cv::Mat third = cv::imread(r.files[2].string(), cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(first.empty() || second.empty() || third.empty());
  EXPECT_EQ(first.channels(), 3);
  EXPECT_EQ(third.channels(), 1);  // a grey page stays grey
  EXPECT_EQ(std::make_pair(first.cols, first.rows), std::make_pair(793, 1122));
  // The quarter turn swaps the sides of the 900 x 600 page; the half turn of the third page keeps
  // them.
  EXPECT_EQ(std::make_pair(second.cols, second.rows), std::make_pair(600, 900));
  EXPECT_EQ(std::make_pair(third.cols, third.rows), std::make_pair(400, 560));
  // Lossless: the first page is the decoded JPEG pixel for pixel.
  const Bitmap decoded = Decoded(d.pages[0]);
  // Differences are counted and checked once, as a wrong picture could otherwise report hundreds
  // of thousands of the 793 x 1122 pixels.
  int differing = 0;
  for (int y = 0; y < first.rows; ++y)
    for (int x = 0; x < first.cols; ++x) {
      // OpenCV stores a pixel as blue, green, red, so index 0 is compared with blue and index 2
      // with red.
      const cv::Vec3b bgr = first.at<cv::Vec3b>(y, x);
      const Pixel p = decoded.view().at(x, y);
      differing += bgr[0] != BlueOf(p) || bgr[1] != GreenOf(p) || bgr[2] != RedOf(p);
    }
  EXPECT_EQ(differing, 0);
  // The quarter-turned page: black on top.
  EXPECT_LT(second.at<cv::Vec3b>(20, 300)[2], 60);
  // Index 2 is red, which is 0 in the black part and starts at 96 in the texture.
  EXPECT_GT(second.at<cv::Vec3b>(880, 300)[2], 60);
}

TEST(Export, EachQuarterTurnTurnsThePixelsClockwise) {
  // 300 x 200, black on its left quarter: where the black ends up after each turn.
  SavedDocument d;
  // The three pages come from the same seed, so the turn is the only thing that can make their
  // results differ.
  Save(d, "Turns", {TexturedJpeg(300, 200, 9), TexturedJpeg(300, 200, 9), TexturedJpeg(300, 200, 9)},
       {{1, 90}, {2, 180}, {3, 270}});
  const ExportResult r = ExportDocument(d.lib.storage, d.id, As(ExportFormat::kPng), d.out.path());
  ASSERT_TRUE(r.ok) << r.message;
  struct Case {
    int w, h;
    // One point that must fall inside the black quarter after the turn and one at the opposite end
    // that must not.
    int dark_x, dark_y, light_x, light_y;
  };
  // The black strip is 75 pixels deep. A quarter turn moves it from the left to the top, a half
  // turn to the right (x = 280 is beyond 225), and three quarters to the bottom.
  const Case cases[] = {{200, 300, 100, 20, 100, 280}, {300, 200, 280, 100, 20, 100}, {200, 300, 100, 280, 100, 20}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const cv::Mat m = cv::imread(r.files.at(i).string());
    ASSERT_EQ(m.cols, cases[i].w);
    ASSERT_EQ(m.rows, cases[i].h);
    // at takes the row first, so y comes before x.
    EXPECT_LT(m.at<cv::Vec3b>(cases[i].dark_y, cases[i].dark_x)[2], 60);
    EXPECT_GT(m.at<cv::Vec3b>(cases[i].light_y, cases[i].light_x)[2], 60);
  }
}

TEST(Export, NothingIsOverwrittenAFreeNameIsPickedInAFolder) {
  SavedDocument d;
  // A slash would split the file name into folders, so the exported name carries an underscore in
  // its place.
  Save(d, "Tax / 2024", {TexturedJpeg(200, 300, 3), TexturedJpeg(200, 300, 4)});
  const auto a = ExportDocument(d.lib.storage, d.id, {}, d.out.path());
  // The same export again: a folder as target means that a free name is looked for, so the second
  // file gets (2).
  const auto b = ExportDocument(d.lib.storage, d.id, {}, d.out.path());
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.files[0], d.out / "Tax _ 2024.pdf");
  EXPECT_EQ(b.files[0], d.out / "Tax _ 2024 (2).pdf");
  // Images: one taken page name moves the whole set to the next free name.
  test::WriteFile(d.out / "Tax _ 2024 2.jpg", "mine");
  const auto c = ExportDocument(d.lib.storage, d.id, As(ExportFormat::kJpg), d.out.path());
  ASSERT_TRUE(c.ok) << c.message;
  // The free page 1 name is not used either, so the images of one export keep a common base name.
  EXPECT_EQ(c.files, (std::vector<fs::path>{d.out / "Tax _ 2024 (2) 1.jpg", d.out / "Tax _ 2024 (2) 2.jpg"}));
  EXPECT_EQ(test::ReadFile(d.out / "Tax _ 2024 2.jpg"), "mine");
  // A named file that exists is refused, and stays as it was.
  test::WriteFile(d.out / "named.pdf", "mine");
  // A file named by the caller is not renamed to a free name: the export stops and says why.
  const auto refused = ExportDocument(d.lib.storage, d.id, {}, d.out / "named.pdf");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("exists already"), std::string::npos) << refused.message;
  EXPECT_EQ(test::ReadFile(d.out / "named.pdf"), "mine");
}

TEST(Export, RefusalsChangeNothing) {
  SavedDocument d;
  SaveThreePages(d);
  test::WriteFile(d.out / "a file", "mine");
  // Each of these breaks a single rule, so the message can be matched to its cause.
  ExportOptions quality0, quality101, jpg_a4, png_password, png_quality;
  // 0 and 101 lie just outside the accepted range of 1 to 100.
  quality0.jpeg_quality = 0;
  quality101.jpeg_quality = 101;
  jpg_a4.format = ExportFormat::kJpg;
  jpg_a4.page_size = ExportPageSize::kA4;
  png_password.format = ExportFormat::kPng;
  png_password.password = "secret-pw";
  png_quality.format = ExportFormat::kPng;
  png_quality.jpeg_quality = 50;
  const ExportOptions jpg = As(ExportFormat::kJpg), pdf = As(ExportFormat::kPdf);
  struct Case {
    std::string what, id;
    ExportOptions options;
    fs::path target;
    // A part of the expected message, searched for in the whole text, so the wording around it may
    // change.
    std::string message;
  };
  const Case cases[] = {
      {"unknown id", "1700000000999", pdf, d.out.path(), "No document has the id"},
      {"quality 0", d.id, quality0, d.out.path(), "from 1 to 100"},
      {"quality 101", d.id, quality101, d.out.path(), "from 1 to 100"},
      {"page size for images", d.id, jpg_a4, d.out.path(), "PDF only"},
      {"password for images", d.id, png_password, d.out.path(), "PDF only"},
      {"quality for PNG", d.id, png_quality, d.out.path(), "PNG"},
      {"missing folder", d.id, pdf, d.out / "no" / "such.pdf", "does not exist"},
      {"images into a file", d.id, jpg, d.out / "a file", "not a folder"},
      {"a file as folder", d.id, pdf, d.out / "a file" / "x.pdf", "does not exist"},
      {"no target", d.id, pdf, fs::path(), "No place"},
  };
  const auto library = Snapshot(d.lib.root.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a stray file is blamed on the refusal that made it.
    const auto out = Snapshot(d.out.path());
    const ExportResult r = ExportDocument(d.lib.storage, c.id, c.options, c.target);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(Snapshot(d.out.path()), out);
    EXPECT_EQ(test::FileNames(d.out.path()), std::vector<std::string>{"a file"});
    EXPECT_EQ(Snapshot(d.lib.root.path()), library);
    // Applies to each case, but counts for the one that sets a password: the refusal must not
    // quote it.
    EXPECT_EQ(r.message.find("secret-pw"), std::string::npos);
  }
}

TEST(Export, AWriteThatFailsLeavesNothingBehind) {
  SavedDocument d;
  // Two small pages followed by a much larger one, so the failure comes late, after good pages
  // have been handled.
  Save(d, "Growing", {TexturedJpeg(200, 200, 5), TexturedJpeg(200, 200, 6), TexturedJpeg(800, 800, 7)});
  for (ExportFormat format : {ExportFormat::kPdf, ExportFormat::kJpg}) {
    SCOPED_TRACE(ExportFormatName(format));
    // Declared outside the block so that the result can be checked after the size limit is lifted.
    ExportResult r;
    {
      // The first pages fit, the last one and the whole document do not.
      test::ScopedFileSizeLimit limit(d.pages[0].size() + 1000);
      r = ExportDocument(d.lib.storage, d.id, As(format), d.out / "made");
    }
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Cannot"), std::string::npos) << r.message;
    // Nothing may remain in the output folder, even though the first two pages fit under the
    // limit.
    EXPECT_EQ(test::FileNames(d.out.path()), std::vector<std::string>{});
  }
}

TEST(Export, TheEstimateIsExactForOriginalsAndCloseForReencodedPages) {
  SavedDocument d;
  std::vector<std::string> pages;
  for (unsigned i = 0; i < 6; ++i) pages.push_back(TexturedJpeg(600, 840, 10 + i));
  // The turned page makes the estimate deal with a page that is rotated for images.
  Save(d, "Estimate", std::move(pages), {{2, 90}});
  struct Case {
    ExportFormat format;
    std::optional<int> quality;
    std::string password;
    // The share of the real size by which the estimate may be off, so 0.1 allows 10 percent; it is
    // not used when exact is set.
    double tolerance;  // relative
    bool exact;
  };
  const Case cases[] = {
      {ExportFormat::kPdf, std::nullopt, "", 0, true},
      {ExportFormat::kJpg, std::nullopt, "", 0, true},
      {ExportFormat::kPdf, std::nullopt, "pw", 0.01, false},
      {ExportFormat::kPdf, 50, "", 0.1, false},
      {ExportFormat::kJpg, 30, "", 0.1, false},
      {ExportFormat::kPng, std::nullopt, "", 0.1, false},
  };
  // Gives each case a target of its own, so no export meets the files of an earlier one.
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ExportFormatName(c.format)) + " " + std::to_string(c.quality.value_or(0)) + c.password);
    ExportOptions o = As(c.format);
    o.jpeg_quality = c.quality;
    o.password = c.password;
    // Runs before the export with the same options, so it cannot draw on a finished file.
    const ExportEstimate e = EstimateExportSize(d.lib.storage, d.id, o);
    ASSERT_TRUE(e.ok) << e.message;
    EXPECT_EQ(e.exact, c.exact);
    const ExportResult r = ExportDocument(d.lib.storage, d.id, o, d.out / std::to_string(k++));
    ASSERT_TRUE(r.ok) << r.message;
    // An image export yields one file per page, so the estimate is compared with the sum of the
    // files.
    std::int64_t actual = 0;
    for (const auto& f : r.files) actual += static_cast<std::int64_t>(fs::file_size(f));
    // Originals are copied unchanged, so their total must match to the byte. Encrypted or newly
    // encoded output only has to fall within the case's tolerance.
    if (c.exact)
      EXPECT_EQ(e.bytes, actual);
    else
      EXPECT_NEAR(static_cast<double>(e.bytes), static_cast<double>(actual), c.tolerance * actual);
  }
  // An unknown id must give a failed estimate, not a size of zero that looks valid.
  EXPECT_FALSE(EstimateExportSize(d.lib.storage, "1700000000999", {}).ok);
}

}  // namespace
}  // namespace quarvel
