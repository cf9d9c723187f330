/*
 * Runs the exif command of quarvel-cli on files made on the spot and checks its exit status, text
 * and JSON. Each test writes its files into its own temporary folder, runs the command, mostly
 * through one helper that puts the command name first, and then searches the output for fragments
 * or compares it whole. The cases cover the full listing, refusals and the --probe mode, which
 * answers with an orientation from the start of the file only. Unreadable files give status 1 and
 * wrong usage 2, but a probe that finds no usable Exif still succeeds.
 */
#include <gtest/gtest.h>

#include "../core/exif/exif_fixture.hpp"
#include "cli_runner.hpp"
#include "test_support.hpp"

namespace quarvel::test {
namespace {

CliResult Exif(const std::vector<std::string>& args) {
  std::vector<std::string> all{"exif"};
  all.insert(all.end(), args.begin(), args.end());
  return RunCliRaw(QUARVEL_CLI_PATH, all);
}

// Plain substring search, so the expected lines carry their indent and newline where a longer
// value such as 60 must not pass for 6.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CliExif, PrintsByteOrderDirectoriesAndThumbnail) {
  TempDir dir;
  WriteFile(dir / "camera.jpg", AsString(Jpeg(CameraTiff(true, 6), true)));
  auto r = Exif({(dir / "camera.jpg").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"byte order: II (little-endian)\n", "0th IFD TIFF Tags (primary, 9 entries)\n", "  Make: \"Quarvel Camera\"\n",
        "  Orientation: 6\n", "  XResolution: 72\n", "1th IFD TIFF Tags (thumbnail, 3 entries)\n", "  Compression: 6\n",
        "0th IFD Exif Private Tags (exif, 12 entries)\n", "  ExposureTime: 0.008\n", "  SubjectArea: [10, 20]\n",
        "  UnknownTag_0xa431: \"SN42\"\n", "0th IFD GPS Info Tags (gps, 5 entries)\n", "  GPSLatitude: [52, 30, 0]\n",
        "0th IFD Interoperability Tags (interoperability, 1 entry)\n", "  InteroperabilityIndex: \"R98\"\n",
        "thumbnail: 7 bytes\n"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  // Tags that merely locate other directories or the thumbnail must not be listed as fields, and
  // neither must GPSAltitudeRef.
  for (const char* gone :
       {"ExifIFDPointer", "GPSInfoIFDPointer", "InteroperabilityIFDPointer", "JPEGInterchangeFormat", "GPSAltitudeRef"})
    EXPECT_FALSE(Has(r.out, gone)) << gone;
}

TEST(CliExif, JsonOutput) {
  TempDir dir;
  TiffWriter w(false);
  // One awkward value per kind: a quote that JSON must escape, 1/0 that becomes null beside 1/2 as
  // 0.5, and a field with no values that becomes an empty array.
  w.ascii(0, 0x010f, "M\"x").shorts(0, 0x0112, {3}).rationals(0, 0x011a, {{1, 0}, {1, 2}}).raw(0, 0x0102, 3, 0, {});
  WriteFile(dir / "a.jpg", AsString(Jpeg(w.build())));
  auto r = Exif({(dir / "a.jpg").string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared whole, which also pins the order of the fields and the closing newline.
  EXPECT_EQ(r.out,
            "{\"byte_order\":\"MM\",\"directories\":[{\"ifd\":\"primary\",\"level\":\"0th IFD TIFF Tags\","
            "\"entries\":4,\"fields\":{\"Make\":\"M\\\"x\",\"Orientation\":3,\"XResolution\":[null,0.5],"
            "\"BitsPerSample\":[]}}],\"thumbnail_length\":null}\n");

  WriteFile(dir / "b.jpg", AsString(Jpeg(CameraTiff(false, 8))));
  // Goes around the helper to put --json before the command name, where it must work as well.
  r = RunCliRaw(QUARVEL_CLI_PATH, {"--json", "exif", (dir / "b.jpg").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "\"ifd\":\"interoperability\",\"level\":\"0th IFD Interoperability Tags\"")) << r.out;
  EXPECT_TRUE(Has(r.out, "\"thumbnail_length\":7}")) << r.out;
}

TEST(CliExif, RefusesWhatItCannotRead) {
  TempDir dir;
  Bytes tiff = CameraTiff(true);
  Bytes cut = Jpeg(tiff, false, 0, false);
  cut.resize(cut.size() - 3);  // the thumbnail is cut short
  WriteFile(dir / "cut.jpg", AsString(cut));
  // The start marker is followed directly by a quantisation table, so there is no Exif segment to
  // find.
  WriteFile(dir / "plain.jpg", AsString(Bytes{0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00}));
  WriteFile(dir / "empty.jpg", "");
  WriteFile(dir / "huge.jpg", "");
  fs::resize_file(dir / "huge.jpg", 300u << 20);  // sparse: takes no space
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{(dir / "plain.jpg").string()}, 1, "has no Exif segment"},
      {{(dir / "cut.jpg").string()}, 1, "unexpected end of the Exif data"},
      {{(dir / "empty.jpg").string()}, 1, "unexpected end of the Exif data"},
      {{(dir / "missing.jpg").string()}, 1, "Cannot read"},
      {{(dir / "huge.jpg").string()}, 1, "is larger than 256 MiB"},
      {{dir.path().string()}, 1, "is a folder"},
      {{(dir / "missing.jpg").string(), "--probe"}, 1, "Cannot read"},
      {{}, 2, "usage: quarvel-cli exif FILE"},
      {{"a.jpg", "b.jpg"}, 2, "unexpected argument"},
      {{"a.jpg", "--thumbnail"}, 2, "unknown option --thumbnail"},
  };
  for (auto& c : cases) {
    auto r = Exif(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    // In text mode a failure leaves standard output empty; the message goes to standard error
    // only.
    EXPECT_EQ(r.out, "");
  }
  // With --json the error is an object on standard output, and the status stays 1.
  auto r = Exif({(dir / "plain.jpg").string(), "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "{\"error\":")) << r.out;
}

TEST(CliExif, ProbeReadsTheFirst64KiBLikeTheScanScreens) {
  TempDir dir;
  // Pads with 0x55 up to an exact size, as the probe's choice depends on the file's length. A size
  // below the content's would cut it.
  auto sized = [](Bytes b, std::size_t n) {
    b.resize(n, 0x55);
    return AsString(b);
  };
  // Exif IFD at ~70 KB: readable as a whole file, not in the first 64 KiB.
  TiffWriter w(true);
  // The directory must exist before the pointer to it can be written.
  int exif = w.dir();
  w.shorts(0, 0x0112, {6}).pointer(0, 0x8769, exif).pad(exif, 70000);
  w.shorts(exif, 0xa001, {1});
  WriteFile(dir / "far.jpg", AsString(Jpeg(w.build(), false, 80000)));
  // The limit from both sides: 65536 bytes is not probed, 65537 is.
  WriteFile(dir / "small.jpg", sized(Jpeg(CameraTiff(true, 8)), 65536));
  WriteFile(dir / "big.jpg", sized(Jpeg(CameraTiff(false, 8), true), 65537));
  WriteFile(dir / "png.png", sized(Bytes{0x89, 'P', 'N', 'G'}, 70000));
  // Both texts are prefixes, since the wording of a failure goes on after them.
  struct Case {
    std::string file, text, json;
  } cases[] = {
      {"small.jpg", "orientation: not probed (65536 bytes or fewer; the previous orientation is kept)\n",
       "{\"probed\":false,\"orientation\":null}\n"},
      {"big.jpg", "orientation: 8\n", "{\"probed\":true,\"orientation\":8}\n"},
      {"far.jpg", "orientation: 0 (unexpected end of the Exif data", "{\"probed\":true,\"orientation\":0,\"failure\":"},
      {"png.png", "orientation: 0 (no Exif segment", "{\"probed\":true,\"orientation\":0,\"failure\":"},
  };
  for (auto& c : cases) {
    auto r = Exif({(dir / c.file).string(), "--probe"});
    // A probe that fails to read the Exif data still exits with 0 and reports orientation 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.text)) << r.out;
    r = Exif({(dir / c.file).string(), "--probe", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.json)) << r.out;
  }
  // Read whole, the same file yields orientation 6. The probe gave 0 although that tag sits in the
  // first directory, because the Exif directory lies beyond its reach.
  auto whole = Exif({(dir / "far.jpg").string()});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(Has(whole.out, "  Orientation: 6\n")) << whole.out;
  EXPECT_TRUE(Has(whole.out, "  ColorSpace: 1\n")) << whole.out;
}

}  // namespace
}  // namespace quarvel::test
