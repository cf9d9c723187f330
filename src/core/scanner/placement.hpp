#pragma once
// Decoding a picture for the page editor. On the paper screens a large JPEG is decoded at
// the smallest DCT scale that still covers the page it will be shrunk to, which is several
// times faster than a full decode; the fit is still planned on the picture's full size.
#include <cstddef>
#include <span>
#include <string>

#include "raster/bitmap.hpp"
#include "scanner/page_editor.hpp"

namespace quarvel {

struct EditorPicture {
  Bitmap bitmap;
  int original_width = 0, original_height = 0;  // the size the picture declares
  std::string error;                            // a status text; empty on success
  bool ok() const { return error.empty(); }
};

EditorPicture DecodeForEditor(std::span<const std::byte> bytes, EditorKind kind);

// Decodes and places: loaderCompleted with what DecodeForEditor gave. Answers the error
// text, or "" when the picture is on the canvas.
std::string PlacePicture(PageEditor& editor, std::span<const std::byte> bytes, int orientation = 0);

}  // namespace quarvel
