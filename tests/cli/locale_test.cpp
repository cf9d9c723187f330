// quarvel-cli under a locale that writes decimals with a comma: what it writes for other
// programs (PDF, JSON) keeps the "." and parses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli_runner.hpp"
#include "codec/jpeg.hpp"
#include "comma_locale.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

// A light page with dark strokes, w x h.
std::string PageJpeg(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.at(x, y) = (y % 40 > 30 && x % 120 > 20) ? 0xFF202020 : 0xFFE8E4DC;
  return EncodeJpeg(b, 90);
}

// A strict reader of JSON text (RFC 8259) that only says whether it is valid and, if not,
// at which byte it stops; every number it meets goes into *numbers as written.
class JsonCheck {
 public:
  explicit JsonCheck(std::string_view s) : s_(s) {}
  bool Valid(std::vector<std::string>* numbers) {
    numbers_ = numbers;
    Space();
    if (!Value()) return false;
    Space();
    return i_ == s_.size();
  }
  std::size_t stop() const { return i_; }

 private:
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool Digits() {
    const std::size_t from = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    return i_ > from;
  }
  bool Number() {
    const std::size_t from = i_;
    Eat('-');
    if (!Eat('0') && !Digits()) return false;
    if (Eat('.') && !Digits()) return false;
    if (Eat('e') || Eat('E')) {
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    numbers_->emplace_back(s_.substr(from, i_ - from));
    return true;
  }
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (static_cast<unsigned char>(s_[i_]) < 0x20) return false;
      if (s_[i_++] == '\\' && i_++ >= s_.size()) return false;
    }
    return Eat('"');
  }
  bool Literal(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  bool Value() {
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{': return Members('}', true);
      case '[': return Members(']', false);
      case '"': return String();
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }
  bool Members(char close, bool object) {
    ++i_;
    Space();
    if (Eat(close)) return true;
    do {
      Space();
      if (object) {
        if (!String()) return false;
        Space();
        if (!Eat(':')) return false;
        Space();
      }
      if (!Value()) return false;
      Space();
    } while (Eat(','));
    return Eat(close);
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<std::string>* numbers_ = nullptr;
};

TEST(JsonCheck, TellsValidJsonFromNumbersWithCommas) {
  std::vector<std::string> n;
  EXPECT_TRUE(JsonCheck(R"({"a":[1,-0.5,2e-3,"x,y"],"b":{"c":null,"d":true}})").Valid(&n));
  EXPECT_EQ(n, (std::vector<std::string>{"1", "-0.5", "2e-3"}));
  for (const char* bad : {R"({"display_scale":0,40161290322580645})",
                          R"([1,5,0])"
                          "x",
                          R"({"a":1.})", R"({"a":01})", R"({"a":1,})", R"({"a" 1})"}) {
    EXPECT_FALSE(JsonCheck(bad).Valid(&n)) << bad;
  }
}

class CliUnderCommaLocale : public ::testing::Test {
 protected:
  TempLibrary lib;
  RecordStore store{lib.storage};
  std::string Picture(const std::string& name, int w, int h) {
    WriteFile(lib.root / name, PageJpeg(w, h));
    return (lib.root / name).string();
  }
  // Runs the CLI as a user of the comma locale would.
  CliResult Cli(const std::vector<std::string>& args) {
    CommaLocale comma(CommaLocale::kChildren);
    if (!comma.ok()) {
      ADD_FAILURE() << comma.error();
      return {};
    }
    return RunCli(QUARVEL_CLI_PATH, lib.storage, args);
  }
};

// The numbers after /MediaBox in the file as it lies on disk, e.g. "0 0 594.75 841.5".
std::vector<std::string> MediaBoxes(const std::string& pdf) {
  std::vector<std::string> boxes;
  const std::string key = "/MediaBox [";
  for (auto at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const auto start = at + key.size(), end = pdf.find(']', start);
    boxes.push_back(pdf.substr(start, end == std::string::npos ? 0 : end - start));
  }
  return boxes;
}

TEST_F(CliUnderCommaLocale, ScanWritesPdfsThatReadersTakeWithoutWarnings) {
  const std::string tier96 = Picture("page.jpg", 900, 700);    // upright 700 x 900: 793 x 1122, 594.75 x 841.5 pt
  const std::string second = Picture("second.jpg", 500, 700);  // 595 x 842
  const std::string photo = Picture("holiday.jpg", 640, 400);  // a landscape photo fits A4: 841.8898 x 526.1811 pt
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string page_size;  // pdfinfo's reading of the first page, which has fractions
  } cases[] = {
      {"single", {"scan", tier96, "--name", "Single page"}, "594.75 x 841.5 pts (A4)"},
      {"multi", {"scan", tier96, second, "--mode", "multi", "--name", "Two pages"}, "594.75 x 841.5 pts (A4)"},
      {"photo", {"scan", photo, "--mode", "photo", "--name", "Holiday"}, "841.89 x 526.181 pts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = Cli(args);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::vector<std::string> numbers;
    EXPECT_TRUE(JsonCheck(r.out).Valid(&numbers)) << r.out;
    const auto at = r.out.find("\"pdf\":\"");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string pdf = r.out.substr(at + 7, r.out.find('"', at + 7) - at - 7);

    const std::string bytes = ReadFile(pdf);
    const auto boxes = MediaBoxes(bytes);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find('.'), std::string::npos) << boxes[0];
    for (const auto& box : boxes) EXPECT_EQ(box.find(','), std::string::npos) << box;

    const ToolResult check = Tool("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    const ToolResult info = Tool("pdfinfo -f 1 -l 1 '" + pdf + "'");
    EXPECT_NE(info.out.find("Page    1 size:  " + c.page_size + "\n"), std::string::npos) << info.out;
  }
}

TEST_F(CliUnderCommaLocale, EditReportIsJsonWithPointDecimals) {
  const std::string in = Picture("photo.jpg", 1600, 1200);
  const auto report = lib.root / "r.json";
  // A colour effect brings fractions into the report's matrix; the canvas scale has them anyway.
  const CliResult r =
      Cli({"edit", in, "--out", (lib.root / "out.png").string(), "--color", "1:50:20", "--report", report.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string json = ReadFile(report);
  std::vector<std::string> numbers;
  JsonCheck check(json);
  ASSERT_TRUE(check.Valid(&numbers)) << "not JSON from byte " << check.stop() << ": " << json;
  EXPECT_NE(json.find("\"display_scale\":0.40161290322580645"), std::string::npos) << json;
  const auto fractions = std::count_if(numbers.begin(), numbers.end(),
                                       [](const std::string& n) { return n.find('.') != std::string::npos; });
  EXPECT_GE(fractions, 4) << json;  // the scale and the matrix's three 1.5
  // Another JSON reader agrees, where the machine has one.
  if (Tool("command -v python3").status == 0) {
    const ToolResult py = Tool("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + report.string() + "'");
    EXPECT_EQ(py.status, 0) << py.out;
  }
}

TEST_F(CliUnderCommaLocale, SliderLimitsAreShownAsTheyAreTyped) {
  // The limits in the message are numbers the user types back: with the "." that --scale reads.
  const std::string in = Picture("photo.jpg", 1600, 1200);
  const CliResult r = Cli({"edit", in, "--out", (lib.root / "out.png").string(), "--scale", "10000:1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the width slider must lie between 10 and 206.667\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quarvel::test
