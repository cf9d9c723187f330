#include "ocr/recognizer.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/jpeg.hpp"
#include "rendered_text.hpp"
#include "test_support.hpp"

namespace quarvel::ocr {
namespace {

namespace fs = std::filesystem;
using test::RenderedText;

// Two paragraphs of 12-point Liberation Serif, a blank line between them.
const std::vector<std::string> kLines = {
    "Invoice 4711 for the garden chairs",        "delivered on Monday morning, with thanks.",  "",
    "Please keep this receipt for your records", "and write to the office with any question.",
};

struct Tier {
  const char* name;
  int width, height, dpi;
};
constexpr Tier kTier2{"tier2", 793, 1122, 96};
constexpr Tier kTier3{"tier3", 2480, 3508, 300};
void PrintTo(const Tier& tier, std::ostream* os) { *os << tier.name; }

const RenderedText& Page(const Tier& tier) {
  static std::map<int, RenderedText> pages;
  auto it = pages.find(tier.dpi);
  if (it == pages.end()) {
    test::TextPageSpec spec{
        .width = tier.width, .height = tier.height, .dpi = tier.dpi, .point_size = 12, .lines = kLines};
    it = pages.emplace(tier.dpi, test::RenderText(spec)).first;
  }
  return it->second;
}

// How far a box side or a baseline may lie from the truth: one point at the page's
// resolution, in whole pixels (1 px at 96 DPI, 4 px at 300 DPI).
int Tolerance(int dpi) { return dpi / 72; }

std::string Str(const TextBox& b) {
  return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
         std::to_string(b.bottom) + ")";
}

::testing::AssertionResult Near(const TextBox& found, const TextBox& truth, int tol) {
  const int worst = std::max({std::abs(found.left - truth.left), std::abs(found.top - truth.top),
                              std::abs(found.right - truth.right), std::abs(found.bottom - truth.bottom)});
  if (worst <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Str(found) << " lies " << worst << " px from " << Str(truth);
}

// Edit distance over the length of the truth.
double ErrorRate(const std::string& found, const std::string& truth) {
  std::vector<int> prev(found.size() + 1), row(found.size() + 1);
  for (std::size_t j = 0; j <= found.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= truth.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= found.size(); ++j) {
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (truth[i - 1] == found[j - 1] ? 0 : 1)});
    }
    std::swap(prev, row);
  }
  return static_cast<double>(prev[found.size()]) / static_cast<double>(std::max<std::size_t>(truth.size(), 1));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The recognised page against the drawn one turned by `quarter_turns` clockwise: its words,
// their boxes, its lines with their baselines, and its text.
void ExpectReadsAs(const PageText& found, const RenderedText& truth, int dpi, int quarter_turns) {
  const int w = truth.page.width(), h = truth.page.height(), tol = Tolerance(dpi);
  const bool odd = quarter_turns % 2 != 0;
  EXPECT_EQ(found.width, odd ? h : w);
  EXPECT_EQ(found.height, odd ? w : h);
  EXPECT_EQ(found.dpi, dpi);
  EXPECT_EQ(found.angle, (4 - quarter_turns) % 4 * 90);  // turned clockwise, the lines read the other way round

  EXPECT_LE(ErrorRate(found.text, truth.text), 0.02) << found.text;
  // The text's lines are the drawn ones, the blank line between the paragraphs included.
  const std::vector<std::string> found_lines = Lines(found.text), truth_lines = Lines(truth.text);
  ASSERT_EQ(found_lines.size(), truth_lines.size()) << found.text;
  for (std::size_t i = 0; i < truth_lines.size(); ++i) EXPECT_EQ(found_lines[i].empty(), truth_lines[i].empty()) << i;

  ASSERT_EQ(found.words.size(), truth.words.size()) << found.text;
  int misread = 0;
  for (std::size_t i = 0; i < truth.words.size(); ++i) {
    const Word& word = found.words[i];
    EXPECT_TRUE(Near(word.box, test::TurnBox(truth.words[i].box, w, h, quarter_turns), tol)) << truth.words[i].text;
    EXPECT_LE(word.confidence, 100) << word.text;
    if (word.text != truth.words[i].text) {
      ++misread;
      continue;
    }
    EXPECT_GE(word.confidence, 50) << word.text;  // a word read right is read with confidence
  }
  EXPECT_LE(misread, 2) << found.text;  // of 27, a punctuation mark at 96 DPI or so

  ASSERT_EQ(found.lines.size(), truth.lines.size());
  for (std::size_t i = 0; i < truth.lines.size(); ++i) {
    const TextLine& line = found.lines[i];
    const test::RenderedLine& want = truth.lines[i];
    EXPECT_EQ(line.first_word, want.first_word) << "line " << i;
    EXPECT_EQ(line.word_count, want.word_count) << "line " << i;
    EXPECT_TRUE(Near(line.box, test::TurnBox(want.box, w, h, quarter_turns), tol)) << "line " << i;
    // The baseline is a row across the page, turned with it: a y, or an x when the lines run
    // down the image.
    const TextBox base = test::TurnBox({0, want.baseline, w, want.baseline}, w, h, quarter_turns);
    EXPECT_NEAR(line.baseline, odd ? base.left : base.top, tol) << "line " << i;
  }
}

class RecognizerTierTest : public ::testing::TestWithParam<Tier> {};

TEST_P(RecognizerTierTest, ReadsTheWordsWhereTheyAre) {
  const Tier& tier = GetParam();
  Recognizer recognizer;
  ASSERT_EQ(recognizer.error(), "");
  const std::optional<PageText> text = recognizer.Recognize(Page(tier).page, tier.dpi);
  ASSERT_TRUE(text);
  ExpectReadsAs(*text, Page(tier), tier.dpi, 0);
}

INSTANTIATE_TEST_SUITE_P(Recognizer, RecognizerTierTest, ::testing::Values(kTier2, kTier3),
                         [](const auto& p) { return std::string(p.param.name); });

struct Turn {
  Tier tier;
  int quarter_turns;  // clockwise
};
void PrintTo(const Turn& turn, std::ostream* os) {
  *os << turn.tier.name << " turned " << turn.quarter_turns * 90 << " clockwise";
}

class RecognizerTurnTest : public ::testing::TestWithParam<Turn> {};

TEST_P(RecognizerTurnTest, FindsTheAngleAndKeepsTheBoxesOnTheTurnedImage) {
  const Turn& turn = GetParam();
  const Bitmap turned = test::TurnBitmap(Page(turn.tier).page, turn.quarter_turns);
  Recognizer recognizer;
  const std::optional<PageText> text = recognizer.Recognize(turned, turn.tier.dpi);
  ASSERT_TRUE(text);
  ExpectReadsAs(*text, Page(turn.tier), turn.tier.dpi, turn.quarter_turns);
}

INSTANTIATE_TEST_SUITE_P(Recognizer, RecognizerTurnTest,
                         ::testing::Values(Turn{kTier2, 1}, Turn{kTier2, 2}, Turn{kTier2, 3}, Turn{kTier3, 1}),
                         [](const auto& p) {
                           return std::string(p.param.tier.name) + "_cw" + std::to_string(p.param.quarter_turns * 90);
                         });

// A single line turned a quarter clockwise is taken by the engine for vertical writing, read
// top to bottom: its angle comes from the way the line runs, not from its block.
TEST(RecognizerTest, AOneLinePageTurnedClockwiseReadsDownwards) {
  const test::TextPageSpec spec{
      .width = kTier2.width, .height = kTier2.height, .dpi = kTier2.dpi, .point_size = 12, .lines = {kLines[0]}};
  const RenderedText page = test::RenderText(spec);
  Recognizer recognizer;
  const std::optional<PageText> text = recognizer.Recognize(test::TurnBitmap(page.page, 1), kTier2.dpi);
  ASSERT_TRUE(text);
  ExpectReadsAs(*text, page, kTier2.dpi, 1);
}

// Without orientation detection (switched off, or its data missing) the page is read as given:
// upside down, its lines are read left to right, into nonsense. (A quarter turn the engine
// still reads, as vertical writing: there is no orientation to find for that.)
TEST(RecognizerTest, WithoutOrientationDetectionAnUpsideDownPageIsReadAsGiven) {
  const test::TempDir dir;
  fs::create_symlink(DefaultTessdataDir() / "eng.traineddata", dir / "eng.traineddata");
  const Bitmap upside_down = test::TurnBitmap(Page(kTier2).page, 2);
  for (const RecognizerOptions& options :
       {RecognizerOptions{.detect_orientation = false}, RecognizerOptions{.tessdata = dir.path()}}) {
    SCOPED_TRACE(options.tessdata.string());
    Recognizer recognizer(options);
    ASSERT_EQ(recognizer.error(), "");
    const std::optional<PageText> text = recognizer.Recognize(upside_down, kTier2.dpi);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->angle, 0);
    EXPECT_GT(ErrorRate(text->text, Page(kTier2).text), 0.5) << text->text;
  }
  // Upright, the folder without the orientation data reads the page as well.
  Recognizer recognizer({.tessdata = dir.path()});
  const std::optional<PageText> text = recognizer.Recognize(Page(kTier2).page, kTier2.dpi);
  ASSERT_TRUE(text);
  ExpectReadsAs(*text, Page(kTier2), kTier2.dpi, 0);
}

// Transparent pixels are white paper, whatever colour they hold: ink drawn as black with the
// coverage as alpha over transparent black reads as the same ink on white.
TEST(RecognizerTest, TransparentPaperIsWhite) {
  const RenderedText& page = Page(kTier2);
  Bitmap ink(page.page.width(), page.page.height());
  for (int y = 0; y < ink.height(); ++y) {
    for (int x = 0; x < ink.width(); ++x) ink.at(x, y) = MakePixel(255 - GreenOf(page.page.at(x, y)), 0, 0, 0);
  }
  Recognizer recognizer;
  const std::optional<PageText> on_white = recognizer.Recognize(page.page, kTier2.dpi);
  const std::optional<PageText> transparent = recognizer.Recognize(ink, kTier2.dpi);
  ASSERT_TRUE(on_white && transparent);
  EXPECT_EQ(transparent->text, on_white->text);
  ASSERT_EQ(transparent->words.size(), on_white->words.size());
  for (std::size_t i = 0; i < on_white->words.size(); ++i) {
    EXPECT_EQ(transparent->words[i].box, on_white->words[i].box) << on_white->words[i].text;
  }
}

TEST(RecognizerTest, BlankPagesHaveNoWords) {
  Recognizer recognizer;
  for (const Pixel paper : {kOpaqueWhite, kTransparent}) {
    const Bitmap blank(kTier2.width, kTier2.height, paper);
    const std::optional<PageText> text = recognizer.Recognize(blank, kTier2.dpi);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->words.empty());
    EXPECT_TRUE(text->lines.empty());
    EXPECT_EQ(text->text, "");
    EXPECT_EQ(text->angle, 0);
    EXPECT_EQ(text->width, kTier2.width);
  }
}

// A PDF page's JPEG, decoded by the project's decoder, reads as its bitmap does.
TEST(RecognizerTest, ReadsAJpeg) {
  const std::string jpeg = EncodeJpeg(Page(kTier2).page, 80);
  Recognizer recognizer;
  std::string why;
  const std::optional<PageText> text = recognizer.RecognizeJpeg(std::as_bytes(std::span(jpeg)), kTier2.dpi, &why);
  ASSERT_TRUE(text) << why;
  ExpectReadsAs(*text, Page(kTier2), kTier2.dpi, 0);

  const std::string not_jpeg = "\x89PNG\r\n\x1a\n and then nothing";
  EXPECT_FALSE(recognizer.RecognizeJpeg(std::as_bytes(std::span(not_jpeg)), kTier2.dpi, &why));
  EXPECT_EQ(why, "The page image is not a JPEG");
  const std::string cut = jpeg.substr(0, jpeg.find("\xFF\xDA"));  // the frame's header, no scan
  EXPECT_FALSE(recognizer.RecognizeJpeg(std::as_bytes(std::span(cut)), kTier2.dpi, &why));
  EXPECT_NE(why.find("cannot be decoded"), std::string::npos) << why;
}

TEST(RecognizerTest, RefusesWhatCannotBeRecognised) {
  Recognizer recognizer;
  std::string why;
  EXPECT_FALSE(recognizer.Recognize(Bitmap(), 96, &why));
  EXPECT_EQ(why, "The page is empty");
  const Bitmap page(100, 100);
  for (const int dpi : {0, -96, 100000}) {
    why.clear();
    EXPECT_FALSE(recognizer.Recognize(page, dpi, &why)) << dpi;
    EXPECT_EQ(why, "Cannot recognise a page at " + std::to_string(dpi) + " DPI");
  }
  // The recognizer still works after a refusal.
  EXPECT_TRUE(recognizer.Recognize(page, 96));
}

// A recognition whose cancel flag is up stops and says so; lowered again, the same
// recognizer reads the page.
TEST(RecognizerTest, ACancelledRecognitionStops) {
  std::atomic<bool> cancel{true};
  RecognizerOptions options;
  options.cancel = &cancel;
  Recognizer recognizer(options);
  std::string why;
  EXPECT_FALSE(recognizer.Recognize(Page(kTier2).page, kTier2.dpi, &why));
  EXPECT_EQ(why, "cancelled");
  cancel = false;
  auto found = recognizer.Recognize(Page(kTier2).page, kTier2.dpi, &why);
  ASSERT_TRUE(found) << why;
  EXPECT_FALSE(found->words.empty());
}

// The engine warns about an unlikely resolution (below 70 DPI) on its standard error unless
// told otherwise; nothing of it may reach the app's.
TEST(RecognizerTest, PrintsNothing) {
  const test::TempDir dir;
  const fs::path err = dir / "stderr";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(saved, 0);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  {
    Recognizer recognizer;
    EXPECT_TRUE(recognizer.Recognize(Bitmap(200, 200), 50));
    Recognizer missing({.language = "xyz"});
    EXPECT_FALSE(missing.Recognize(Page(kTier2).page, 96));
  }
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(test::ReadFile(err), "");
}

TEST(RecognizerTest, MissingDataIsAnErrorAndEveryRecognitionFails) {
  const test::TempDir dir;
  const fs::path data = DefaultTessdataDir();
  struct Case {
    RecognizerOptions options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{.language = "xyz"}, "No recognition data for language 'xyz' in " + data.string()},
      {{.language = "eng+xyz"}, "No recognition data for language 'xyz' in " + data.string()},
      {{.language = "eng", .tessdata = dir / "missing"},
       "No recognition data: the folder " + (dir / "missing").string() + " does not exist"},
      {{.language = "eng", .tessdata = dir.path()}, "No recognition data for language 'eng' in " + dir.path().string()},
      {{.language = "../eng"}, "'../eng' is not a recognition language"},
      {{.language = ""}, "'' is not a recognition language"},
      {{.language = "osd"}, "'osd' is not a recognition language"},
  };
  const std::string jpeg = EncodeJpeg(Bitmap(50, 50), 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.language + " in " + c.options.tessdata.string());
    Recognizer recognizer(c.options);
    EXPECT_EQ(recognizer.error(), c.error);
    std::string why;
    EXPECT_FALSE(recognizer.Recognize(Page(kTier2).page, kTier2.dpi, &why));
    EXPECT_EQ(why, c.error);
    why.clear();
    EXPECT_FALSE(recognizer.RecognizeJpeg(std::as_bytes(std::span(jpeg)), kTier2.dpi, &why));
    EXPECT_EQ(why, c.error);
  }
}

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Three recognizers on three threads at once read the page alike, each on its own thread:
// the engine starts no threads of its own (they would stay, idle, after the page).
TEST(RecognizerTest, ThreadsRecogniseAtOnceOnTheirOwnCores) {
  const RenderedText& page = Page(kTier2);
  const int threads_before = ThreadCount();
  std::vector<std::optional<PageText>> results(3);
  std::vector<int> threads_during(3);
  {
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < results.size(); ++i) {
      workers.emplace_back([&, i] {
        Recognizer recognizer;
        results[i] = recognizer.Recognize(page.page, kTier2.dpi);
        threads_during[i] = ThreadCount();
      });
    }
    for (auto& t : workers) t.join();
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i]) << i;
    EXPECT_LE(threads_during[i], threads_before + 3) << i;
    EXPECT_EQ(results[i]->text, results[0]->text) << i;
    ASSERT_EQ(results[i]->words.size(), results[0]->words.size()) << i;
    for (std::size_t w = 0; w < results[0]->words.size(); ++w) {
      EXPECT_EQ(results[i]->words[w].box, results[0]->words[w].box) << i << " " << results[0]->words[w].text;
      EXPECT_EQ(results[i]->words[w].confidence, results[0]->words[w].confidence)
          << i << " " << results[0]->words[w].text;
    }
  }
  ExpectReadsAs(*results[0], page, kTier2.dpi, 0);
  // And on this thread, after the others; its own OpenMP settings are as they were.
  const auto levels = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
  ASSERT_NE(levels, nullptr) << "the engine runs without OpenMP: nothing to keep to one thread";
  const int levels_before = levels();
  Recognizer recognizer;
  const std::optional<PageText> here = recognizer.Recognize(page.page, kTier2.dpi);
  ASSERT_TRUE(here);
  EXPECT_EQ(here->text, results[0]->text);
  EXPECT_EQ(ThreadCount(), threads_before);
  EXPECT_EQ(levels(), levels_before);
}

TEST(RecognizerTest, InstalledLanguagesAreTheDataFilesButOrientation) {
  const test::TempDir dir;
  const fs::path data = DefaultTessdataDir();
  fs::create_symlink(data / "eng.traineddata", dir / "eng.traineddata");
  fs::create_symlink(data / "osd.traineddata", dir / "osd.traineddata");
  test::WriteFile(dir / "deu.traineddata", "x");
  test::WriteFile(dir / "notes.txt", "x");
  test::WriteFile(dir / "pdf.ttf", "x");
  fs::create_directories(dir / "fra.traineddata");
  fs::create_directories(dir / "configs");
  EXPECT_EQ(InstalledLanguages(dir.path()), (std::vector<std::string>{"deu", "eng"}));
  EXPECT_TRUE(InstalledLanguages(dir / "missing").empty());
  // The data this machine has.
  const std::vector<std::string> installed = InstalledLanguages(data);
  EXPECT_NE(std::find(installed.begin(), installed.end(), "eng"), installed.end());
  EXPECT_EQ(std::find(installed.begin(), installed.end(), "osd"), installed.end());
}

TEST(RecognizerTest, DefaultTessdataDirFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> prefix;
    fs::path want;
  };
  for (const Case& c : {Case{std::nullopt, "/usr/share/tesseract-ocr/5/tessdata"},
                        Case{"", "/usr/share/tesseract-ocr/5/tessdata"}, Case{"/opt/data", "/opt/data"}}) {
    const EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
      return name == "TESSDATA_PREFIX" ? c.prefix : std::nullopt;
    };
    EXPECT_EQ(DefaultTessdataDir(env), c.want) << c.prefix.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quarvel::ocr
