/*
 * Turns folder items into list rows for QML: data() answers a role from the item at that row and
 * works out the share and the size text anew on each request. setFolders replaces the whole list,
 * and get hands out one item as a map whose keys match the role names.
 */
#include "models/folder_list_model.hpp"

#include <QLocale>

#include "listing/row_rules.hpp"

namespace quarvel::app {

// Dividing as a double keeps the fraction: 1572864 bytes give 1.5, shown as "1.50" where the
// locale's decimal sign is a point.
QString MegabytesText(double bytes, const QLocale& locale) { return locale.toString(bytes / 1024 / 1024, 'f', 2); }

QVariantMap FolderItemMap(const FolderItem& f) {
  return {{QStringLiteral("name"), QString::fromStdString(f.name)},
          {QStringLiteral("iddir"), QString::fromStdString(f.iddir)},
          {QStringLiteral("AppHeight"), f.AppHeight},
          {QStringLiteral("TotalUsedSpace"), f.TotalUsedSpace},
          {QStringLiteral("UsedSpace"), f.UsedSpace}};
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const FolderItem& f = items_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case NameRole: return QString::fromStdString(f.name);
    case IddirRole: return QString::fromStdString(f.iddir);
    case AppHeightRole: return f.AppHeight;
    case TotalUsedSpaceRole: return f.TotalUsedSpace;
    case UsedSpaceRole: return f.UsedSpace;
    case ShareRole: return library::FolderShare(f.UsedSpace, f.TotalUsedSpace);
    case SizeTextRole: return MegabytesText(f.UsedSpace) + QStringLiteral(" MB");
    default: return {};
  }
}

QHash<int, QByteArray> FolderListModel::roleNames() const {
  return {{NameRole, "name"},           {IddirRole, "iddir"},
          {AppHeightRole, "AppHeight"}, {TotalUsedSpaceRole, "TotalUsedSpace"},
          {UsedSpaceRole, "UsedSpace"}, {ShareRole, "share"},
          {SizeTextRole, "sizeText"}};
}

void FolderListModel::setFolders(std::vector<FolderItem> items) {
  // The lambda holds items by reference, so it has to run before setFolders returns.
  replaceRows([&] { items_ = std::move(items); });
}

QVariantMap FolderListModel::get(int index) const {
  const FolderItem* f = at(index);
  return f ? FolderItemMap(*f) : QVariantMap();
}

}  // namespace quarvel::app
