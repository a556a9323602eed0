/*
 * Wraps a caller's own insertion or removal of rows in the matching Qt signals; for an empty range
 * such as 3..2, change is not run at all.
 */
#include "outline/title_model.h"

namespace veltrane {

void TitleModel::InsertRowsWith(const QModelIndex& parent, int first, int last,
                                const std::function<void()>& change) {
  if (last < first) return;
  beginInsertRows(parent, first, last);
  change();
  endInsertRows();
}

void TitleModel::RemoveRowsWith(const QModelIndex& parent, int first, int last,
                                const std::function<void()>& change) {
  if (last < first) return;
  beginRemoveRows(parent, first, last);
  change();
  endRemoveRows();
}

}  // namespace veltrane
