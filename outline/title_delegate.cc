#include "outline/title_delegate.h"

#include <utility>

#include <QPersistentModelIndex>

namespace veltrane {

TitleDelegate::TitleDelegate(EditedCallback edited, QObject* parent)
    : QStyledItemDelegate(parent), FEdited(std::move(edited)) {}

void TitleDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                 const QModelIndex& index) const {
  // A persistent index: the callback may change the outline before it looks at the title again.
  const QPersistentModelIndex title(index);
  QStyledItemDelegate::setModelData(editor, model, index);
  // The model drops line breaks, so report the text as stored, not as typed.
  if (FEdited && title.isValid()) FEdited(title, model->data(title, Qt::EditRole).toString());
}

}  // namespace veltrane
