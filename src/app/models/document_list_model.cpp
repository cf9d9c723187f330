#include "models/document_list_model.hpp"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "listing/row_rules.hpp"
#include "models/folder_list_model.hpp"
#include "qt_bridge.hpp"
#include "store/record_text.hpp"

namespace quarvel::app {

QString DocumentDateText(const QString& file_id) {
  const double ms = records::ParseNumber(file_id.toStdString());
  // QDateTime covers about ±292 million years; anything beyond is no date.
  if (!std::isfinite(ms) || std::abs(ms) > 8.64e18) return {};
  const QDate d = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms)).toLocalTime().date();
  if (!d.isValid()) return {};
  return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
}

QString DocumentShownDate(const QString& month_day_year) {
  const QDate d = QDate::fromString(month_day_year, QStringLiteral("M/d/yyyy"));
  return d.isValid() ? QLocale().toString(d, QStringLiteral("MMMM d, yyyy")) : QString();
}

namespace {

// The item's text fields under their keys in the list's maps.
struct TextField {
  const char* key;
  std::string DocumentRecord::*field;
};
constexpr TextField kTextFields[] = {
    {"File_ID", &DocumentRecord::File_ID},         {"File_Name", &DocumentRecord::File_Name},
    {"File_Folder", &DocumentRecord::File_Folder}, {"File_PDF", &DocumentRecord::File_PDF},
    {"File_JPG", &DocumentRecord::File_JPG},       {"File_Size", &DocumentRecord::File_Size},
    {"File_Type", &DocumentRecord::File_Type},     {"scan_width", &DocumentRecord::scan_width},
    {"scan_height", &DocumentRecord::scan_height}, {"File_Quality", &DocumentRecord::File_Quality},
    {"File_BackUp", &DocumentRecord::File_BackUp}, {"num_pages", &DocumentRecord::num_pages},
};

}  // namespace

QVariantMap DocumentItemMap(const DocumentRecord& d, int app_height) {
  QVariantMap m;
  for (const TextField& f : kTextFields) m.insert(QLatin1String(f.key), Q(d.*f.field));
  m.insert(QStringLiteral("AppHeight"), app_height);
  return m;
}

int DocumentListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant DocumentListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const DocumentRecord& d = items_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case FileNameRole: return Q(d.File_Name);
    case FileIdRole: return Q(d.File_ID);
    case FileFolderRole: return Q(d.File_Folder);
    case FilePdfRole: return Q(d.File_PDF);
    case FileJpgRole: return Q(d.File_JPG);
    case FileSizeRole: return Q(d.File_Size);
    case FileTypeRole: return Q(d.File_Type);
    case ScanWidthRole: return Q(d.scan_width);
    case ScanHeightRole: return Q(d.scan_height);
    case FileQualityRole: return Q(d.File_Quality);
    case FileBackUpRole: return Q(d.File_BackUp);
    case NumPagesRole: return Q(d.num_pages);
    case AppHeightRole: return app_height_;
    case DateRole: return DocumentShownDate(DocumentDateText(Q(d.File_ID)));
    case TypeTextRole: return Q(library::TypeText(d.File_Type));
    case QualityTextRole: return Q(library::QualityText(d.File_Quality));
    case SizeTextRole: {
      double bytes = records::ParseNumber(d.File_Size);
      if (!std::isfinite(bytes)) bytes = 0;
      return MegabytesText(bytes) + QStringLiteral(" MB");
    }
    case PagesTextRole: return Q(library::PagesText(d.num_pages));
    default: return {};
  }
}

QHash<int, QByteArray> DocumentListModel::roleNames() const {
  return {{FileIdRole, "File_ID"},         {FileNameRole, "File_Name"},     {FileFolderRole, "File_Folder"},
          {FilePdfRole, "File_PDF"},       {FileJpgRole, "File_JPG"},       {FileSizeRole, "File_Size"},
          {FileTypeRole, "File_Type"},     {ScanWidthRole, "scan_width"},   {ScanHeightRole, "scan_height"},
          {FileQualityRole, "File_Quality"}, {FileBackUpRole, "File_BackUp"}, {NumPagesRole, "num_pages"},
          {AppHeightRole, "AppHeight"},    {DateRole, "lb_date"},           {TypeTextRole, "lb_Type"},
          {QualityTextRole, "lb_Quality"}, {SizeTextRole, "lb_Size"},       {PagesTextRole, "lb_format"}};
}

void DocumentListModel::setItems(std::vector<DocumentRecord> items, int app_height) {
  const bool count_changes = items.size() != items_.size();
  beginResetModel();
  items_ = std::move(items);
  app_height_ = app_height;
  endResetModel();
  if (count_changes) Q_EMIT countChanged();
}

const DocumentRecord* DocumentListModel::at(int index) const {
  return index >= 0 && index < count() ? &items_[static_cast<size_t>(index)] : nullptr;
}

QVariantMap DocumentListModel::get(int index) const {
  const DocumentRecord* d = at(index);
  return d ? DocumentItemMap(*d, app_height_) : QVariantMap();
}

void DocumentListModel::sort(int index) {
  if (index < 1 || index > 3) return;
  const auto order = static_cast<SortOrder>(index);
  // The rows are rebuilt; a view creates its visible rows again. Names go in the
  // environment's collation, the one quarvel-cli sorts by as well.
  beginResetModel();
  SortDocuments(items_, order);
  endResetModel();
}

}  // namespace quarvel::app
