#pragma once
// One picture through its scan screen, up to the canvas render: what `scan` does for each
// picture and `pages --append` for each new page.
#include <iosfwd>
#include <string>
#include <vector>

#include "corners.hpp"
#include "edit_steps.hpp"
#include "raster/bitmap.hpp"

namespace quarvel::cli {

enum class ScanMode { kSingle, kMulti, kPhoto };

struct ScanPageOptions {
  ScanMode mode = ScanMode::kSingle;
  bool no_filter = false;
  int stage_w = 1080, stage_h = 1920;
  std::vector<EditStepArg> steps;
  CornerChoice corners;
};

// The picture placed as the screen places it, walked through the steps and rendered. "" or
// the refusal.
std::string RenderPage(const ScanPageOptions& o, const std::string& in, Bitmap* render, std::ostream& err);

}  // namespace quarvel::cli
