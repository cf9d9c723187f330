/*
 * Checks the table that ties a document field's list name, stored row key and record member
 * together, and the row reading and writing that depend on it. A record with a different value in
 * every field goes out through ToRow and back through FromRow, so a swapped or dropped field shows
 * up. List names and row keys are kept apart throughout, because a few fields are stored under a
 * shorter key than the name they are looked up by.
 */
#include "store/document_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "library_fixture.hpp"

namespace quarvel {
namespace {

TEST(DocumentFields, EveryFieldHasItsOwnMemberNameAndKey) {
  std::set<std::string_view> names, keys;
  for (const DocumentField& f : kDocumentFields) {
    EXPECT_TRUE(names.insert(f.list_name).second) << f.list_name;
    EXPECT_TRUE(keys.insert(f.row_key).second) << f.row_key;
    EXPECT_FALSE(f.meaning.empty()) << f.list_name;
  }
  const DocumentRecord r = test::DistinctDocument();
  std::set<std::string> values;
  // The record holds twelve different values, v0 to v11, so two entries pointing at one member
  // would insert the same value twice and leave the set smaller than the table.
  for (const DocumentField& f : kDocumentFields) values.insert(r.*f.member);
  EXPECT_EQ(values.size(), kDocumentFields.size()) << "two fields share a member";
}

TEST(DocumentFields, ARowReadsBackWhatWasWritten) {
  const DocumentRecord r = test::DistinctDocument();
  EXPECT_EQ(r.ToRow(),
            "<row><File_ID==v0><File_Name==v1><File_Folder==v2><File_PDF==v3><File_JPG==v4><Type==v5>"
            "<File_Size==v6><scan_width==v7><scan_height==v8><Quality==v9><BackUp==v10><num_pages==v11></row>");
  EXPECT_EQ(DocumentRecord::FromRow(r.ToRow()), r);
}

TEST(DocumentFields, RowsAreReadByKeyWhereverTheFieldsStand) {
  DocumentRecord named;
  named.File_ID = "5";
  named.File_Name = "Tax";
  named.File_Type = "Multi";
  named.File_Quality = "300";
  // FromRow leaves a field empty when its key is absent, while a new record starts with "0" here,
  // so the expectation has to clear it.
  named.File_BackUp = "";
  struct Case {
    const char* what;
    std::string row;
    DocumentRecord expect;
  } cases[] = {
      {"in another order, over two lines", "<row><Quality==300><File_Name==Tax>\r\n<Type==Multi><File_ID==5></row>",
       named},
      {"with fields the table does not know",
       "<row><Extra==1><File_ID==5><File_Name==Tax><Type==Multi><Quality==300></row>", named},
      {"the first of two fields with one key",
       "<row><File_ID==5><File_Name==Tax><File_ID==6><Type==Multi><Quality==300></row>", named},
      {"list names are no stored keys", "<row><File_Type==Multi><File_Quality==300><File_BackUp==1></row>",
       [] {
         DocumentRecord r;
         r.File_BackUp = "";
         return r;
       }()},
      {"an empty row", "<row></row>",
       [] {
         DocumentRecord r;
         r.File_BackUp = "";
         return r;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentRecord::FromRow(c.row), c.expect) << c.what;
  // A new record is written with File_BackUp "0", as every writer does.
  EXPECT_EQ(DocumentRecord().File_BackUp, "0");
}

TEST(DocumentFields, ListNamesFindTheirFieldsAndStoredKeysNone) {
  struct Case {
    const char* name;
    const char* row_key;  // nullptr: no field
  } cases[] = {
      {"File_Type", "Type"}, {"File_Quality", "Quality"}, {"File_BackUp", "BackUp"}, {"num_pages", "num_pages"},
      {"Type", nullptr},     {"Quality", nullptr},        {"BackUp", nullptr},       {"file_id", nullptr},
  };
  for (const auto& c : cases) {
    const DocumentField* f = FieldByListName(c.name);
    if (!c.row_key) {
      EXPECT_EQ(f, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->row_key, c.row_key);
  }
}

TEST(DocumentFields, NumbersOfFields) {
  struct Case {
    const char* text;
    double number;
  } cases[] = {{"1048576", 1048576}, {"", 0}, {" 12 ", 12}, {"junk", 0}, {"0x10", 16}, {"2.5e3", 2500}};
  // Text that is no number must give 0 and not NaN, which would compare unequal to everything.
  // Blanks around digits, hexadecimal and exponents are understood, so "0x10" is 16.
  for (const auto& c : cases) EXPECT_EQ(FieldNumber(c.text), c.number) << c.text;
  EXPECT_TRUE(std::isinf(FieldNumber("Infinity")));
}

}  // namespace
}  // namespace quarvel
