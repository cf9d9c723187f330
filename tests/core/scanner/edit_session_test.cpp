#include "scanner/edit_session.hpp"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

TEST(EditSessionTest, PaperStepsStatusesAndControls) {
  PageEditor e(EditorKind::PaperSingle, 1080, 1920);
  EditSession s(e);
  EXPECT_FALSE(s.ColorChosen(1));
  EXPECT_EQ(s.status_text(), "no image in editor");

  e.loaderCompleted(Bitmap(40, 80, 0xFFD0D0D0));
  s.Placed();
  EXPECT_EQ(s.step(), EditStep::Crop);
  EXPECT_EQ(s.status_text(), "Photo Crop");
  EXPECT_EQ(s.status_color(), 0x444444u);

  s.CropEdgeChosen(2);  // no cut pending: nothing but the edge changes
  EXPECT_EQ(s.crop_edge(), 2);
  s.CropSliderReleased(100);
  EXPECT_TRUE(e.Croprect);
  s.CropEdgeChosen(0);  // applies the cut and puts the slider back
  EXPECT_FALSE(e.Croprect);
  EXPECT_EQ(s.crop_slider(), 0);
  s.CropSliderReleased(50);

  s.CropDone();
  EXPECT_FALSE(e.Croprect) << "done applies the pending cut";
  EXPECT_EQ(s.step(), EditStep::MagicFilters);
  EXPECT_TRUE(s.magic_scheduled());
  EXPECT_FALSE(s.magic_controls_enabled());
  EXPECT_EQ(s.status_text(), "Working...");
  EXPECT_EQ(s.status_color(), 0x449944u);
  EXPECT_EQ(s.magic_index(), 1);
  EXPECT_EQ(s.magic_slider(), 90);
  s.HDROK();
  EXPECT_EQ(s.step(), EditStep::MagicFilters) << "cmd_HDROK is disabled during a run";
  s.RunScheduledMagic();
  EXPECT_EQ(s.status_text(), "Magic Filters");
  EXPECT_TRUE(s.magic_controls_enabled());

  s.MagicSliderReleased(40);
  s.RunScheduledMagic();
  EXPECT_EQ(s.magic_slider(), 40);
  s.MagicChosen(3);
  EXPECT_EQ(s.magic_slider(), 90) << "another filter resets the strength";
  s.RunScheduledMagic();

  s.HDROK();
  EXPECT_EQ(s.step(), EditStep::Scale);
  EXPECT_EQ(s.status_text(), "Scale");
  EXPECT_EQ(s.status_color(), 0x666666u);
  EXPECT_DOUBLE_EQ(s.scale_sliders().width_max, 595.0 / 40 * 100);
  s.ScaleReleased(5, 1e9);  // sliders stay inside their bounds
  EXPECT_EQ(s.scale_sliders().width_value, 10);
  EXPECT_EQ(s.scale_sliders().height_value, s.scale_sliders().height_max);
  s.ScaleDone();
  EXPECT_EQ(s.status_text(), "A4 Scan ( Single Page )");
  EXPECT_EQ(s.status_color(), 0x666666u);

  EXPECT_TRUE(s.ColorChosen(4));
  EXPECT_EQ(s.color_value().value, 33);
  EXPECT_TRUE(s.ColorSlidersReleased(50, 20));
  EXPECT_TRUE(s.ColorChosen(2));
  EXPECT_EQ(s.color_value().value, 1) << "choosing an effect resets the sliders";
  EXPECT_EQ(s.color_contrast().value, 0);
}

TEST(EditSessionTest, PhotoRecipesUntilDone) {
  PageEditor e(EditorKind::Photo, 1080, 1920);
  EditSession s(e);
  e.loaderCompleted(Bitmap(30, 20, 0xFF806040));
  s.Placed();
  EXPECT_EQ(s.step(), EditStep::PhotoFilters);
  EXPECT_EQ(s.status_text(), "Magic Filters");
  s.RecipeChosen(9);
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.at(0, 0), 0xFF7F9FBFu);  // the negative
  s.PhotoDone();
  EXPECT_EQ(s.status_text(), "Photo Scan");
  s.RecipeChosen(0);
  EXPECT_EQ(e.EditdisplayBitmap->bitmap.at(0, 0), 0xFF7F9FBFu) << "the recipe stays after done";
}

}  // namespace
}  // namespace quarvel
