#pragma once
// FolderListModel: folder items as the library lists show them (the folders screen's
// FolderArray, folder management's Folder_category), with the folder row's share bar and
// size text.
#include <QtQml/qqmlregistration.h>
#include <QLocale>
#include <QVariantMap>
#include <vector>

#include "models/row_list_model.hpp"
#include "store/record_store.hpp"

namespace quarvel::app {

// bytes / 1024 / 1024 through the lists' number formatter (two decimals, grouped in the locale).
QString MegabytesText(double bytes, const QLocale& locale = QLocale());

class FolderListModel : public RowListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the screens")

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    IddirRole,
    AppHeightRole,
    TotalUsedSpaceRole,
    UsedSpaceRole,
    ShareRole,     // Used_ProgressBar: 0..100
    SizeTextRole,  // Used_lb_Progress: megabytes + " MB"
  };

  using RowListModel::RowListModel;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const override { return static_cast<int>(items_.size()); }
  void setFolders(std::vector<FolderItem> items);
  const std::vector<FolderItem>& folders() const { return items_; }
  // The item at a position as a data record (the five fields), empty when out of range.
  Q_INVOKABLE QVariantMap get(int index) const;
  const FolderItem* at(int index) const { return rowAt(items_, index); }

 private:
  std::vector<FolderItem> items_;
};

// A folder item as a screen's data record, and back.
QVariantMap FolderItemMap(const FolderItem& f);

}  // namespace quarvel::app
