/*
 * Turns the editing flags into calls on an EditSession, in command-line order. EditSteps picks the
 * flags out, RunEditSteps checks and performs them one by one, and FinishSteps closes whatever is
 * still open. On paper the session moves from crop to magic filter to scale and not back, so a
 * later flag closes the earlier steps and an earlier flag that comes too late throws. The
 * session's own step is the only record of progress, which is why each branch asks for it again.
 */
#include "edit_steps.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "raster/magic_filter.hpp"
#include "raster/photo_recipe.hpp"

namespace quarvel::cli {
namespace {

// There is one part more than there are colons, empty ones included: "0::5" gives "0", "" and "5".
// Even an empty value gives one part, so callers read parts[0] without testing the size.
std::vector<std::string> SplitColon(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t c = s.find(':', start);
    parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) return parts;
    start = c + 1;
  }
}

double Number(const std::string& text, const std::string& flag) {
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also reads "inf" and "nan". A NaN let through here would pass InRange, because both
  // of its comparisons would be false.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    throw UsageError("--" + flag + ": '" + text + "' is not a number");
  return v;
}

// The text is read as a decimal number first, so "2.0" counts as 2 while "1.5" is refused. The
// range is tested before the cast, which keeps huge values from overflowing int.
int Index(const std::string& text, const std::string& flag, int count) {
  const double v = Number(text, flag);
  if (v != std::floor(v) || v < 0 || v >= count)
    throw UsageError("--" + flag + ": the index runs from 0 to " + std::to_string(count - 1));
  return static_cast<int>(v);
}

// As %g would print it, but with the "." that Number() reads, whatever the locale.
std::string Decimal(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr);
}

// Both ends are allowed.
void InRange(double v, double lo, double hi, const std::string& what) {
  if (v < lo || v > hi) throw UsageError(what + " must lie between " + Decimal(lo) + " and " + Decimal(hi));
}

bool Paper(EditSession& s) { return s.editor().kind() != EditorKind::Photo; }

void NeedPaper(EditSession& s, const std::string& flag) {
  if (!Paper(s)) throw UsageError("--" + flag + " is a step of the paper screens, not of --photo");
}

// The crop's done button when the crop step is still open.
void LeaveCrop(EditSession& s) {
  // Does nothing once the crop step is over, so callers need not test first. The filter scheduled
  // by CropDone runs at once, so that the next step starts from its result.
  if (s.step() == EditStep::Crop) {
    s.CropDone();
    s.RunScheduledMagic();
  }
}

}  // namespace

std::pair<int, int> ParseStage(const std::string& s) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  // The fourth conversion is there to catch trailing text: "1080x1920" fills three fields,
  // "1080x1920px" fills four and is refused.
  if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 100 || h < 100 ||
      w > 20000 || h > 20000)
    throw UsageError("--stage takes WIDTHxHEIGHT, e.g. 1080x1920");
  return {w, h};
}

std::vector<EditStepArg> EditSteps(const Args& args) {
  std::vector<EditStepArg> steps;
  // A flag given twice gives two steps, each in its own place in the order.
  for (auto& [name, value] : args.Ordered()) {
    for (auto o : kEditValueOptions)
      if (name == o) steps.push_back({name, value});
    for (auto o : kEditFlags)
      if (name == o) steps.push_back({name, value});
  }
  return steps;
}

// Steps take effect as they are reached. When one throws, those before it have already changed the
// session.
void RunEditSteps(EditSession& s, const std::vector<EditStepArg>& steps) {
  for (const auto& step : steps) {
    const std::vector<std::string> parts = SplitColon(step.value);
    if (step.name == "crop") {
      NeedPaper(s, step.name);
      if (s.step() != EditStep::Crop) throw UsageError("--crop after the crop step is over");
      if (parts.size() != 2) throw UsageError("--crop takes EDGE:V");
      const int edge = Index(parts[0], "crop", 4);
      const double v = Number(parts[1], "crop");
      // Edges 0 and 3 go up to 999, edges 1 and 2 up to 499, so "0:600" is accepted and "1:600" is
      // refused.
      InRange(v, 0, edge <= 0 || edge == 3 ? 999 : 499, "the crop slider for edge " + parts[0]);
      // Choosing an edge applies the pending cut, so it is skipped for the edge already chosen: a
      // second --crop on that edge only moves the slider.
      if (edge != s.crop_edge()) s.CropEdgeChosen(edge);
      s.CropSliderReleased(v);
    } else if (step.name == "crop-apply") {
      NeedPaper(s, step.name);
      if (s.step() != EditStep::Crop) throw UsageError("--crop-apply after the crop step is over");
      s.editor().ApplyCrop();
    } else if (step.name == "magic") {
      NeedPaper(s, step.name);
      if (parts.size() > 2) throw UsageError("--magic takes INDEX[:V]");
      const int index = Index(parts[0], "magic", kMagicFilterCount);
      const double v = parts.size() == 2 ? Number(parts[1], "magic") : 90;
      InRange(v, 0, 100, "the magic-filter strength");
      // Index and strength are checked before this call, so a bad value throws while the crop step
      // is still open.
      LeaveCrop(s);
      if (s.step() != EditStep::MagicFilters) throw UsageError("--magic after the magic-filter step is over");
      // Leaving the crop step has already run a filter, so choosing that same one again would only
      // repeat the work.
      if (index != s.magic_index()) {
        s.MagicChosen(index);  // resets the strength to 90
        s.RunScheduledMagic();
      }
      // The slider is read after MagicChosen has reset it. For a newly chosen filter, "3:90"
      // therefore runs the filter once, and "3:60" runs it at 90 and then again at 60.
      if (v != s.magic_slider()) {
        s.MagicSliderReleased(v);
        s.RunScheduledMagic();
      }
    } else if (step.name == "scale") {
      NeedPaper(s, step.name);
      LeaveCrop(s);
      if (s.step() == EditStep::MagicFilters) s.HDROK();
      if (s.step() != EditStep::Scale) throw UsageError("--scale after the scale step is over");
      if (parts.size() == 1 && parts[0] == "max") continue;  // entering the step sets the maxima
      if (parts.size() != 2) throw UsageError("--scale takes W:H or max");
      const double w = Number(parts[0], "scale"), h = Number(parts[1], "scale");
      // The limits belong to the session, so they are read only after the scale step has been
      // entered.
      const ScaleSliders& sl = s.scale_sliders();
      InRange(w, sl.minimum, sl.width_max, "the width slider");
      InRange(h, sl.minimum, sl.height_max, "the height slider");
      s.ScaleReleased(w, h);
    } else if (step.name == "color") {
      if (parts.size() > 3) throw UsageError("--color takes INDEX[:V[:C]]");
      const int index = Index(parts[0], "color", kColorEffectCount);
      // The effect is chosen first because the value range tested below is that of the chosen
      // effect. A value out of range therefore throws with the effect already changed.
      s.ColorChosen(index);
      if (parts.size() >= 2) {
        const double v = Number(parts[1], "color");
        // A contrast left out is sent as 0, not kept from an earlier --color.
        const double c = parts.size() == 3 ? Number(parts[2], "color") : 0;
        InRange(v, s.color_value().minimum, s.color_value().maximum, "the colour value");
        InRange(c, -100, 100, "the contrast");
        s.ColorSlidersReleased(v, c);
      }
    } else if (step.name == "recipe") {
      if (Paper(s)) throw UsageError("--recipe is a step of --photo");
      if (s.step() != EditStep::PhotoFilters) throw UsageError("--recipe after the recipe list was closed");
      s.RecipeChosen(Index(parts[0], "recipe", kPhotoRecipeCount));
    }
  }
}

// Each paper step is closed only if still open, so this works from whichever step the flags ended
// on. A photo has just its one list to close.
void FinishSteps(EditSession& s) {
  if (!Paper(s)) {
    s.PhotoDone();
    return;
  }
  LeaveCrop(s);
  if (s.step() == EditStep::MagicFilters) s.HDROK();
  s.ScaleDone();
}

}  // namespace quarvel::cli
