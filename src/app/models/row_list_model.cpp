/*
 * Carries the views' persistent indexes over to a new row order, which the derived model's own
 * callback applies between the two layout signals.
 */
#include "models/row_list_model.hpp"

namespace quarvel::app {

void RowListModel::reorderRows(const std::vector<std::size_t>& positions, const std::function<void()>& reorder) {
  bool moved = false;
  for (std::size_t i = 0; i < positions.size() && !moved; ++i) moved = positions[i] != i;
  if (!moved) return;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  reorder();
  // Where each former row went.
  std::vector<int> now_at(positions.size());
  // Inverts positions, which must name each row once: {2, 0, 1} gives {1, 2, 0}, so former row 2
  // is now row 0.
  for (std::size_t i = 0; i < positions.size(); ++i) now_at[positions[i]] = static_cast<int>(i);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) to << index(now_at[static_cast<std::size_t>(i.row())], i.column());
  changePersistentIndexList(from, to);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace quarvel::app
