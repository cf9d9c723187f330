#pragma once
// DocumentItem: one document as a value that screens hand on and QML reads, with a property per
// field of kDocumentFields, named by the field's list name (the tests check them against the
// table). The document list pushes the viewer with one in its screen data.
#include <QtQml/qqmlregistration.h>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "store/document_fields.hpp"

namespace quarvel::app {

class DocumentItem {
  Q_GADGET
  QML_VALUE_TYPE(documentItem)
  Q_PROPERTY(QString File_ID READ File_ID CONSTANT)
  Q_PROPERTY(QString File_Name READ File_Name CONSTANT)
  Q_PROPERTY(QString File_Folder READ File_Folder CONSTANT)
  Q_PROPERTY(QString File_PDF READ File_PDF CONSTANT)
  Q_PROPERTY(QString File_JPG READ File_JPG CONSTANT)
  Q_PROPERTY(QString File_Type READ File_Type CONSTANT)
  Q_PROPERTY(QString File_Size READ File_Size CONSTANT)
  Q_PROPERTY(QString scan_width READ scan_width CONSTANT)
  Q_PROPERTY(QString scan_height READ scan_height CONSTANT)
  Q_PROPERTY(QString File_Quality READ File_Quality CONSTANT)
  Q_PROPERTY(QString File_BackUp READ File_BackUp CONSTANT)
  Q_PROPERTY(QString num_pages READ num_pages CONSTANT)

 public:
  DocumentItem() = default;
  explicit DocumentItem(DocumentRecord record) : record_(std::move(record)) {}

  const DocumentRecord& record() const { return record_; }
  bool operator==(const DocumentItem&) const = default;

  QString File_ID() const { return text(&DocumentRecord::File_ID); }
  QString File_Name() const { return text(&DocumentRecord::File_Name); }
  QString File_Folder() const { return text(&DocumentRecord::File_Folder); }
  QString File_PDF() const { return text(&DocumentRecord::File_PDF); }
  QString File_JPG() const { return text(&DocumentRecord::File_JPG); }
  QString File_Type() const { return text(&DocumentRecord::File_Type); }
  QString File_Size() const { return text(&DocumentRecord::File_Size); }
  QString scan_width() const { return text(&DocumentRecord::scan_width); }
  QString scan_height() const { return text(&DocumentRecord::scan_height); }
  QString File_Quality() const { return text(&DocumentRecord::File_Quality); }
  QString File_BackUp() const { return text(&DocumentRecord::File_BackUp); }
  QString num_pages() const { return text(&DocumentRecord::num_pages); }

 private:
  QString text(std::string DocumentRecord::*field) const;
  DocumentRecord record_;
};

// The screen data that hands a screen a document: the item under "document".
QVariantMap DocumentScreenData(const DocumentRecord& document);
// The document in a screen's data; nullopt when it holds none.
std::optional<DocumentRecord> DocumentOfScreenData(const QVariantMap& data);

}  // namespace quarvel::app
