/*
 * Checks the route from raw JPEG bytes to a finished PDF. The lower tests call the header reader,
 * page sizing and text encoding directly with hand-built input and worked numbers. The document
 * tests add JPEG pages, call Finish once, save the result and let qpdf, pdfinfo and pdfimages
 * judge it, so the writer is measured against independent readers rather than its own output.
 * Those tests therefore need these command-line tools on the machine.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "comma_locale.hpp"
#include "document/jpeg_header.hpp"
#include "document/pdf_writer.hpp"
#include "document_fixture.hpp"
#include "test_support.hpp"

namespace quarvel {
namespace {

using test::Tool;

// Takes ints so that values above 127 need no cast at the call site, and appends one at a time so
// that zero bytes survive, which a string built from a plain literal would cut off.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// The span only views the caller's string; a temporary argument is fine because it lives until the
// full expression ends.
std::optional<JpegFrame> ReadFrame(const std::string& bytes, std::string* why = nullptr) {
  return ReadJpegFrame(std::as_bytes(std::span(bytes.data(), bytes.size())), why);
}

// SOI, then a frame header of the given marker, precision, size and components.
std::string Frame(int marker, int precision, int h, int w, int comps) {
  std::string s = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00});  // a short APP0 to skip
  // The length counts itself (2), precision (1), height (2), width (2) and component count (1),
  // then three bytes per component: 3 components give 17, or 0x00 0x11.
  const int len = 8 + 3 * comps;
  // The doubled 0xFF is a legal fill byte before the marker, so every frame built here also
  // requires the reader to skip padding. Sizes are big-endian, with height before width.
  s += Bytes({0xFF, 0xFF, marker, len >> 8, len & 0xFF, precision, h >> 8, h & 0xFF, w >> 8, w & 0xFF, comps});
  // Each component is an id counted from 1, 1x1 sampling (0x11) and quantisation table 0.
  for (int i = 0; i < comps; ++i) s += Bytes({i + 1, 0x11, 0});
  return s;
}

TEST(JpegFrame, ReadsTheFrameOfRealJpegs) {
  auto rgb = ReadFrame(test::HalfBlackJpeg(37, 21));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->width, 37);
  EXPECT_EQ(rgb->height, 21);
  EXPECT_EQ(rgb->components, 3);
  EXPECT_EQ(rgb->precision, 8);

  auto grey = ReadFrame(test::GreyJpeg(16, 9));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->components, 1);

  std::vector<uchar> prog;
  // cv::Mat takes rows first, so this is 40 high and 30 wide; unequal sides would expose a swap in
  // the reader.
  cv::imencode(".jpg", cv::Mat(40, 30, CV_8UC3, cv::Scalar(1, 2, 3)), prog, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  auto p = ReadFrame(std::string(prog.begin(), prog.end()));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->progressive);
  EXPECT_EQ(p->width, 30);
  EXPECT_EQ(p->height, 40);
}

TEST(JpegFrame, RefusesWhatCannotBeEmbedded) {
  const std::string good = Frame(0xC0, 8, 10, 20, 3);
  // The unmodified frame has to be accepted first, otherwise the refusals below could come from a
  // mistake in the Frame helper instead of the altered field.
  ASSERT_TRUE(ReadFrame(good));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"PNG", "\x89PNG\r\n\x1a\n0000"},
      {"SOI only", Bytes({0xFF, 0xD8, 0xFF, 0xD9})},
      {"scan before frame", Bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02})},
      {"cut in the frame", good.substr(0, good.size() - 4)},
      {"segment longer than file", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x7F, 0xFF, 0x00})},
      {"length below 2", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0x00, 0x00})},
      {"12-bit", Frame(0xC1, 12, 10, 20, 3)},
      {"lossless", Frame(0xC3, 8, 10, 20, 3)},
      {"arithmetic", Frame(0xC9, 8, 10, 20, 3)},
      {"CMYK", Frame(0xC0, 8, 10, 20, 4)},
      {"two components", Frame(0xC0, 8, 10, 20, 2)},
      {"height from DNL", Frame(0xC0, 8, 0, 20, 3)},
      {"components past the header", good.substr(0, 12) + Bytes({0x00, 0x0B}) + good.substr(14)},
  };
  for (auto& c : cases) {
    std::string why;
    // A refusal must both return nothing and fill in a reason, since callers can pass that text
    // on.
    EXPECT_FALSE(ReadFrame(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// Paper widths matching a tier convert by that resolution: 793 px at 96 DPI is 793 * 72 / 96 =
// 594.75 pt. Other sizes scale by the tighter side of A4: 4000x3000 in landscape is limited by
// height, 595.2756 / 3000, which makes the width 793.7008.
TEST(PdfPageSize, PaperAtItsTierResolutionPhotoFitsA4) {
  struct Case {
    int w, h;
    PageFit fit;
    bool landscape;
    double pw, ph;
  } cases[] = {
      {595, 842, PageFit::kPaper, false, 595, 842},              // 72 DPI
      {793, 1122, PageFit::kPaper, false, 594.75, 841.5},        // 96 DPI
      {2480, 3508, PageFit::kPaper, false, 595.2, 841.92},       // 300 DPI
      {595, 400, PageFit::kPaper, false, 595, 400},              // a shrunk page keeps the tier's resolution
      {1000, 1414, PageFit::kPaper, false, 595.2756, 841.7197},  // no tier width: fits A4
      {4000, 3000, PageFit::kPhoto, true, 793.7008, 595.2756},
      {3000, 4000, PageFit::kPhoto, false, 595.2756, 793.7008},
      {2480, 2480, PageFit::kPhoto, false, 595.2756, 595.2756},
      {100, 1000, PageFit::kPhoto, false, 84.189, 841.8898},  // enlarged to fit
      {595, 842, PageFit::kPhoto, false, 594.9221, 841.8898},
  };
  for (auto& c : cases) {
    // The tolerance absorbs the rounding of the expected values in the table.
    PdfPageSize s = PageSizeFor(c.w, c.h, c.fit, c.landscape);
    EXPECT_NEAR(s.width, c.pw, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(s.height, c.ph, 1e-3) << c.w << "x" << c.h;
  }
}

// The last case traces U+1F4C4: subtracting 0x10000 leaves 0xF4C4, whose top ten bits give 0xD83D
// and whose low ten bits give 0xDCC4.
TEST(PdfTextString, AsciiStaysUnicodeBecomesUtf16WithBom) {
  // Parentheses and the backslash come back unescaped, so escaping them is left to the step that
  // writes the string into the PDF.
  EXPECT_EQ(PdfTextString("Bills (2024) \\ x"), "Bills (2024) \\ x");
  EXPECT_EQ(PdfTextString("Caf\xC3\xA9"), Bytes({0xFE, 0xFF, 0, 'C', 0, 'a', 0, 'f', 0, 0xE9}));
  // A control character would read as an accent in PDFDocEncoding.
  EXPECT_EQ(PdfTextString("a\x18"), Bytes({0xFE, 0xFF, 0, 'a', 0, 0x18}));
  // Outside the BMP: a surrogate pair.
  EXPECT_EQ(PdfTextString("\xF0\x9F\x93\x84"), Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDC, 0xC4}));
}

// GoogleTest constructs a new fixture for each test, so dir is created afresh each time.
class PdfDocumentTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Calls that omit the name share one path, so a test that saves in a loop must finish with one
  // PDF before saving the next.
  std::filesystem::path Save(const std::string& bytes, const std::string& name = "out.pdf") {
    test::WriteFile(dir / name, bytes);
    return dir / name;
  }
};

TEST_F(PdfDocumentTest, PagesHoldTheJpegBytesUnchangedAndFillThePage) {
  const std::string page1 = test::HalfBlackJpeg(595, 842);
  const std::string page2 = test::HalfBlackJpeg(793, 1122);
  const std::string page3 = test::GreyJpeg(595, 842);
  PdfDocument doc("Two (tiers) \\ and grey", false, PageFit::kPaper);
  // AddPage returns a reason on failure and nothing on success, hence the inverted assertion.
  ASSERT_FALSE(doc.AddPage(page1));
  ASSERT_FALSE(doc.AddPage(page2));
  ASSERT_FALSE(doc.AddPage(page3));
  EXPECT_EQ(doc.page_count(), 3);
  const auto pdf = Save(doc.Finish());

  auto check = Tool("qpdf --check " + test::Quote(pdf));
  EXPECT_EQ(check.status, 0) << check.out;

  // The page range makes pdfinfo print a size for each page, under keys padded as in "Page    1
  // size", instead of a single "Page size".
  auto info = Tool("pdfinfo -f 1 -l 3 " + test::Quote(pdf));
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_EQ(test::InfoField(info.out, "Title"), "Two (tiers) \\ and grey");
  EXPECT_EQ(test::InfoField(info.out, "Subject"), "Two (tiers) \\ and grey");
  EXPECT_EQ(test::InfoField(info.out, "Creator"), "Quarvel");
  EXPECT_EQ(test::InfoField(info.out, "Author"), "User");
  EXPECT_EQ(test::InfoField(info.out, "Pages"), "3");
  EXPECT_EQ(test::InfoField(info.out, "Page    1 size"), "595 x 842 pts (A4)");
  EXPECT_EQ(test::InfoField(info.out, "Page    2 size"), "594.75 x 841.5 pts (A4)");
  EXPECT_EQ(test::InfoField(info.out, "Page    3 size"), "595 x 842 pts (A4)");

  auto images = test::ListImages(pdf);
  ASSERT_EQ(images.size(), 3u);
  const int widths[] = {595, 793, 595};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(images[i].page, i + 1);
    EXPECT_EQ(images[i].width, widths[i]);
    EXPECT_EQ(images[i].encoding, "jpeg");
  }
  EXPECT_EQ(images[0].color, "rgb");
  EXPECT_EQ(images[0].components, 3);
  EXPECT_EQ(images[2].color, "gray");
  EXPECT_EQ(images[2].components, 1);

  // The embedded streams are the very JPEG files.
  auto extract = Tool("pdfimages -j " + test::Quote(pdf) + " " + test::Quote(dir / "img"));
  ASSERT_EQ(extract.status, 0) << extract.out;
  // With -j, pdfimages writes a JPEG stream out without recoding it, so byte equality shows the
  // writer did not recompress. Output files are numbered from zero.
  EXPECT_EQ(test::ReadFile(dir / "img-000.jpg"), page1);
  EXPECT_EQ(test::ReadFile(dir / "img-001.jpg"), page2);
  EXPECT_EQ(test::ReadFile(dir / "img-002.jpg"), page3);

  // Rendered, the black half reaches the left edge and the white half the right edge on
  // every row: no margin, nothing stretched off the page.
  auto pages = test::RenderPages(pdf, dir.path());
  ASSERT_EQ(pages.size(), 3u);
  // Only the first two pages are half black; the grey one is sampled at its centre below.
  for (int i = 0; i < 2; ++i) {
    const auto& p = pages[i];
    // The first, middle and last rows catch a margin at top or bottom. The limits 40 and 215 leave
    // room for JPEG and rendering noise, and the quarter points stay clear of the edge between the
    // halves.
    for (int y : {0, p.height / 2, p.height - 1}) {
      EXPECT_LT(p.at(0, y), 40) << "page " << i + 1 << " row " << y;
      EXPECT_LT(p.at(p.width / 4, y), 40);
      EXPECT_GT(p.at(3 * p.width / 4, y), 215);
      EXPECT_GT(p.at(p.width - 1, y), 215);
    }
  }
  EXPECT_NEAR(pages[2].at(pages[2].width / 2, pages[2].height / 2), 200, 6);
}

// The last name would close the string early and start a second Title entry if its parentheses
// were written unescaped.
TEST_F(PdfDocumentTest, UnicodeNamesReachTheViewerAsText) {
  const std::string names[] = {"Caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9", "\xE8\xAB\x8B\xE6\xB1\x82\xE6\x9B\xB8 2024",
                               "\xF0\x9F\x93\x84 scan", ") /Title (injected"};
  for (const std::string& name : names) {
    PdfDocument doc(name, false, PageFit::kPaper);
    ASSERT_FALSE(doc.AddPage(test::HalfBlackJpeg(40, 56)));
    const auto pdf = Save(doc.Finish());
    EXPECT_EQ(Tool("qpdf --check " + test::Quote(pdf)).status, 0);
    // The UTF-8 option makes the output comparable with the source bytes whatever the locale's
    // encoding.
    auto info = Tool("pdfinfo -enc UTF-8 " + test::Quote(pdf));
    EXPECT_EQ(test::InfoField(info.out, "Title"), name);
    EXPECT_EQ(test::InfoField(info.out, "Subject"), name);
  }
}

TEST_F(PdfDocumentTest, LandscapePhotoPage) {
  PdfDocument doc("Holiday", true, PageFit::kPhoto);
  ASSERT_FALSE(doc.AddPage(test::HalfBlackJpeg(400, 300)));
  const auto pdf = Save(doc.Finish());
  auto info = Tool("pdfinfo " + test::Quote(pdf));
  // Height limits the fit: 400 * 595.2756 / 300 = 793.7008, which pdfinfo prints to six
  // significant digits.
  EXPECT_EQ(test::InfoField(info.out, "Page size"), "793.701 x 595.276 pts");
  auto pages = test::RenderPages(pdf, dir.path());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(pages[0].width, pages[0].height);
}

// After the refusal the count is still 1 and Finish must still give a valid one-page file, so a
// caller can skip a bad page and carry on.
TEST_F(PdfDocumentTest, ABadPageIsRefusedAndLeavesTheDocumentAsItWas) {
  PdfDocument doc("Pages", false, PageFit::kPaper);
  ASSERT_FALSE(doc.AddPage(test::HalfBlackJpeg(595, 842)));
  auto why = doc.AddPage("not a jpeg at all");
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "not a JPEG image");
  EXPECT_EQ(doc.page_count(), 1);
  const auto pdf = Save(doc.Finish());
  EXPECT_EQ(Tool("qpdf --check " + test::Quote(pdf)).status, 0);
  EXPECT_EQ(test::InfoField(Tool("pdfinfo " + test::Quote(pdf)).out, "Pages"), "1");
}

// The CLI and the app run in the user's locale, which may write decimals with a comma;
// the numbers in a PDF never do.
TEST_F(PdfDocumentTest, NumbersKeepTheirPointUnderACommaLocale) {
  test::CommaLocale comma(test::CommaLocale::kProcess);
  // Stops here if the locale could not be set, because under a point locale the checks below would
  // pass without proving anything.
  ASSERT_TRUE(comma.ok()) << comma.error();
  PdfDocument doc("Comma", false, PageFit::kPaper);
  ASSERT_FALSE(doc.AddPage(test::HalfBlackJpeg(793, 1122)));   // 96 DPI: 594.75 x 841.5
  ASSERT_FALSE(doc.AddPage(test::HalfBlackJpeg(1000, 1414)));  // no tier: fitted to A4
  const PdfPageSize fitted = PageSizeFor(1000, 1414, PageFit::kPaper, false);
  // This near-exact comparison holds only because PageSizeFor returns sizes already rounded to
  // four decimals; the same digits are then expected in the file.
  EXPECT_DOUBLE_EQ(fitted.width, 595.2756);
  EXPECT_DOUBLE_EQ(fitted.height, 841.7197);
  const auto pdf = Save(doc.Finish());

  const std::string bytes = test::ReadFile(pdf);
  // Trailing zeros are dropped too: 841.5, not 841.5000.
  EXPECT_NE(bytes.find("/MediaBox [ 0 0 594.75 841.5 ]"), std::string::npos);
  EXPECT_NE(bytes.find("/MediaBox [ 0 0 595.2756 841.7197 ]"), std::string::npos);
  // The page contents are compressed; qpdf's QDF form shows them as written.
  const auto qdf = dir / "qdf.pdf";
  ASSERT_EQ(Tool("qpdf --qdf --object-streams=disable " + test::Quote(pdf) + " " + test::Quote(qdf)).status, 0);
  const std::string plain = test::ReadFile(qdf);
  // An image occupies a unit square, so the matrix must scale it by exactly the MediaBox width and
  // height to fill the page.
  EXPECT_NE(plain.find("q\n594.75 0 0 841.5 0 0 cm\n/Im1 Do\nQ\n"), std::string::npos);
  EXPECT_NE(plain.find("q\n595.2756 0 0 841.7197 0 0 cm\n/Im1 Do\nQ\n"), std::string::npos);

  const auto check = Tool("qpdf --check " + test::Quote(pdf));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace quarvel
