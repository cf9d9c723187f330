/*
 * Converts stored rows to DocumentRecord and back by walking kDocumentFields through its member
 * pointers, so both directions follow one table.
 */
#include "store/document_fields.hpp"

#include <cmath>

#include "store/record_text.hpp"

namespace quarvel {

DocumentRecord DocumentRecord::FromRow(std::string_view row) {
  std::array<std::string_view, kDocumentFields.size()> values;
  records::getValStrings(kDocumentRowKeys, row, values);
  DocumentRecord r;
  // This overwrites File_BackUp's default "0" too: a row without that key gives "".
  for (std::size_t i = 0; i < kDocumentFields.size(); ++i) r.*kDocumentFields[i].member = values[i];
  return r;
}

std::string DocumentRecord::ToRow() const {
  std::string s = "<row>";
  for (const DocumentField& f : kDocumentFields) records::AppendField(s, f.row_key, this->*f.member);
  s += "</row>";
  return s;
}

double FieldNumber(std::string_view text) {
  const double v = records::ParseNumber(text);
  return std::isnan(v) ? 0.0 : v;
}

}  // namespace quarvel
