#pragma once
// Where the core's plain C++ values meet Qt's: UTF-8 text to QString, and a bitmap handed to
// a QImage without copying its pixels.
#include <QImage>
#include <QString>
#include <string_view>

#include "raster/bitmap.hpp"

namespace quarvel::app {

// UTF-8 bytes as a QString.
inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The image takes the bitmap over: its pixels go with the last copy of the image. Use
// Format_ARGB32 for pixels with meaningful alpha, Format_RGB32 for opaque ones (faster to draw).
QImage ToQImage(Bitmap bitmap, QImage::Format format = QImage::Format_ARGB32);

}  // namespace quarvel::app
