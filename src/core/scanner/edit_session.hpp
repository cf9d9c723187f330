#pragma once
// The editing steps of a scan screen as the user walks them: crop, magic filters, scale
// (paper screens) or blend recipes (photo screen), and colour effects at any time. It holds
// what the screen's controls hold (list indices, slider values, which pop-up is open, the
// status line) and reacts to the user's actions the way the screen does, so the app's
// controllers and quarvel-cli take the same steps and make the same pages.
#include <optional>
#include <string>

#include "raster/magic_filter.hpp"
#include "scanner/page_editor.hpp"

namespace quarvel {

enum class EditStep { Start, Crop, MagicFilters, Scale, Finished, PhotoFilters, PhotoFinished };

class EditSession {
 public:
  explicit EditSession(PageEditor& editor) : editor_(editor) {}

  PageEditor& editor() { return editor_; }
  EditStep step() const { return step_; }
  const std::string& status_text() const { return status_text_; }
  unsigned status_color() const { return status_color_; }

  // After the picture was placed (loaderCompleted): open the crop step (paper) or the
  // recipe list (photo). Setting the controls from code runs none of their handlers.
  void Placed();

  // Crop. The slider's release previews; choosing another edge applies a pending cut (and
  // puts the slider back to 0); done applies it and starts the magic filters.
  int crop_edge() const { return crop_edge_; }
  double crop_slider() const { return crop_slider_; }
  void CropSliderReleased(double v);
  void CropEdgeChosen(int edge);
  void CropDone();

  // Magic filters. Choosing a filter or releasing the slider schedules a run; the screen
  // runs RunScheduledMagic when its 100 ms timer fires (controls disabled until then).
  int magic_index() const { return magic_index_; }
  double magic_slider() const { return magic_slider_; }
  bool magic_scheduled() const { return magic_scheduled_; }
  bool magic_controls_enabled() const { return !magic_scheduled_; }
  void MagicChosen(int index);
  void MagicSliderReleased(double v);
  void RunScheduledMagic();
  void HDROK();  // cmd_HDROK: confirm the filter and enter the scale step

  // Scale.
  const ScaleSliders& scale_sliders() const { return scale_; }
  void ScaleReleased(double width_percent, double height_percent);
  void ScaleDone();

  // Photo recipes and their done button.
  int recipe() const { return recipe_; }
  void RecipeChosen(int position);
  void PhotoDone();

  // Colour effects: choosing an effect sets the sliders to its preset and applies; a slider
  // release applies. Without a page: "no image in editor" and nothing else.
  int color_index() const { return color_index_; }
  const SliderSetting& color_value() const { return color_value_; }
  const SliderSetting& color_contrast() const { return color_contrast_; }
  bool ColorChosen(int index);
  bool ColorSlidersReleased(double v, double c);

 private:
  void Status(std::string_view text, unsigned color);
  void ScheduleMagic(bool reset_strength);

  PageEditor& editor_;
  EditStep step_ = EditStep::Start;
  std::string status_text_;
  unsigned status_color_ = status::kStepColor;
  int crop_edge_ = 0;
  double crop_slider_ = 0;
  int magic_index_ = kDefaultMagicFilter;
  double magic_slider_ = kDefaultMagicStrength;
  bool magic_scheduled_ = false;
  ScaleSliders scale_;
  int recipe_ = 0;
  int color_index_ = -1;
  SliderSetting color_value_{};
  SliderSetting color_contrast_ = kContrastSlider;
};

}  // namespace quarvel
