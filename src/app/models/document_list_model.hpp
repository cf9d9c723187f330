#pragma once
// DocumentListModel: the document list's File_Array, one DocumentListItem per row with the
// item keys as roles and the row renderer's texts. Sorting follows the sort spinner's
// four orders; names are compared in the environment's collation (LocaleNameLess).
#include <QAbstractListModel>
#include <QDate>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "store/library.hpp"

namespace quarvel::app {

// File_ID as milliseconds since 1970 UTC, in local time, as month/day/year without
// leading zeros ("5/14/2014"); empty when the id is no number.
QString DocumentDateText(const QString& file_id);
// What the row's date formatter dateTimeFormatterlong shows for that text: the locale's
// month name, the day and the full year ("May 14, 2014").
QString DocumentShownDate(const QString& month_day_year);

// A DocumentListItem as a screen's data record, and back.
QVariantMap DocumentItemMap(const DocumentRecord& d, int app_height);

class DocumentListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the document list")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    FileIdRole = Qt::UserRole + 1,
    FileNameRole,
    FileFolderRole,
    FilePdfRole,
    FileJpgRole,
    FileSizeRole,
    FileTypeRole,
    ScanWidthRole,
    ScanHeightRole,
    FileQualityRole,
    FileBackUpRole,
    NumPagesRole,
    AppHeightRole,
    // The renderer's texts.
    DateRole,       // lb_date
    TypeTextRole,   // lb_Type
    QualityTextRole,// lb_Quality
    SizeTextRole,   // lb_Size
    PagesTextRole,  // lb_format
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(items_.size()); }
  void setItems(std::vector<DocumentRecord> items, int app_height = 0);
  const std::vector<DocumentRecord>& items() const { return items_; }
  const DocumentRecord* at(int index) const;
  Q_INVOKABLE QVariantMap get(int index) const;

  // Re-orders by the sort spinner's index: 0 keeps the order, 1 name, 2 size, 3 newest
  // first. Other indexes change nothing.
  Q_INVOKABLE void sort(int index);

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<DocumentRecord> items_;
  int app_height_ = 0;
};

}  // namespace quarvel::app
