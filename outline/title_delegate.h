// Item delegate of the outline view: reports each confirmed label edit.
//
// Qt writes an edited label through setModelData only when the edit is confirmed (Enter, or the
// editor losing focus); Escape closes the editor without it. The delegate stores the text as
// usual and then calls the edited callback with the title's new text, while the editor is still
// open; anything that removes the title must wait until the editor has closed.
#ifndef VELTRANE_OUTLINE_TITLE_DELEGATE_H_
#define VELTRANE_OUTLINE_TITLE_DELEGATE_H_

#include <functional>

#include <QStyledItemDelegate>

namespace veltrane {

class TitleDelegate : public QStyledItemDelegate {
 public:
  using EditedCallback = std::function<void(const QModelIndex& index, const QString& text)>;

  TitleDelegate(EditedCallback edited, QObject* parent);

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  EditedCallback FEdited;
};

}  // namespace veltrane

#endif  // VELTRANE_OUTLINE_TITLE_DELEGATE_H_
