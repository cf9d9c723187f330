// The library screens in the real QML on the offscreen platform, at a phone and a tablet:
// home → documents → a folder → a document → rename → back, folder management, the
// banner on the three library screens, and a long list that creates only its visible rows.
// Screenshots go to the artifact folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "app_fixture.hpp"
#include "codec/jpeg.hpp"
#include "library_fixture.hpp"
#include "models/document_item.hpp"
#include "runtime.hpp"
#include "screens/file_view.hpp"
#include "screens/files_screen.hpp"
#include "self_test.hpp"
#include "window_fixture.hpp"

namespace quarvel::app {
namespace {

// No PDF application on this device; records the addresses it was asked to open.
class NoPdfApplication : public PdfHandoff {
 public:
  // Its size tells the test that the viewer fell back to opening the file address.
  QList<QUrl> addresses;
  std::optional<bool> hasPdfApplication(const QString&) override { return false; }
  // Together with the false above, this answer leads the viewer to openFileAddress and to the red
  // title about the lacking application.
  QString openPdf(const QString&) override { return kPdfNoDefaultApp; }
  bool openFileAddress(const QUrl& url) override {
    addresses << url;
    return true;
  }
};

// One stage to run the tests on. The width and height repeat what the spec text says, because
// StartApp takes the text while the tests work out row heights from the numbers; the two must
// agree. The tag goes into screenshot names and test names.
struct Device {
  const char* spec;
  const char* tag;
  int width, height;
};

// Runs the app with its real window; the base class supplies the temporary library, the window and
// the helpers that find and click items. Each test writes its library first and calls start
// afterwards, so that the screens find the documents when they open. Screen changes, pop-ups and
// list rows appear some time after the click that causes them, hence the many waits before an item
// is touched.
class LibraryWindow : public test::AppWindowTest<::testing::TestWithParam<Device>> {
 protected:
  // The banner follows the screens from the second start on, so the banner test passes
  // second_start; the others run without an account.
  void start(QString ad_account = {}, bool second_start = false) {
    StartApp(QLatin1String(GetParam().spec), ad_account, second_start);
  }
  void TearDown() override {
    // The hand-off keeps a pointer to an object local to a test. A failed ASSERT leaves the test
    // before it can clear that pointer itself, so it is cleared here for the next test.
    PdfHandoff::setInstance(nullptr);
    AppWindowTest::TearDown();
  }

  void shot(const QString& name) { SaveShot(QStringLiteral("library_%1_%2").arg(QLatin1String(GetParam().tag), name)); }
  // Finds a row by its index property, since the order in which a list holds its created items
  // need not be the row order. Gives null while the list has not created that row, which is why
  // callers wait for it first.
  QQuickItem* row(const char* list, const char* renderer, int index) const {
    for (QQuickItem* r : rows(list, renderer))
      if (r->property("index").toInt() == index) return r;
    return nullptr;
  }
  // Lets a frame be drawn: whatever the last change set off before it has happened.
  void nextFrame() {
    // The spy exists before the update is asked for, so the frame cannot slip by unseen.
    QSignalSpy frame(window(), &QQuickWindow::frameSwapped);
    window()->update();
    ASSERT_TRUE(frame.wait(10000));
  }

  // Gives folder 1000000 one document of 1 MB and one of 4 MB, and folder 5000000 one of 2 MB. The
  // numbers checked later come from this: 5.00 MB and two files in Personal Docs, and a share of 5
  // / 7 = 71.4 %, shown as 71.
  void seed() {
    RecordStore store(lib.storage);
    store.Get_Folder_category();
    auto page = quarvel::test::Doc("1700000000100", "Tax return", "1000000", "1048576");
    // Without files here, because the viewer test opens this document and waits for its picture:
    // the lines below write a JPEG that can really be decoded.
    quarvel::test::AddDocument(store, page, false);
    // A white page with one dark bar, 480 wide and 40 high, so that the picture can be recognised
    // in the screenshot.
    Bitmap b(600, 848, 0xFFFFFFFFu);
    for (int y = 100; y < 140; ++y)
      for (int x = 60; x < 540; ++x) b.at(x, y) = 0xFF202830u;
    quarvel::test::WriteFile(store.JpgPath(page.File_ID), EncodeJpeg(b.view(), 80));
    // The header is enough: the tests hand over the address of this file and do not render it.
    quarvel::test::WriteFile(store.PdfPath(page.File_ID), "%PDF-1.4");
    auto multi = quarvel::test::Doc("1700000000200", "Contract", "1000000", "4194304", "Multi", "4");
    multi.File_Quality = "300";
    quarvel::test::AddDocument(store, multi);
    quarvel::test::AddDocument(store,
                               quarvel::test::Doc("1700000000300", "Beach", "5000000", "2097152", "SinglePhoto"));
  }
};

TEST_P(LibraryWindow, HomeDocumentsFolderDocumentRenameAndBack) {
  seed();
  start();
  const int stage_h = GetParam().height;

  QQuickItem* docs_button = item("cmd_documents");
  ASSERT_NE(docs_button, nullptr);
  EXPECT_TRUE(docs_button->isEnabled());
  click(docs_button);
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("DocumentsWin"); }, 10000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("My Documents"));
  // Being on the screen does not mean that the list has made its rows yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row("MainList", "FolderItemRenderer", 0) != nullptr; }, 10000));
  QQuickItem* first = row("MainList", "FolderItemRenderer", 0);
  // A folder row is a fifth of the stage: 384 on the phone, 256 on the tablet.
  EXPECT_NEAR(first->height(), stage_h / 5.0, 0.5);
  EXPECT_EQ(childText(first, "lb_Title"), QStringLiteral("Personal Docs"));
  EXPECT_EQ(childText(first, "Used_lb_Progress"), QStringLiteral("5.00 MB"));
  auto* bar = first->findChild<QObject*>(QStringLiteral("Used_ProgressBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->property("value").toInt(), 71);  // 5 of 7 MB
  auto* icon = first->findChild<QObject*>(QStringLiteral("date_icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->property("source").toUrl().toString().endsWith(QStringLiteral("/Folder.png")));
  // 1 is Image.Ready: the icon was found and loaded, which a correct address alone would not
  // prove.
  EXPECT_EQ(icon->property("status").toInt(), 1);
  EXPECT_EQ(first->findChild<QObject*>(QStringLiteral("lb_Title"))->property("font").value<QFont>().pixelSize(),
            app()->fontSize() + 6);
  shot(QStringLiteral("1_documents"));

  click(first);
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("Personal Docs"));
  // Beach lies in folder 5000000 and is not counted here.
  EXPECT_EQ(text("lb_Totalfiles"), QStringLiteral("Files: 2"));
  EXPECT_EQ(text("lb_TotalSize"), QStringLiteral("Size: 5.00MB"));
  EXPECT_TRUE(item("Sort_List")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows("MainList", "DocumentItemRenderer").size() == 2; }, 10000));
  // Table order at first: Tax return was saved before Contract, so Contract is row 1.
  QQuickItem* contract = row("MainList", "DocumentItemRenderer", 1);
  // A document row is a quarter of the stage: 480 on the phone, 320 on the tablet.
  EXPECT_NEAR(contract->height(), stage_h / 4.0, 0.5);
  EXPECT_EQ(childText(contract, "lb_Type"), QStringLiteral("A4 Multi Pages"));
  EXPECT_EQ(childText(contract, "lb_format"), QStringLiteral("Pages :4"));
  EXPECT_EQ(childText(contract, "lb_Quality"), QStringLiteral("300 DPI"));
  EXPECT_EQ(childText(contract, "lb_Size"), QStringLiteral("4.00 MB"));
  shot(QStringLiteral("2_files"));

  // Newest first through the spinner.
  item("Sort_List")->setProperty("currentIndex", 3);
  // Entry 3 sorts by File_ID downwards, so 1700000000200 (Contract) moves ahead of 1700000000100
  // (Tax return).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return childText(row("MainList", "DocumentItemRenderer", 0), "lb_Title") == QLatin1String("Contract"); },
      10000));
  auto* files = qobject_cast<Files*>(find("Files"));
  ASSERT_NE(files, nullptr);
  item("Sort_List")->setProperty("currentIndex", 0);
  // Entry 0 must change nothing, so there is no new text to wait for. The controller's index shows
  // that the choice arrived, and the frame after it gives the list time to show a wrong order.
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->sortIndex() == 0; }, 10000));
  nextFrame();  // drawn after the choice: the order it shows stays
  EXPECT_EQ(childText(row("MainList", "DocumentItemRenderer", 0), "lb_Title"), QStringLiteral("Contract"));

  // After the sort, row 1 is Tax return, the document with the real JPEG.
  click(row("MainList", "DocumentItemRenderer", 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FileViewWin"); }, 10000));
  auto* view = qobject_cast<FileView*>(find("FileView"));
  ASSERT_NE(view, nullptr);
  // The picture comes later than the screen; the checks on hasImage and on the busy indicator hold
  // from this point on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasPicture(); }, 20000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("Tax return"));
  EXPECT_TRUE(item("ThisPhoto")->property("hasImage").toBool());
  EXPECT_FALSE(item("myBusyIndicator") != nullptr);  // hidden once decoded
  EXPECT_TRUE(item("cmd_pdf")->isEnabled());
  shot(QStringLiteral("3_file_view"));

  NoPdfApplication no_pdf;
  // Set before the click, because cmd_pdf asks whatever instance is installed at that moment.
  PdfHandoff::setInstance(&no_pdf);
  click(item("cmd_pdf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return no_pdf.addresses.size() == 1; }, 10000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("No PDF application installed in your device"));
  EXPECT_EQ(item("lb_title")->property("color").value<QColor>(), QColor(0x99, 0x44, 0x44));
  EXPECT_TRUE(no_pdf.addresses[0].isLocalFile());
  // The file is named after the File_ID and not after the title, so the rename below does not
  // affect it.
  EXPECT_TRUE(no_pdf.addresses[0].toLocalFile().endsWith(QStringLiteral("ScannerPDF/1700000000100.pdf")));
  shot(QStringLiteral("3b_no_pdf_application"));
  // Cleared while no_pdf still exists; the rest of the test needs no hand-off.
  PdfHandoff::setInstance(nullptr);

  click(item("cmd_tools"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("PopToolBar"); }, 10000));
  EXPECT_EQ(text("PopToolBar_lb_name"), QStringLiteral("Tax return"));
  click(item("cmd_rename"));
  // Both conditions count: with the tool bar still open, the next click could land on the wrong
  // pop-up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("PopEditFile") && !popupOpen("PopToolBar"); }, 10000));
  QQuickItem* input = item("File_name_input");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("Tax return"));
  input->setProperty("text", QStringLiteral("X"));
  click(item("cmd_rename_ok"));
  // A name of one letter is refused. The pop-up stays open with the focus in the input, so the
  // name can be corrected at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("lb_Completion") == QLatin1String("Invalid file name"); }, 10000));
  EXPECT_TRUE(input->hasActiveFocus());
  shot(QStringLiteral("4_rename_refused"));
  input->setProperty("text", QStringLiteral("Tax 2024"));
  click(item("cmd_rename_ok"));
  // The closed pop-up is the sign that the name was accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popupOpen("PopEditFile"); }, 10000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("Tax 2024"));

  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  // The viewer may be destroyed by now, so the old pointer is compared as an address and not
  // followed.
  EXPECT_FALSE(view != nullptr && find("FileView") == view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rows("MainList", "DocumentItemRenderer").size() == 2; }, 10000));
  // Row 0 proves two things: the new name was stored, and the list is back in table order. Had it
  // kept the newest-first order, Contract would stand here.
  EXPECT_EQ(childText(row("MainList", "DocumentItemRenderer", 0), "lb_Title"), QStringLiteral("Tax 2024"));
  shot(QStringLiteral("5_files_after_rename"));

  click(item("cmd_back"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("DocumentsWin"); }, 10000));

  // An empty folder.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row("MainList", "FolderItemRenderer", 1) != nullptr; }, 10000));
  // Row 1 is Business Cards, which seed() leaves without documents.
  click(row("MainList", "FolderItemRenderer", 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  EXPECT_EQ(text("lb_title"), QStringLiteral("Business Cards - empty"));
  EXPECT_EQ(item("lb_title")->property("color").value<QColor>(), QColor(0x99, 0x44, 0x44));
  EXPECT_FALSE(item("Sort_List")->isEnabled());
  EXPECT_TRUE(rows("MainList", "DocumentItemRenderer").empty());
  shot(QStringLiteral("5b_empty_folder"));
}

TEST_P(LibraryWindow, FolderManagementCreatesAFolderAndScrollsToIt) {
  seed();
  start();
  click(item("cmd_manage"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ManageWin"); }, 10000));
  EXPECT_EQ(text("status_text"), QStringLiteral("Manage"));
  EXPECT_FALSE(item("DeleteButton")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return row("galleryList", "ManageFolderItemRenderer", 0) != nullptr; }, 10000));
  // A management row is a tenth of the stage: 192 on the phone, 128 on the tablet.
  EXPECT_NEAR(row("galleryList", "ManageFolderItemRenderer", 0)->height(), GetParam().height / 10.0, 0.5);
  shot(QStringLiteral("6_manage"));

  QQuickItem* input = item("NewFolder_Name");
  ASSERT_NE(input, nullptr);
  input->setProperty("text", QStringLiteral("Q"));
  click(item("NewButton"));
  // As with documents, one letter is too short for a name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return text("status_text") == QLatin1String("invalid folder name"); }, 10000));
  EXPECT_TRUE(input->hasActiveFocus());
  // Enough folders to need scrolling; the last one made shows.
  for (int i = 0; i < 8; ++i) {
    input->setProperty("text", QStringLiteral("Project %1").arg(i));
    click(item("NewButton"));
    // An accepted name empties the input. Waiting for that in each round keeps the next name from
    // being typed while the last one is still being handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->property("text").toString().isEmpty(); }, 10000));
  }
  EXPECT_EQ(text("status_text"), QStringLiteral("Manage"));
  QQuickItem* list = item("galleryList");
  // Six default folders and eight new ones make 14 rows, so the last index is 13.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row("galleryList", "ManageFolderItemRenderer", 13) != nullptr; }, 10000));
  QQuickItem* last = row("galleryList", "ManageFolderItemRenderer", 13);
  // The lower edge of the last row, in the list's own coordinates, must meet the list's lower
  // edge: scrolled fully to the end, not just far enough to show part of the row.
  const QPointF bottom = last->mapToItem(list, QPointF(0, last->height()));
  EXPECT_NEAR(bottom.y(), list->height(), 1.0);
  EXPECT_EQ(childText(last, "lb_Title"), QStringLiteral("Project 7"));
  shot(QStringLiteral("7_manage_new_folders"));

  click(row("galleryList", "ManageFolderItemRenderer", 13));
  ASSERT_TRUE(QTest::qWaitFor([&] { return item("DeleteButton")->isEnabled(); }, 10000));
  click(item("DeleteButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popupOpen("PopDelete"); }, 10000));
  // The new folder holds no documents, so the note has no second line with a count.
  EXPECT_EQ(text("lb_Delete_note"), QStringLiteral("Are you sure you want to delete Project 7 Folder ?"));
  shot(QStringLiteral("8_manage_delete"));
  click(item("cmd_delete_ok"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popupOpen("PopDelete"); }, 10000));
  // Asks a store of its own on the same storage, so the answer comes from the saved table and not
  // from what the screen holds.
  EXPECT_EQ(RecordStore(lib.storage).GetNumRowByField(kFolderTable, "name", "Project 7"), 0);

  click(item("cmd_documents"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("DocumentsWin"); }, 10000));
}

TEST_P(LibraryWindow, TheBannerShowsOnTheThreeLibraryScreensOnly) {
  seed();
  start(QStringLiteral("test-account"), /*second_start=*/true);
  auto* ads = app()->localAds();
  ASSERT_NE(ads, nullptr);
  // The app starts on the home screen, where the banner stays hidden even on a second start.
  EXPECT_FALSE(ads->adVisible());
  struct Step {
    const char* type;
    QVariantMap data;
    const char* name;
    bool banner;
  } steps[] = {
      {"Documents", {}, "DocumentsWin", true},
      {"Files", {{"name", "Personal Docs"}, {"iddir", "1000000"}}, "FilesListWin", true},
      {"FileView", DocumentScreenData(quarvel::test::Doc("1700000000100", "Tax return", "1000000", "1048576")),
       "FileViewWin", true},
      {"Manage", {}, "ManageWin", false},
  };
  // The screens are pushed on top of each other without going back. Files needs the folder's name
  // and id, FileView the whole document; the other two take no data.
  for (const auto& s : steps) {
    ASSERT_TRUE(app()->pushScreen(QLatin1String(s.type), s.data));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(s.name); }, 10000)) << s.name;
    EXPECT_EQ(ads->adVisible(), s.banner) << s.name;
  }
  // The back key on folder management returns home, where the banner goes.
  QTest::keyClick(window(), Qt::Key_Back);
  // Documents, Files and FileView still lie below Manage on the stack, yet one back key leads
  // straight home.
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("ScannerHome"); }, 10000));
  EXPECT_FALSE(ads->adVisible());
}

TEST_P(LibraryWindow, ALongListCreatesOnlyItsVisibleRows) {
  RecordStore store(lib.storage);
  store.Get_Folder_category();
  std::string rows_text;
  for (int i = 0; i < 2000; ++i) {
    auto d = quarvel::test::Doc(std::to_string(1600000000000LL + i), "Page " + std::to_string(i), "1000000", "1000");
    // The table is put together in memory and written once, instead of 2000 separate additions.
    // Each row is followed by the separator, and no picture or PDF files are made.
    rows_text += d.ToRow() + std::string(records::kSeparator);
  }
  quarvel::test::WriteFile(lib.storage.PrivateFile(kDocumentTable), rows_text);
  start();
  ASSERT_TRUE(app()->pushScreen(QStringLiteral("Files"), {{"name", "Personal Docs"}, {"iddir", "1000000"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("FilesListWin"); }, 10000));
  EXPECT_EQ(text("lb_Totalfiles"), QStringLiteral("Files: 2000"));
  QQuickItem* list = item("MainList");
  ASSERT_NE(list, nullptr);
  // A quarter of the stage per row: the list shows about three; a few more are kept ready.
  const size_t most = static_cast<size_t>(list->height() / (GetParam().height / 4.0)) + 4;
  // For example, a list 1500 high on the phone gives 1500 / 480 = 3 whole rows, plus 4: at most 7
  // of the 2000 rows may exist.
  EXPECT_LE(rows("MainList", "DocumentItemRenderer").size(), most);
  const double row_height = GetParam().height / 4.0;
  for (double y : {50000.0, 200000.0, 1e9}) {
    // Cuts the position off at the last full page, so 1e9 means the end of the list.
    const double top = std::min(y, list->property("contentHeight").toDouble() - list->height());
    list->setProperty("contentY", top);
    // The list has made the rows of the new place.
    const int first = static_cast<int>(top / row_height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("MainList", "DocumentItemRenderer", first) != nullptr; }, 10000)) << y;
    EXPECT_LE(rows("MainList", "DocumentItemRenderer").size(), most) << y;
  }
  // The last jump ended at the bottom, so the final row must exist by now.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row("MainList", "DocumentItemRenderer", 1999) != nullptr; }, 10000));
}

// Runs each test once per device. The tag becomes the end of the test name, so it may hold just
// letters, digits and underscores and must differ between devices.
INSTANTIATE_TEST_SUITE_P(Devices, LibraryWindow,
                         ::testing::Values(Device{"1080x1920@480", "phone", 1080, 1920},
                                           Device{"800x1280@213", "tablet", 800, 1280}),
                         [](const auto& param_info) { return std::string(param_info.param.tag); });

}  // namespace
}  // namespace quarvel::app
