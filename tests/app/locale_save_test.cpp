// The save screen under a locale that writes decimals with a comma (Qt's application object
// takes the locale from the environment): the PDF it writes keeps "." in its numbers.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "comma_locale.hpp"
#include "scan_fixture.hpp"
#include "screens/save_to_database.hpp"

namespace quarvel::app {
namespace {

TEST(SaveToDatabase, PdfNumbersKeepTheirPointUnderACommaLocale) {
  struct Case {
    const char* type;
    int w, h;
    const char* media_box;
  } cases[] = {
      {"Single", 793, 1122, "/MediaBox [ 0 0 594.75 841.5 ]"},           // the 96 DPI tier
      {"SinglePhoto", 640, 400, "/MediaBox [ 0 0 841.8898 526.1811 ]"},  // fitted to a landscape A4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    quarvel::test::TempLibrary lib;
    auto app = test::MakeApp(lib.storage);
    quarvel::test::WriteFile(lib.storage.PrivateFile("Photo.jpg"), test::PageJpeg(c.w, c.h));

    quarvel::test::CommaLocale comma(quarvel::test::CommaLocale::kProcess);
    ASSERT_TRUE(comma.ok()) << comma.error();
    SaveToDatabase save;
    save.setApp(app.get());
    save.setScreenData({{"scan_width", c.w}, {"scan_height", c.h}, {"File_Type", c.type}, {"PageNum", 0}});
    save.componentComplete();
    save.setFileName(QStringLiteral("Comma"));
    ASSERT_TRUE(save.cmd_next());
    ASSERT_EQ(save.completionColor(), QStringLiteral("#449944")) << save.completionText().toStdString();

    const auto rows = test::Documents(lib.storage);
    ASSERT_EQ(rows.size(), 1u);
    const auto pdf = RecordStore(lib.storage).PdfPath(rows[0].File_ID);
    EXPECT_NE(quarvel::test::ReadFile(pdf).find(c.media_box), std::string::npos);
    // Exit status 0: no warnings (3 when qpdf had to guess at a token).
    const auto [status, out] = test::Qpdf({QStringLiteral("--check"), QString::fromStdString(pdf.string())});
    EXPECT_EQ(status, 0) << out.toStdString();
  }
}

}  // namespace
}  // namespace quarvel::app
