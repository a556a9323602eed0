// Paints a search result row on one line: the title's path, the line number ("第12行：", or
// "标题：" for a match in the title), then the line around the match with the match on a
// highlight; a damaged record's row in red. Text that does not fit is elided at the right.
#ifndef VELTRANE_APP_LIBRARY_SEARCH_SEARCH_RESULT_DELEGATE_H_
#define VELTRANE_APP_LIBRARY_SEARCH_SEARCH_RESULT_DELEGATE_H_

#include <QStyledItemDelegate>

namespace veltrane {

class SearchResultDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SEARCH_SEARCH_RESULT_DELEGATE_H_
