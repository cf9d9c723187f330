#pragma once
// The colour effects: nine matrices built from an effect index, a value v and a contrast c.
#include <optional>

#include "raster/color_matrix.hpp"

namespace quarvel {

constexpr int kColorEffectCount = 9;

struct SliderSetting {
  double minimum = 0, maximum = 100, step = 1, value = 0;
  bool operator==(const SliderSetting&) const = default;
};

// What choosing an effect sets the value slider to (EffectsColorMatrixFilter); the
// contrast slider always becomes -100..100, step 1, value 0.
SliderSetting EffectValueSlider(int index);
inline constexpr SliderSetting kContrastSlider{-100, 100, 1, 0};

// The 4 x 5 matrix for an effect (colorMatrixFilterFun); nullopt for an index outside 0..8.
std::optional<ColorMatrix> BuildColorMatrix(int index, double v, double c);

}  // namespace quarvel
