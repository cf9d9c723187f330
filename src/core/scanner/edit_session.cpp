/*
 * Walks a placed picture through the editing steps, keeping the control values here and leaving
 * the pixel work to the page editor. Paper goes from crop to magic filters, scale and finished; a
 * photo goes from recipes to finished. Step actions return without effect when their step is not
 * the current one, while colour effects need only a page. A magic run is split in two: an action
 * sets a flag and the working status, and a later call does the work.
 */
#include "scanner/edit_session.hpp"

#include <algorithm>

namespace quarvel {

void EditSession::Status(std::string_view text, unsigned color) {
  status_text_ = text;
  status_color_ = color;
}

void EditSession::Placed() {
  // Drops a run still waiting from the previous picture; its timer then finds nothing to do.
  magic_scheduled_ = false;
  if (editor_.kind() == EditorKind::Photo) {
    step_ = EditStep::PhotoFilters;
    recipe_ = 0;
    Status(status::kMagicFilters, status::kStepColor);
    return;
  }
  step_ = EditStep::Crop;
  crop_edge_ = 0;
  crop_slider_ = 0;
  Status(status::kPhotoCrop, status::kStepColor);
}

void EditSession::CropSliderReleased(double v) {
  if (step_ != EditStep::Crop) return;
  crop_slider_ = v;
  editor_.PreviewCrop(crop_edge_, v);
}

void EditSession::CropEdgeChosen(int edge) {
  if (step_ != EditStep::Crop) return;
  // The slider goes back to 0 only if a cut was pending. Applying comes before the edge changes,
  // because the next preview redraws the page from the working copy and would lose an unapplied
  // cut.
  if (editor_.ApplyCrop()) crop_slider_ = 0;
  crop_edge_ = edge;
}

void EditSession::CropDone() {
  if (step_ != EditStep::Crop) return;
  // This must precede the magic run, which reads the working copy that applying the cut replaces.
  editor_.ApplyCrop();  // the slider keeps its value
  step_ = EditStep::MagicFilters;
  magic_index_ = kDefaultMagicFilter;
  Status(status::kMagicFilters, status::kStepColor);
  ScheduleMagic(true);
}

void EditSession::ScheduleMagic(bool reset_strength) {
  if (reset_strength) magic_slider_ = kDefaultMagicStrength;
  magic_scheduled_ = true;
  Status(status::kWorking, status::kWorkingColor);
}

void EditSession::MagicChosen(int index) {
  if (step_ != EditStep::MagicFilters || magic_scheduled_) return;
  magic_index_ = index;
  ScheduleMagic(true);
}

void EditSession::MagicSliderReleased(double v) {
  if (step_ != EditStep::MagicFilters || magic_scheduled_) return;
  magic_slider_ = v;
  ScheduleMagic(false);
}

void EditSession::RunScheduledMagic() {
  if (!magic_scheduled_) return;
  magic_scheduled_ = false;
  // The strength is cut toward zero: 33.9 runs as 33.
  editor_.RunMagicFilter(magic_index_, static_cast<int>(magic_slider_));
  Status(status::kMagicFilters, status::kStepColor);
}

void EditSession::HDROK() {
  // Confirming is refused while a run waits, because entering the scale step releases the working
  // copy that the run reads.
  if (step_ != EditStep::MagicFilters || magic_scheduled_) return;
  step_ = EditStep::Scale;
  Status(status::kScale, status::kScaleColor);
  if (auto s = editor_.SetHDR()) scale_ = *s;
}

void EditSession::ScaleReleased(double width_percent, double height_percent) {
  if (step_ != EditStep::Scale) return;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. With the default sliders (minimum 10, maximum 0) the result is 10.
  scale_.width_value = std::clamp(width_percent, scale_.minimum, std::max(scale_.minimum, scale_.width_max));
  scale_.height_value = std::clamp(height_percent, scale_.minimum, std::max(scale_.minimum, scale_.height_max));
  editor_.PopSizePhoto_change(scale_.width_value, scale_.height_value);
}

void EditSession::ScaleDone() {
  if (step_ != EditStep::Scale) return;
  step_ = EditStep::Finished;
  status_text_ = status::kSinglePageDone;  // in the colour the line already has
}

void EditSession::RecipeChosen(int position) {
  if (step_ != EditStep::PhotoFilters) return;
  recipe_ = position;
  editor_.ApplyRecipe(position);
}

void EditSession::PhotoDone() {
  if (step_ != EditStep::PhotoFilters) return;
  // This frees the working copy, so no recipe can be applied to this page afterwards.
  editor_.SetHDRPhoto();
  step_ = EditStep::PhotoFinished;
  Status(status::kPhotoScan, status::kStepColor);
}

bool EditSession::ColorChosen(int index) {
  if (!editor_.has_page()) {
    status_text_ = status::kNoImage;
    return false;
  }
  color_index_ = index;
  color_contrast_ = kContrastSlider;
  // The preset must be loaded before the effect is applied, since its start value is what the call
  // passes: index 4 starts at 33.
  color_value_ = EffectValueSlider(index);
  return editor_.colorMatrixFilterFun(index, color_value_.value, color_contrast_.value);
}

bool EditSession::ColorSlidersReleased(double v, double c) {
  if (!editor_.has_page()) {
    status_text_ = status::kNoImage;
    return false;
  }
  color_value_.value = std::clamp(v, color_value_.minimum, color_value_.maximum);
  color_contrast_.value = std::clamp(c, color_contrast_.minimum, color_contrast_.maximum);
  // Before an effect is chosen the index is -1, which builds no matrix and leaves the page
  // unfiltered.
  return editor_.colorMatrixFilterFun(color_index_, color_value_.value, color_contrast_.value);
}

}  // namespace quarvel
