#pragma once
// Small real JPEGs and the poppler/qpdf command-line tools, for the document tests.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "codec/jpeg.hpp"
#include "raster/bitmap.hpp"
#include "test_support.hpp"

namespace quarvel::test {

// A w x h picture: the left half black, the right half white, so a rendered page shows
// whether the image fills it edge to edge.
inline Bitmap HalfBlack(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) b.at(x, y) = MakePixel(255, 0, 0, 0);
  return b;
}

inline std::string HalfBlackJpeg(int w, int h, int quality = 80) { return EncodeJpeg(HalfBlack(w, h), quality); }

// A one-component (grey) JPEG.
inline std::string GreyJpeg(int w, int h) {
  cv::Mat m(h, w, CV_8UC1, cv::Scalar(200));
  std::vector<uchar> out;
  cv::imencode(".jpg", m, out);
  return std::string(out.begin(), out.end());
}

// The value after "Key:" on pdfinfo's output, trimmed.
inline std::string InfoField(const std::string& pdfinfo, const std::string& key) {
  const std::string k = "\n" + key + ":";
  auto at = ("\n" + pdfinfo).find(k);
  if (at == std::string::npos) return "";
  at += k.size() - 1;
  auto end = pdfinfo.find('\n', at);
  std::string v = pdfinfo.substr(at, end == std::string::npos ? std::string::npos : end - at);
  v.erase(0, v.find_first_not_of(' '));
  return v;
}

// One row of `pdfimages -list` per image: page, width, height, colour, components, encoding.
struct ListedImage {
  int page = 0, width = 0, height = 0, components = 0;
  std::string color, encoding;
};
inline std::vector<ListedImage> ListImages(const std::filesystem::path& pdf) {
  std::vector<ListedImage> v;
  ToolResult r = Tool("pdfimages -list " + Quote(pdf));
  EXPECT_EQ(r.status, 0) << r.out;
  std::size_t line_start = 0;
  int line = 0;
  while (line_start < r.out.size()) {
    std::size_t e = r.out.find('\n', line_start);
    std::string l = r.out.substr(line_start, e == std::string::npos ? std::string::npos : e - line_start);
    line_start = e == std::string::npos ? r.out.size() : e + 1;
    if (line++ < 2) continue;  // header and rule
    ListedImage im;
    char type[32], color[32], enc[32];
    int num = 0;
    if (std::sscanf(l.c_str(), "%d %d %31s %d %d %31s %d %*d %31s", &im.page, &num, type, &im.width, &im.height, color,
                    &im.components, enc) == 8) {
      im.color = color;
      im.encoding = enc;
      v.push_back(im);
    }
  }
  return v;
}

// Every page rendered at a low resolution as 8-bit grey: each page's pixels and size.
struct RenderedPage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
inline std::vector<RenderedPage> RenderPages(const std::filesystem::path& pdf, const std::filesystem::path& work_dir) {
  namespace fs = std::filesystem;
  const fs::path dir = work_dir / "rendered";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ToolResult r = Tool("pdftoppm -r 18 -gray " + Quote(pdf) + " " + Quote(dir / "page"));
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());  // page-1, page-2, ... (zero-padded past 9 pages)
  std::vector<RenderedPage> pages;
  for (auto& f : files) {
    cv::Mat m = cv::imread(f.string(), cv::IMREAD_GRAYSCALE);
    RenderedPage p;
    p.width = m.cols;
    p.height = m.rows;
    p.pixels.assign(m.datastart, m.dataend);
    pages.push_back(std::move(p));
  }
  return pages;
}

}  // namespace quarvel::test
