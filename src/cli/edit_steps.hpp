#pragma once
// The editing flags shared by `edit` and `scan`: steps named like the screens' controls,
// taken in the order given and walked through an EditSession as a user would.
//
//   --crop EDGE:V       release the crop slider at V on edge EDGE (a preview; changing the
//                       edge, --crop-apply or any later step applies it)
//   --crop-apply        apply the pending cut now
//   --magic INDEX[:V]   the magic filter INDEX at strength V (default 90)
//   --scale W:H|max     the scale sliders in percent; "max" is what entering the step gives
//   --color INDEX[:V[:C]]  a colour effect, value slider V and contrast C
//   --recipe N          a photo blend recipe
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.hpp"
#include "scanner/edit_session.hpp"

namespace quarvel::cli {

inline const std::vector<std::string_view> kEditValueOptions = {"crop", "magic", "scale", "color", "recipe"};
inline const std::vector<std::string_view> kEditFlags = {"crop-apply"};
inline constexpr std::string_view kEditUsage =
    "[--crop EDGE:V] [--crop-apply] [--magic INDEX[:V]] [--scale W:H|max] [--color INDEX[:V[:C]]] [--recipe N]";

// Pictures larger than this are not read.
inline constexpr std::uintmax_t kMaxPictureFile = 512u << 20;

// "--stage WIDTHxHEIGHT": the stage the editor lays its canvas out for.
std::pair<int, int> ParseStage(const std::string& s);

struct EditStepArg {
  std::string name;   // crop, crop-apply, magic, scale, color, recipe
  std::string value;  // as given
};

// The editing flags among the options, in the order given.
std::vector<EditStepArg> EditSteps(const Args& args);

// Walks the steps. Paper: after placing, the crop step is open; a first --magic (or a
// --scale) presses the crop's done button, which runs filter 1 at 90 as entering the
// step does; a --scale presses cmd_HDROK. Photo: --recipe chooses a recipe. Throws
// UsageError for a step the screen does not offer at that point or a value out of range.
void RunEditSteps(EditSession& session, const std::vector<EditStepArg>& steps);

// What pressing Done at every remaining step does: crop done, cmd_HDROK (scale at its
// maxima) and scale done on paper; the recipe list's done button for photos.
void FinishSteps(EditSession& session);

}  // namespace quarvel::cli
