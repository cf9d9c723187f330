/*
 * Turns an effect index and two slider values into a 4 x 5 colour matrix, and gives the value
 * slider's range for each index. A build starts from the identity and overwrites whole rows, so a
 * row that a case leaves alone passes its channel through. The two switches must agree on an
 * index's range: index 2 picks its channel mix by steps from 1 to 7.
 */
#include "scanner/color_effects.hpp"

namespace quarvel {

SliderSetting EffectValueSlider(int index) {
  switch (index) {
    case 0:
    case 1: return {-100, 100, 1, 0};
    case 2: return {1, 7, 1, 1};
    case 4: return {1, 100, 1, 33};
    default: return {0, 100, 1, 0};  // 3, 5, 6, 7, 8
  }
}

std::optional<ColorMatrix> BuildColorMatrix(int index, double v, double c) {
  ColorMatrix m = kIdentityColorMatrix;
  // A contrast of 100 gives an offset of 200. Index 0 does not use it: there c is a mixing weight
  // between channels.
  const float k = static_cast<float>(2 * c);  // contrast doubled, used as an offset
  auto row = [&](int r, float R, float G, float B, float A, float off) {
    float* p = m.data() + r * 5;
    p[0] = R, p[1] = G, p[2] = B, p[3] = A, p[4] = off;
  };
  switch (index) {
    case 0: {
      const float a = static_cast<float>(v / 100), b = static_cast<float>(c / 100);
      row(0, 1 + a, b, b, 0, 0);
      row(1, b, 1 + a, b, 0, 0);
      row(2, b, b, 1 + a, 0, 0);
      return m;
    }
    case 1: {
      const float a = static_cast<float>(v / 100);
      row(0, 1 + a, 0, 0, 0, k);
      row(1, 0, 1 + a, 0, 0, k);
      row(2, 0, 0, 1 + a, 0, k);
      return m;
    }
    // The weights of each row sum to 1, so a grey pixel stays grey and only the offset shifts it.
    case 2: {
      // Tested from the top: v > 6, then v > 5, and so on.
      if (v > 6) {
        row(0, 0, 0, 1, 0, k), row(1, 0, 0, 1, 0, k), row(2, .5f, .5f, 0, 0, k);
      } else if (v > 5) {
        row(0, 0, 1, 0, 0, k), row(1, .5f, 0, .5f, 0, k), row(2, 0, 1, 0, 0, k);
      } else if (v > 4) {
        row(0, 0, .5f, .5f, 0, k), row(1, 1, 0, 0, 0, k), row(2, 1, 0, 0, 0, k);
      } else if (v > 3) {
        row(0, 0, .5f, .5f, 0, k), row(1, .5f, 0, .5f, 0, k), row(2, .5f, .5f, 0, 0, k);
      } else if (v > 2) {
        row(0, 0, 1, 0, 0, k), row(1, 0, 0, 1, 0, k), row(2, 1, 0, 0, 0, k);
      } else if (v > 1) {
        row(0, 0, 0, 1, 0, k), row(1, 1, 0, 0, 0, k), row(2, 0, 1, 0, 0, k);
      }  // otherwise the identity, with no offset
      return m;
    }
    case 3: {
      // Each row sums to 1, so greys hold while colours move away from them: v = 50 gives a = 1
      // and weights 2, -0.5, -0.5.
      const float a = static_cast<float>(v / 50);
      row(0, 1 + a, -a / 2, -a / 2, 0, k);
      row(1, -a / 2, 1 + a, -a / 2, 0, k);
      row(2, -a / 2, -a / 2, 1 + a, 0, k);
      return m;
    }
    case 4: {
      const float a = static_cast<float>(v / 100);
      row(0, a, a, a, 0, k);
      row(1, a, a, a, 0, k);
      row(2, a, a, a, 0, k);
      return m;
    }
    case 5: {
      // Only this case replaces the alpha row: v = 25 keeps 0.75 of the alpha.
      const float a = static_cast<float>(1 - v / 100);
      row(0, 1, 0, 0, 0, k);
      row(1, 0, 1, 0, 0, k);
      row(2, 0, 0, 1, 0, k);
      row(3, 0, 0, 0, a, 0);
      return m;
    }
    case 6:
    case 7:
    case 8: {
      const float a = static_cast<float>(v / 100);
      // Indices 6, 7 and 8 keep row 0, 1 or 2 and fade the other two: index 7 with v = 100 leaves
      // only green.
      for (int r = 0; r < 3; ++r) {
        const bool kept = r == index - 6;
        row(r, r == 0 ? (kept ? 1 : 1 - a) : 0, r == 1 ? (kept ? 1 : 1 - a) : 0, r == 2 ? (kept ? 1 : 1 - a) : 0, 0,
            kept ? k : 0);
      }
      return m;
    }
    default: return std::nullopt;
  }
}

}  // namespace quarvel
