#pragma once
// RowListModel: what the library's list models share. The rows live in a std::vector of the
// derived model; the base answers their number (also as the QML property `count`), checks row
// numbers, replaces all rows at once and puts them into a new order, keeping the indexes the
// views hold on the rows they were on.
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <cstddef>
#include <functional>
#include <vector>

namespace quarvel::app {

class RowListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const final { return parent.isValid() ? 0 : count(); }
  virtual int count() const = 0;

 Q_SIGNALS:
  void countChanged();

 protected:
  bool hasRow(int row) const { return row >= 0 && row < count(); }
  // The row's item, or nullptr for no such row.
  template <class T>
  const T* rowAt(const std::vector<T>& rows, int row) const {
    return hasRow(row) ? &rows[static_cast<std::size_t>(row)] : nullptr;
  }
  // Replaces every row: `put` puts the new rows in place while the views are told.
  template <class Put>
  void replaceRows(Put&& put) {
    const int before = count();
    beginResetModel();
    put();
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
  }
  // Puts the rows into the order `positions` gives (the i-th row is the one that was at
  // positions[i]) with `reorder`, which applies it to the derived model's vectors.
  void reorderRows(const std::vector<std::size_t>& positions, const std::function<void()>& reorder);
};

}  // namespace quarvel::app
