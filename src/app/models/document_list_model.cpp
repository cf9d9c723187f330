#include "models/document_list_model.hpp"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

#include "listing/row_rules.hpp"
#include "models/folder_list_model.hpp"
#include "qt_bridge.hpp"
#include "store/record_text.hpp"

namespace quarvel::app {

namespace {

// The local date of the moment a File_ID names (milliseconds since 1970 UTC), in `zone` (the
// system's); invalid when the id is no number or lies beyond what QDateTime covers (about
// ±292 million years).
QDate LocalDate(std::string_view file_id, const QTimeZone& zone) {
  const double ms = records::ParseNumber(file_id);
  if (!std::isfinite(ms) || std::abs(ms) > 8.64e18) return {};
  const auto since_1970 = static_cast<qint64>(ms);
  if (zone.isValid()) return QDateTime::fromMSecsSinceEpoch(since_1970, zone).date();
  return QDateTime::fromMSecsSinceEpoch(since_1970).toLocalTime().date();
}

QString LongDate(const QDate& d, const QLocale& locale) {
  return d.isValid() ? locale.toString(d, QStringLiteral("MMMM d, yyyy")) : QString();
}

}  // namespace

QString DocumentDateText(const QString& file_id) {
  const QDate d = LocalDate(file_id.toStdString(), QTimeZone::systemTimeZone());
  if (!d.isValid()) return {};
  return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
}

QString DocumentShownDate(const QString& month_day_year) {
  return LongDate(QDate::fromString(month_day_year, QStringLiteral("M/d/yyyy")), QLocale());
}

DocumentListModel::Row DocumentListModel::RowOf(const DocumentRecord& d, const QTimeZone& zone, const QLocale& locale) {
  Row row;
  for (std::size_t i = 0; i < kDocumentFields.size(); ++i) row.fields[i] = Q(d.*kDocumentFields[i].member);
  // DocumentShownDate(DocumentDateText(File_ID)) without the text in between: the year is
  // written without leading zeros and read back as four digits, so only the years 1000 to
  // 9999 show a date.
  const QDate date = LocalDate(d.File_ID, zone);
  if (date.year() >= 1000 && date.year() <= 9999) row.date = LongDate(date, locale);
  row.type_text = Q(library::TypeText(d.File_Type));
  row.quality_text = Q(library::QualityText(d.File_Quality));
  double bytes = records::ParseNumber(d.File_Size);
  if (!std::isfinite(bytes)) bytes = 0;
  row.size_text = MegabytesText(bytes, locale) + QStringLiteral(" MB");
  row.pages_text = Q(library::PagesText(d.num_pages));
  return row;
}

QVariant DocumentListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  if (role >= FirstFieldRole && role < AppHeightRole)
    return row.fields[static_cast<std::size_t>(role - FirstFieldRole)];
  switch (role) {
    case Qt::DisplayRole: return data(index, FieldRole("File_Name"));
    case AppHeightRole: return app_height_;
    case DateRole: return row.date;
    case TypeTextRole: return row.type_text;
    case QualityTextRole: return row.quality_text;
    case SizeTextRole: return row.size_text;
    case PagesTextRole: return row.pages_text;
    default: return {};
  }
}

QHash<int, QByteArray> DocumentListModel::roleNames() const {
  QHash<int, QByteArray> names{{AppHeightRole, "AppHeight"}, {DateRole, "lb_date"},
                               {TypeTextRole, "lb_Type"},    {QualityTextRole, "lb_Quality"},
                               {SizeTextRole, "lb_Size"},    {PagesTextRole, "lb_format"}};
  for (std::size_t i = 0; i < kDocumentFields.size(); ++i) {
    const std::string_view name = kDocumentFields[i].list_name;
    names.insert(FirstFieldRole + static_cast<int>(i), QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  }
  return names;
}

void DocumentListModel::setItems(std::vector<DocumentRecord> items, int app_height) {
  // Every row in the time zone and locale of now.
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const QLocale locale;
  std::vector<Row> rows;
  rows.reserve(items.size());
  for (const DocumentRecord& d : items) rows.push_back(RowOf(d, zone, locale));
  replaceRows([&] {
    items_ = std::move(items);
    rows_ = std::move(rows);
    app_height_ = app_height;
  });
}

void DocumentListModel::sort(int index) {
  if (index < 1 || index > 3) return;
  // Names go in the environment's collation, the one quarvel-cli sorts by as well.
  const std::vector<std::size_t> positions = SortedPositions(items_, static_cast<SortOrder>(index));
  reorderRows(positions, [&] {
    ApplyPositions(items_, positions);
    ApplyPositions(rows_, positions);
  });
}

}  // namespace quarvel::app
