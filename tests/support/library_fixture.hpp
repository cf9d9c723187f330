#pragma once
// Seeding a temporary library with document rows and their files, the way the save
// screen writes them.
#include <string>

#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {

DocumentRecord Doc(std::string id, std::string name, std::string folder, std::string size,
                   std::string type = "Single", std::string pages = "1");

// Appends the row (with its separator) and writes the document's JPEG and PDF files.
void AddDocument(RecordStore& store, const DocumentRecord& doc, bool with_files = true);

}  // namespace quarvel::test
