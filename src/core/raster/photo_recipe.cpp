/*
 * Looks up a position's fixed list of blend modes and applies them in turn, each working on the
 * page as the previous one left it, with the same unchanged working copy as source.
 */
#include "raster/photo_recipe.hpp"

#include <array>
#include <stdexcept>

#include "raster/draw.hpp"

namespace quarvel {

namespace {
using M = BlendMode;
constexpr std::array<M, 1> k1{M::Overlay};
constexpr std::array<M, 2> k2{M::Overlay, M::Overlay};
constexpr std::array<M, 2> k3{M::Multiply, M::Overlay};
constexpr std::array<M, 1> k4{M::Multiply};
constexpr std::array<M, 2> k5{M::Multiply, M::Screen};
constexpr std::array<M, 2> k6{M::Screen, M::HardLight};
constexpr std::array<M, 2> k7{M::Multiply, M::Add};
constexpr std::array<M, 2> k8{M::Add, M::HardLight};
constexpr std::array<M, 1> k9{M::Invert};
}  // namespace

// The spans point at constants with static lifetime, so callers may keep them.
std::span<const BlendMode> PhotoRecipeBlends(int position) {
  switch (position) {
    case 1: return k1;
    case 2: return k2;
    case 3: return k3;
    case 4: return k4;
    case 5: return k5;
    case 6: return k6;
    case 7: return k7;
    case 8: return k8;
    case 9: return k9;
    // An empty span makes the blend loop do nothing, leaving just the first draw.
    default: return {};
  }
}

void ApplyPhotoRecipe(BitmapView page, ConstBitmapView working, int position) {
  if (page.width() != working.width() || page.height() != working.height()) {
    throw std::invalid_argument("the working copy does not have the page's size");
  }
  Draw(page, working, Transform{}, true);
  // Order matters: for an opaque channel of 128, position 7 multiplies to 64, then adds to 192;
  // adding first would saturate at 255 and multiply back to 128.
  for (BlendMode m : PhotoRecipeBlends(position)) Blend(page, working, m);
}

}  // namespace quarvel
