#include "document/working_files.hpp"

#include "codec/jpeg.hpp"
#include "scanner/page_editor.hpp"
#include "store/files.hpp"

namespace quarvel {
namespace {

WorkingFileResult WriteFailed(std::string_view file) {
  return {false, "Unable to write " + std::string(file) + " in the private storage. Try again"};
}

}  // namespace

std::string PageFileName(int n) { return "Photo" + std::to_string(n) + ".jpg"; }
std::string ThumbnailFileName(int n) { return "small_Photo" + std::to_string(n) + ".jpg"; }

std::string EncodeWorkingJpeg(ConstBitmapView render) {
  std::string bytes = EncodeJpeg(render, kWorkingJpegQuality);
  if (bytes.size() < 10) bytes = EncodeJpeg(render, kWorkingJpegQuality);
  return bytes;
}

Bitmap PageThumbnail(ConstBitmapView render, int stage_height) {
  const double limit = stage_height / 10.0;
  return PageEditor::resizeBitmap(render, limit, limit);
}

WorkingFileResult WriteWorkingPhoto(const Storage& storage, ConstBitmapView render) {
  const auto path = storage.PrivateFile(kWorkingPhoto);
  files::Remove(path);
  const std::string bytes = EncodeWorkingJpeg(render);
  if (!files::MakeDirs(storage.private_dir) || !files::WriteWhole(path, bytes)) return WriteFailed(kWorkingPhoto);
  return {true, ""};
}

WorkingFileResult WritePageFiles(const Storage& storage, int n, ConstBitmapView render, int stage_height) {
  const std::string page = PageFileName(n), thumb = ThumbnailFileName(n);
  const auto page_path = storage.PrivateFile(page), thumb_path = storage.PrivateFile(thumb);
  files::Remove(page_path);
  files::Remove(thumb_path);
  files::MakeDirs(storage.private_dir);
  if (!files::WriteWhole(page_path, EncodeWorkingJpeg(render))) return WriteFailed(page);
  if (!files::WriteWhole(thumb_path, EncodeWorkingJpeg(PageThumbnail(render, stage_height)))) {
    files::Remove(page_path);
    return WriteFailed(thumb);
  }
  return {true, ""};
}

void DeleteThumbnails(const Storage& storage, int page_count) {
  for (int n = 1; n <= page_count; ++n) files::Remove(storage.PrivateFile(ThumbnailFileName(n)));
}

}  // namespace quarvel
