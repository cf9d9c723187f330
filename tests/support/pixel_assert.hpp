#pragma once
// Pixel comparisons that say where two bitmaps differ.
#include <gtest/gtest.h>

#include "raster/bitmap.hpp"

namespace quarvel::test {

// Success when a and b are of one size and hold the same pixels. Otherwise the message
// gives both sizes, or the first differing pixel in row order, (x, y), with both values
// in hex, and how many pixels differ. Use as EXPECT_TRUE(SamePixelsAs(a, b)).
testing::AssertionResult SamePixelsAs(ConstBitmapView a, ConstBitmapView b);

}  // namespace quarvel::test
