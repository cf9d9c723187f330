#include "library_fixture.hpp"

#include <gtest/gtest.h>

namespace quarvel::test {

DocumentRecord Doc(std::string id, std::string name, std::string folder, std::string size, std::string type,
                   std::string pages) {
  DocumentRecord r;
  // Copied, not moved, because the PDF and JPG fields below take the same id.
  r.File_ID = id;
  r.File_Name = std::move(name);
  r.File_Folder = std::move(folder);
  r.File_PDF = id;
  r.File_JPG = id;
  r.File_Type = std::move(type);
  r.File_Size = std::move(size);
  r.scan_width = "595";
  r.scan_height = "842";
  r.File_Quality = "72";
  r.File_BackUp = "0";
  r.num_pages = std::move(pages);
  return r;
}

DocumentRecord DistinctDocument(std::string_view prefix) {
  DocumentRecord r;
  int n = 0;
  for (const DocumentField& f : kDocumentFields) r.*f.member = std::string(prefix) + std::to_string(n++);
  return r;
}

void AddDocument(RecordStore& store, const DocumentRecord& doc, bool with_files) {
  // A failed append returns from this function only, before any file is written; the caller runs
  // on.
  ASSERT_TRUE(store.AppendDocument(doc));
  if (with_files) {
    WriteFile(store.JpgPath(doc.File_ID), "jpeg of " + doc.File_ID);
    WriteFile(store.PdfPath(doc.File_ID), "pdf of " + doc.File_ID);
  }
}

}  // namespace quarvel::test
