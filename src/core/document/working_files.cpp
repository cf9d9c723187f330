/*
 * Turns a canvas render into the JPEG files the save screen picks up, and reports each outcome as
 * a result with a status text. Both writers delete the old file before they encode, so an early
 * return leaves nothing stale under the name. Encoder exceptions are turned into empty bytes on
 * the way, and empty bytes are what the writers take as an encoding failure.
 */
#include "document/working_files.hpp"

#include <exception>

#include "codec/jpeg.hpp"
#include "scanner/page_editor.hpp"
#include "store/files.hpp"

namespace quarvel {
namespace {

WorkingFileResult WriteFailed(std::string_view file) {
  return {false, "Unable to write " + std::string(file) + " in the private storage. Try again"};
}

WorkingFileResult EncodeFailed(std::string_view file) {
  return {false, "Unable to encode " + std::string(file) + ": the page is too large for a JPEG"};
}

}  // namespace

std::string PageFileName(int n) { return "Photo" + std::to_string(n) + ".jpg"; }
std::string ThumbnailFileName(int n) { return "small_Photo" + std::to_string(n) + ".jpg"; }

std::string EncodeWorkingJpeg(ConstBitmapView render) {
  std::string bytes = EncodeJpeg(render, kWorkingJpegQuality);
  // An exception from the first try leaves at once; only a short answer leads to the second.
  if (bytes.size() < 10) bytes = EncodeJpeg(render, kWorkingJpegQuality);
  return bytes;
}

Bitmap PageThumbnail(ConstBitmapView render, int stage_height) {
  // Dividing by 10.0 keeps the fraction: a stage height of 1285 gives a limit of 128.5, not 128.
  const double limit = stage_height / 10.0;
  return PageEditor::resizeBitmap(render, limit, limit);
}

namespace {

// The render as a working JPEG; "" when the encoder refuses it (a bitmap it cannot hold).
std::string TryEncodeWorkingJpeg(ConstBitmapView render) {
  try {
    return EncodeWorkingJpeg(render);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

WorkingFileResult WriteWorkingPhoto(const Storage& storage, ConstBitmapView render) {
  const auto path = storage.WorkingFile(kWorkingPhoto);
  // Deleted before encoding, so a refused render leaves no older photo either.
  files::Remove(path);
  const std::string bytes = TryEncodeWorkingJpeg(render);
  if (bytes.empty()) return EncodeFailed(kWorkingPhoto);
  if (!files::MakeDirs(storage.WorkingDir()) || !files::WriteWhole(path, bytes)) return WriteFailed(kWorkingPhoto);
  return {true, ""};
}

WorkingFileResult WritePageFiles(const Storage& storage, int n, ConstBitmapView render, int stage_height) {
  const std::string page = PageFileName(n), thumb = ThumbnailFileName(n);
  const auto page_path = storage.WorkingFile(page), thumb_path = storage.WorkingFile(thumb);
  files::Remove(page_path);
  files::Remove(thumb_path);
  files::MakeDirs(storage.WorkingDir());
  const std::string page_bytes = TryEncodeWorkingJpeg(render);
  if (page_bytes.empty()) return EncodeFailed(page);
  if (!files::WriteWhole(page_path, page_bytes)) return WriteFailed(page);
  const std::string thumb_bytes = TryEncodeWorkingJpeg(PageThumbnail(render, stage_height));
  if (thumb_bytes.empty() || !files::WriteWhole(thumb_path, thumb_bytes)) {
    // The page is already on disk here and must go too, to keep page and thumbnail a pair.
    files::Remove(page_path);
    // Empty bytes mean the encoder refused; otherwise the write was what failed.
    return thumb_bytes.empty() ? EncodeFailed(thumb) : WriteFailed(thumb);
  }
  return {true, ""};
}

void DeleteThumbnails(const Storage& storage, int page_count) {
  for (int n = 1; n <= page_count; ++n) files::Remove(storage.WorkingFile(ThumbnailFileName(n)));
}

}  // namespace quarvel
