#pragma once
// The working files the scan screens leave in private storage for the save screen:
//   "Photo.jpg"                 the rendered page of a single-page or photo scan;
//   "Photo" + n + ".jpg"        page n of a multi-page scan (n from 1, no leading zeros);
//   "small_Photo" + n + ".jpg"  its thumbnail, the longer side a tenth of the stage height.
// All are JPEGs at quality 80. The caller passes the canvas render it made.
#include <string>
#include <string_view>

#include "raster/bitmap.hpp"
#include "store/storage.hpp"

namespace quarvel {

inline constexpr std::string_view kWorkingPhoto = "Photo.jpg";
inline constexpr int kWorkingJpegQuality = 80;

std::string PageFileName(int n);       // "Photo" + n + ".jpg"
std::string ThumbnailFileName(int n);  // "small_Photo" + n + ".jpg"

// JPEG at quality 80; an encoder answer of fewer than 10 bytes gets one more try into a
// fresh buffer, and that one is used.
std::string EncodeWorkingJpeg(ConstBitmapView render);

// The render shrunk for the page list with resizeBitmap, both limits a tenth of the stage
// height: the longer side becomes that length.
Bitmap PageThumbnail(ConstBitmapView render, int stage_height);

// The outcome of writing working files; message is a status text when ok is false.
struct WorkingFileResult {
  bool ok = false;
  std::string message;
};

// SaveCamera: deletes "Photo.jpg", then writes the render as the new one (whole, through a
// temporary file). When the write fails no "Photo.jpg" is left, so the save screen cannot
// pick up an older page.
WorkingFileResult WriteWorkingPhoto(const Storage& storage, ConstBitmapView render);

// SaveAndAddPage: page n and its thumbnail, each replacing an older file of that name. When
// either fails, neither is left.
WorkingFileResult WritePageFiles(const Storage& storage, int n, ConstBitmapView render, int stage_height);

// The multi-page SaveCamera: deletes the thumbnails 1 to page_count (the page files stay
// for the save screen).
void DeleteThumbnails(const Storage& storage, int page_count);

}  // namespace quarvel
