#include "qt_bridge.hpp"

#include <memory>

namespace quarvel::app {

QImage ToQImage(Bitmap bitmap, QImage::Format format) {
  if (bitmap.empty()) return {};
  auto owned = std::make_unique<Bitmap>(std::move(bitmap));
  const int w = owned->width(), h = owned->height();
  uchar* pixels = reinterpret_cast<uchar*>(owned->data());
  // From here the image's cleanup function owns the bitmap.
  Bitmap* handed = owned.release();
  return QImage(
      pixels, w, h, static_cast<qsizetype>(w) * 4, format, [](void* p) { delete static_cast<Bitmap*>(p); }, handed);
}

}  // namespace quarvel::app
