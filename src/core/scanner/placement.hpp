#pragma once
// Decoding a picture for the page editor. On the paper screens a large JPEG is decoded at
// the smallest DCT scale that still covers the page it will be shrunk to, which is several
// times faster than a full decode; the fit is still planned on the picture's full size.
#include <cstddef>
#include <span>
#include <string>

#include "detect/quad.hpp"
#include "raster/bitmap.hpp"
#include "scanner/page_editor.hpp"

namespace quarvel {

struct EditorPicture {
  Bitmap bitmap;
  int original_width = 0, original_height = 0;  // the size the picture declares
  std::string error;                            // a status text; empty on success
  bool ok() const { return error.empty(); }
};

// `cover`: how many times the page's size (in each direction) a reduced JPEG decode must still
// cover; pictures that are straightened first need more than the page itself.
EditorPicture DecodeForEditor(std::span<const std::byte> bytes, EditorKind kind, double cover = 1);

// Decodes and places: loaderCompleted with what DecodeForEditor gave. Answers the error
// text, or "" when the picture is on the canvas.
std::string PlacePicture(PageEditor& editor, std::span<const std::byte> bytes, int orientation = 0);

// The page inside `quad` of a decoded picture (quad in the decoded bitmap's pixels),
// flattened and turned by quarter_turns clockwise, as a picture that loaderCompleted places
// as it would place a picture of the flattened page's size: turned upright when wide, shrunk
// to its tier, centred. The page is flattened straight into the size the fitting gives it,
// so it is resampled once and the fitting only copies it. The whole picture unturned comes
// back as it is, so it is placed exactly as without flattening. Needs no editor: it may run
// on a worker thread.
EditorPicture FlattenForPlacing(EditorPicture picture, const detect::Quad& quad, int quarter_turns);

// loaderCompleted with what FlattenForPlacing gives.
void PlaceStraightened(PageEditor& editor, EditorPicture picture, const detect::Quad& quad, int quarter_turns);

}  // namespace quarvel
