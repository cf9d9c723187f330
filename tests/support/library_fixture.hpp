#pragma once
// Seeding a temporary library with document rows and their files, the way the save
// screen writes them.
#include <string>
#include <string_view>

#include "store/record_store.hpp"
#include "test_support.hpp"

namespace quarvel::test {

DocumentRecord Doc(std::string id, std::string name, std::string folder, std::string size, std::string type = "Single",
                   std::string pages = "1");

// A record whose every field holds a text of its own, prefix + its position in
// kDocumentFields, so that a field read or written in another field's place shows.
DocumentRecord DistinctDocument(std::string_view prefix = "v");

// Appends the row (with its separator) and writes the document's JPEG and PDF files.
void AddDocument(RecordStore& store, const DocumentRecord& doc, bool with_files = true);

}  // namespace quarvel::test
