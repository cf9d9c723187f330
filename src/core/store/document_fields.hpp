#pragma once
// A document and its twelve fields, each named once. A field has the name the document list,
// the viewer and quarvel-cli know it by (DocumentRecord's member has the same name), the key
// it is stored under in a row of "filedata.dat" (three fields are stored under a shorter
// key), what it holds and how its text is read. Rows are written in the table's order and
// read by key, so the order of the fields in a stored row does not matter to a reader.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// How a field's text is read where it is compared or added up. Every field is stored, listed
// and handed on as the text it was written as.
enum class FieldKind {
  kText,     // compared as text
  kInteger,  // a whole number written in decimal: read with records::ParseNumber
  kNumber,   // a quantity that is added up: read with records::ParseNumber
};

// One document: one row of "filedata.dat", one item of the document list.
struct DocumentRecord {
  std::string File_ID, File_Name, File_Folder, File_PDF, File_JPG, File_Type, File_Size, scan_width, scan_height,
      File_Quality, File_BackUp = "0", num_pages;

  // Reads the twelve fields of a row by their stored keys, wherever they stand in it; a
  // missing field is "", a field the table does not know is passed over.
  static DocumentRecord FromRow(std::string_view row);
  // "<row>" + the twelve fields in the table's order + "</row>", without the separator line.
  std::string ToRow() const;

  bool operator==(const DocumentRecord&) const = default;
};

struct DocumentField {
  std::string_view list_name;  // also the name of the DocumentRecord member
  std::string_view row_key;    // the key in a stored row
  std::string_view meaning;
  FieldKind kind;
  std::string DocumentRecord::*member;
};

// In the order every writer writes a row.
inline constexpr std::array<DocumentField, 12> kDocumentFields{{
    {"File_ID", "File_ID",
     "the document's id: when it was saved, in milliseconds since 1970-01-01 UTC; names its files", FieldKind::kInteger,
     &DocumentRecord::File_ID},
    {"File_Name", "File_Name", "the name the user gave", FieldKind::kText, &DocumentRecord::File_Name},
    {"File_Folder", "File_Folder", "the iddir of the folder that holds the document", FieldKind::kText,
     &DocumentRecord::File_Folder},
    {"File_PDF", "File_PDF", "the base name of the PDF in ScannerPDF/ (the id)", FieldKind::kText,
     &DocumentRecord::File_PDF},
    {"File_JPG", "File_JPG", "the base name of the first page's JPEG in ScannerJPG/ (the id)", FieldKind::kText,
     &DocumentRecord::File_JPG},
    {"File_Type", "Type", "how it was scanned: Single, Multi or SinglePhoto", FieldKind::kText,
     &DocumentRecord::File_Type},
    {"File_Size", "File_Size", "bytes: the JPEG page's length times the page count", FieldKind::kNumber,
     &DocumentRecord::File_Size},
    {"scan_width", "scan_width", "the scanned page's width in pixels", FieldKind::kInteger,
     &DocumentRecord::scan_width},
    {"scan_height", "scan_height", "the scanned page's height in pixels", FieldKind::kInteger,
     &DocumentRecord::scan_height},
    {"File_Quality", "Quality", "the resolution class in dots per inch: 300, 96 or 72", FieldKind::kText,
     &DocumentRecord::File_Quality},
    {"File_BackUp", "BackUp", "written as 0", FieldKind::kText, &DocumentRecord::File_BackUp},
    {"num_pages", "num_pages", "the number of pages", FieldKind::kInteger, &DocumentRecord::num_pages},
}};

// The stored keys in the table's order, for reading all fields of a row in one pass.
inline constexpr std::array<std::string_view, kDocumentFields.size()> kDocumentRowKeys = [] {
  std::array<std::string_view, kDocumentFields.size()> keys{};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kDocumentFields[i].row_key;
  return keys;
}();

// The field with that list name, or nullptr. Stored keys that differ ("Type", "Quality",
// "BackUp") name no field here.
constexpr const DocumentField* FieldByListName(std::string_view name) {
  for (const DocumentField& f : kDocumentFields)
    if (f.list_name == name) return &f;
  return nullptr;
}

// The text of a numeric field as a number: records::ParseNumber, with text that is no number
// (NaN) read as 0. Infinite values stay infinite.
double FieldNumber(std::string_view text);

}  // namespace quarvel
