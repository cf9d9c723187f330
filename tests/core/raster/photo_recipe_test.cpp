/*
 * Checks each photo recipe against floating-point blend formulas applied to random opaque pixels.
 * A recipe is a list of blends run in order, each taking the untouched working copy as its source
 * and the result so far as its destination. A second test confirms that applying a recipe replaces
 * the previous one.
 */
#include "raster/photo_recipe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "pixel_assert.hpp"
#include "raster_reference.hpp"

namespace quarvel {
namespace {

using test::Channel;

double Ov(double d, double s) { return d < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255; }
// The overlay formula with the choice made on the source: for d = 100, s = 200, Ov gives 157 and
// Hl gives 188.
double Hl(double d, double s) { return s < 128 ? 2 * d * s / 255 : 255 - 2 * (255 - d) * (255 - s) / 255; }
double Mul(double d, double s) { return d * s / 255; }
double Scr(double d, double s) { return 255 - (255 - d) * (255 - s) / 255; }
double Add(double d, double s) { return std::min(255.0, d + s); }

TEST(PhotoRecipe, EachPositionBlendsTheWorkingCopyInOrder) {
  using F = std::function<double(double, double)>;
  // The index is the recipe position; the empty list at 0 means a plain copy.
  const std::vector<std::vector<F>> recipes = {
      {},         {Ov},      {Ov, Ov},   {Mul, Ov}, {Mul},
      {Mul, Scr}, {Scr, Hl}, {Mul, Add}, {Add, Hl}, {[](double d, double) { return 255 - d; }}};
  const Bitmap working = test::RandomBitmap(17, 9, 21, true);
  for (int pos = 0; pos < kPhotoRecipeCount; ++pos) {
    Bitmap page = test::RandomBitmap(17, 9, 22, true);  // a previous recipe's result
    ApplyPhotoRecipe(page, working, pos);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 17; ++x)
        for (int c = 0; c < 3; ++c) {
          const double s = Channel(working.at(x, y), c);
          double d = s;
          // Rounded after each blend, as bytes are: at position 2, s = 100 goes to 78, then 61.
          for (const F& f : recipes[pos]) d = std::round(f(d, s));
          ASSERT_NEAR(Channel(page.at(x, y), c), d, 1) << "position " << pos << " at " << x << "," << y;
        }
  }
}

TEST(PhotoRecipe, RecipesDoNotAccumulate) {
  const Bitmap working = test::RandomBitmap(10, 10, 23, true);
  Bitmap page = working.Clone(), alone = working.Clone();
  ApplyPhotoRecipe(page, working, 1);
  ApplyPhotoRecipe(page, working, 2);
  ApplyPhotoRecipe(alone, working, 2);
  EXPECT_TRUE(test::SamePixelsAs(page, alone));
  ApplyPhotoRecipe(page, working, 0);
  EXPECT_TRUE(test::SamePixelsAs(page, working));
  // Positions run from 0 to 9, so 10 has no blends.
  EXPECT_TRUE(PhotoRecipeBlends(10).empty());
}

}  // namespace
}  // namespace quarvel
