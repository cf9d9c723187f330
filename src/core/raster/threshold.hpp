#pragma once
// Threshold on whole 32-bit pixel values.
#include <cstdint>

#include "raster/bitmap.hpp"

namespace quarvel {

enum class ThresholdOp { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

// Every pixel p (0xAARRGGBB, unpremultiplied) for which (p & mask) op (value & mask) holds,
// compared as unsigned 32-bit numbers, becomes colour; the others stay. In place.
// Returns how many pixels were set.
std::int64_t Threshold(BitmapView v, ThresholdOp op, std::uint32_t value, std::uint32_t mask, Pixel colour);

// The single-pixel test the operation applies.
constexpr bool ThresholdHolds(ThresholdOp op, std::uint32_t p, std::uint32_t value, std::uint32_t mask) {
  const std::uint32_t a = p & mask, b = value & mask;
  switch (op) {
    case ThresholdOp::Less: return a < b;
    case ThresholdOp::LessEqual: return a <= b;
    case ThresholdOp::Greater: return a > b;
    case ThresholdOp::GreaterEqual: return a >= b;
    case ThresholdOp::Equal: return a == b;
    case ThresholdOp::NotEqual: return a != b;
  }
  return false;
}

}  // namespace quarvel
