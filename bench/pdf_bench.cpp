// Building and writing the PDF of 20 tier-3 pages (2480 x 3508 JPEGs), beside img2pdf on
// the same JPEGs (Debian package img2pdf; it also embeds JPEGs unchanged): its command, and
// its library inside one warm Python process. The PDF's size is reported against the
// JPEGs' total (size_ratio).
//
// BM_ScanPhases: a whole single-page scan of a 4000 x 3000 camera JPEG with the default
// steps, split into decode and placing, magic filter, render and JPEG, PDF (with the JPEG
// copy), record and backups; each phase is a counter in milliseconds per scan.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codec/jpeg.hpp"
#include "document/document_saver.hpp"
#include "document/pdf_writer.hpp"
#include "document/working_files.hpp"
#include "scanner/edit_session.hpp"
#include "scanner/placement.hpp"
#include "store/files.hpp"
#include "text_page.hpp"

namespace {

using namespace quarvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The random number in the name gives each run its own directory, so two runs on one machine don't
// share files. The directory exists when this returns, and the caller has to remove it.
fs::path TempRoot(const char* what) {
  fs::path p =
      fs::temp_directory_path() / ("quarvel-bench-" + std::string(what) + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(p);
  return p;
}

using quarvel::bench::TextPage;

// The input that the PDF benchmarks share. jpegs[i] and files[i] hold the same bytes, in memory
// for this library and on disk for img2pdf; total is the sum of their sizes and the divisor of
// every size_ratio.
struct Pages {
  fs::path dir = TempRoot("pages");
  std::vector<std::string> jpegs;
  std::vector<fs::path> files;
  std::size_t total = 0;
  Pages() {
    for (int i = 0; i < 20; ++i) {
      jpegs.push_back(EncodeJpeg(TextPage(2480, 3508, static_cast<unsigned>(i)), 80));
      // Page order comes from the position in the vector, not from the name: sorted by name,
      // page10.jpg would come before page2.jpg.
      files.push_back(dir / ("page" + std::to_string(i + 1) + ".jpg"));
      files::WriteWhole(files.back(), jpegs.back());
      total += jpegs.back().size();
    }
  }
  ~Pages() { fs::remove_all(dir); }
};

// The pages are drawn and encoded at the first call and kept until the program ends. Callers fetch
// them before their timing loop, so that work is never measured. The destructor removes the
// directory together with the PDFs and the script written into it.
const Pages& TwentyPages() {
  static const Pages pages;
  return pages;
}

// Single quotes serve both uses here, as a shell word and as a Python string literal in the
// generated script. The path must not hold a single quote itself.
std::string Quote(const fs::path& p) {
  std::string s(1, '\'');
  s.append(p.string()).push_back('\'');
  return s;
}

// Returns the command's exit code, or -1 when it could not be started or was ended by a signal.
// Standard output is appended to out if one is given.
int Shell(const std::string& cmd, std::string* out = nullptr) {
  FILE* f = ::popen(cmd.c_str(), "r");
  if (!f) return -1;
  char buf[512];
  std::size_t n;
  // Read to the end even when nobody wants the output, so that the child can't block on a full
  // pipe before pclose waits for it.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    if (out) out->append(buf, n);
  const int st = ::pclose(f);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void BM_QuarvelPdf(benchmark::State& state) {
  const Pages& pages = TwentyPages();
  const fs::path out = pages.dir / "quarvel.pdf";
  std::size_t size = 0;
  for (auto _ : state) {
    // A new document for each iteration; with one kept across the loop, the pages would pile up
    // and each round would write a larger file.
    PdfDocument pdf("Twenty pages", false, PageFit::kPaper);
    for (const std::string& j : pages.jpegs) pdf.AddPage(j);  // the page files' bytes, as read
    if (!pdf.WriteFile(out)) state.SkipWithError("cannot write the PDF");
  }
  size = fs::file_size(out);
  state.counters["size_ratio"] = static_cast<double>(size) / static_cast<double>(pages.total);
  state.counters["jpeg_total_MB"] = pages.total / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pages.total));
  // The JPEGs should go in unchanged, leaving only the PDF's own structure on top: for 20 MB of
  // JPEGs the file may reach 20.2 MB. Re-encoding that made the pages larger would show up here.
  if (static_cast<double>(size) > 1.01 * static_cast<double>(pages.total))
    state.SkipWithError("the PDF is more than 1 % larger than its JPEGs");
}
BENCHMARK(BM_QuarvelPdf)->Unit(benchmark::kMillisecond);

void BM_Img2pdfCommand(benchmark::State& state) {
  if (Shell("command -v img2pdf >/dev/null 2>&1") != 0) {
    state.SkipWithError("img2pdf is not installed (apt-get install img2pdf)");
    return;
  }
  const Pages& pages = TwentyPages();
  std::string cmd = "img2pdf";
  for (auto& f : pages.files) cmd.append(" ").append(Quote(f));
  cmd.append(" -o ").append(Quote(pages.dir / "img2pdf.pdf"));
  for (auto _ : state)
    if (Shell(cmd) != 0) state.SkipWithError("img2pdf failed");
  state.counters["size_ratio"] =
      static_cast<double>(fs::file_size(pages.dir / "img2pdf.pdf")) / static_cast<double>(pages.total);
}
// The work is done in a child process, so compare the wall time; the CPU column counts this
// process only. Shell, interpreter start and imports are all included.
BENCHMARK(BM_Img2pdfCommand)->Unit(benchmark::kMillisecond);

// img2pdf's convert() and the file write, timed inside Python after a warm-up run, so
// interpreter start-up and imports are not counted.
void BM_Img2pdfLibrary(benchmark::State& state) {
  // Asks the very interpreter that runs the script below, as another python3 on the PATH could
  // have a different set of modules.
  if (Shell("/usr/bin/python3 -c 'import img2pdf' >/dev/null 2>&1") != 0) {
    state.SkipWithError("img2pdf is not installed (apt-get install img2pdf)");
    return;
  }
  const Pages& pages = TwentyPages();
  std::ostringstream script;
  script << "import img2pdf, time\nfiles = [";
  for (auto& f : pages.files) script << Quote(f) << ",";
  script << "]\ndef run():\n    with open(" << Quote(pages.dir / "img2pdf-lib.pdf") << ", 'wb') as f:\n"
         << "        f.write(img2pdf.convert(files))\n"
         << "run()\nt = time.perf_counter(); run(); print(time.perf_counter() - t)\n";
  files::WriteWhole(pages.dir / "run.py", script.str());
  for (auto _ : state) {
    std::string out;
    if (Shell(std::string("/usr/bin/python3 ").append(Quote(pages.dir / "run.py")), &out) != 0) {
      state.SkipWithError("img2pdf failed");
      // Leaves before std::stod, which throws when the output holds no number.
      break;
    }
    // The script prints seconds, the unit expected here: an output of 0.25 is reported as 250 ms.
    // Each iteration starts a new interpreter, but only its second run() counts.
    state.SetIterationTime(std::stod(out));
  }
}
BENCHMARK(BM_Img2pdfLibrary)->UseManualTime()->Unit(benchmark::kMillisecond);

// A camera picture of a page: 4000 x 3000, a light uneven ground, text strokes, sensor noise.
std::string CameraJpeg() {
  Bitmap b(4000, 3000);
  std::mt19937 rng(11);
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 4000; ++x) {
      // Stays between 166 and 237 (170 + 0 + 0 - 4 up to 170 + 39 + 24 + 4), and the last channel
      // is 12 lower, so no clamping is needed. The fixed seed gives the same picture in every run.
      const int g = 170 + x * 40 / 4000 + y * 25 / 3000 + static_cast<int>(rng() % 9) - 4;
      const bool stroke = y % 60 > 30 && y % 60 < 38 && x % 400 > 60 && x % 400 < 350;
      b.at(x, y) = stroke ? MakePixel(255, 40, 40, 45) : MakePixel(255, g, g, g - 12);
    }
  return EncodeJpeg(b, 92);
}

// Six phases are timed by hand with a steady clock and summed over the scans. Every scan starts in
// a fresh, empty library, which is set up and removed while the benchmark's own timer is paused.
void BM_ScanPhases(benchmark::State& state) {
  static const std::string camera = CameraJpeg();
  const auto span = std::as_bytes(std::span(camera.data(), camera.size()));
  double place = 0, magic = 0, scale = 0, render = 0, pdf = 0, record = 0;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  // Takes the place of the time of day: the saver's clock callback returns it, and it goes up by
  // one per scan, so each scan has its own file id.
  std::int64_t id = 1800000000000;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path root = TempRoot("scan");
    const Storage storage{root / "private", root / "documents"};
    RecordStore(storage).Get_Folder_category();
    state.ResumeTiming();

    auto t0 = Clock::now();
    PageEditor editor(EditorKind::PaperSingle, 1080, 1920);
    EditSession session(editor);
    if (!PlacePicture(editor, span).empty()) state.SkipWithError("placing failed");
    session.Placed();
    auto t1 = Clock::now();
    session.CropDone();
    session.RunScheduledMagic();
    auto t2 = Clock::now();
    session.HDROK();
    session.ScaleDone();
    auto t3 = Clock::now();
    // This phase covers drawing the canvas as well as encoding and writing the working photo.
    if (!WriteWorkingPhoto(storage, editor.RenderCanvas()).ok) state.SkipWithError("Photo.jpg");
    auto t4 = Clock::now();
    DocumentSaver saver(storage, {editor.scan_width, editor.scan_height, "Single", 0}, [&] { return id; });
    saver.initApp();
    const std::string file_id = std::to_string(id++);
    if (!saver.WriteJPG(file_id).empty() || !saver.WritePDF(file_id, "Camera page").empty())
      state.SkipWithError("JPEG copy or PDF");
    auto t5 = Clock::now();
    RecordStore store(storage);
    DocumentRecord r;
    // One id names the record, its PDF and its JPEG copy, the same id that WriteJPG and WritePDF
    // were given above.
    r.File_ID = r.File_PDF = r.File_JPG = file_id;
    r.File_Name = "Camera page";
    store.AppendDocument(r);
    files::Remove(store.PrivatePath(kWorkingPhoto));
    store.Backup_Update();
    auto t6 = Clock::now();
    // Each phase begins where the one before it ends, so the six add up to t6 - t0. The editor,
    // session and saver are destroyed after the timer resumes, which counts in the benchmark's
    // time but in no phase.
    place += ms(t0, t1), magic += ms(t1, t2), scale += ms(t2, t3), render += ms(t3, t4), pdf += ms(t4, t5),
        record += ms(t5, t6);

    state.PauseTiming();
    fs::remove_all(root);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["decode_place_ms"] = place / n;
  state.counters["magic_filter_ms"] = magic / n;
  state.counters["scale_ms"] = scale / n;
  state.counters["render_jpeg_ms"] = render / n;
  state.counters["copy_pdf_ms"] = pdf / n;
  state.counters["record_backups_ms"] = record / n;
}
// Fixed at ten scans, so each counter is the mean of ten.
BENCHMARK(BM_ScanPhases)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
