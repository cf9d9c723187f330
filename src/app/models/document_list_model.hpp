#pragma once
// DocumentListModel: the document list's File_Array, one document per row. Its roles are the
// fields of kDocumentFields under their list names, the stage height the rows are laid out by,
// and the row renderer's texts. Every row is turned into what the roles show once, when the
// rows are set; a sort (the sort spinner's four orders, names in the environment's collation)
// only puts the rows into a new order.
#include <QtQml/qqmlregistration.h>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <array>
#include <vector>

#include "models/row_list_model.hpp"
#include "store/library.hpp"

namespace quarvel::app {

// File_ID as milliseconds since 1970 UTC, in local time, as month/day/year without
// leading zeros ("5/14/2014"); empty when the id is no number.
QString DocumentDateText(const QString& file_id);
// What the row's date formatter dateTimeFormatterlong shows for that text: the locale's
// month name, the day and the full year ("May 14, 2014").
QString DocumentShownDate(const QString& month_day_year);

class DocumentListModel : public RowListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the document list")

 public:
  enum Role {
    // The fields, in the table's order: FirstFieldRole + the field's position.
    FirstFieldRole = Qt::UserRole + 1,
    AppHeightRole = FirstFieldRole + static_cast<int>(kDocumentFields.size()),
    // The renderer's texts.
    DateRole,         // lb_date
    TypeTextRole,     // lb_Type
    QualityTextRole,  // lb_Quality
    SizeTextRole,     // lb_Size
    PagesTextRole,    // lb_format
  };

  using RowListModel::RowListModel;

  // The role of the field with that list name.
  static constexpr int FieldRole(std::string_view list_name) {
    return FirstFieldRole + static_cast<int>(FieldByListName(list_name) - kDocumentFields.data());
  }

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const override { return static_cast<int>(items_.size()); }
  // The folder's documents, laid out for a stage of that height.
  void setItems(std::vector<DocumentRecord> items, int app_height = 0);
  const std::vector<DocumentRecord>& items() const { return items_; }
  const DocumentRecord* at(int index) const { return rowAt(items_, index); }

  // Re-orders by the sort spinner's index: 0 keeps the order, 1 name, 2 size, 3 newest
  // first. Other indexes change nothing.
  Q_INVOKABLE void sort(int index);

 private:
  // What a row shows, made from its document once.
  struct Row {
    std::array<QString, kDocumentFields.size()> fields;
    QString date, type_text, quality_text, size_text, pages_text;
  };
  static Row RowOf(const DocumentRecord& d, const QTimeZone& zone, const QLocale& locale);
  std::vector<DocumentRecord> items_;
  std::vector<Row> rows_;  // rows_[i] shows items_[i]
  int app_height_ = 0;
};

}  // namespace quarvel::app
