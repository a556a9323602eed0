#include "outline/title_view.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFont>
#include <QHeaderView>
#include <QPalette>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTimer>

#include "outline/title_delegate.h"
#include "outline/title_model.h"

namespace veltrane {

namespace {

constexpr int kIndentation = 14;
constexpr int kFontPixelSize = 12;
constexpr int kAutoScrollIntervalMs = 50;
constexpr int kMeasuredRows = 200;

}  // namespace

TitleView::TitleView(QWidget* parent)
    : QTreeView(parent), FAutoScroll(new QTimer(this)), FClickEdit(new QTimer(this)) {
  ApplyOutlineLook();
  setItemDelegate(new TitleDelegate(
      [this](const QModelIndex& index, const QString& text) { emit TitleEdited(index, text); },
      this));
  FAutoScroll->setInterval(kAutoScrollIntervalMs);
  connect(FAutoScroll, &QTimer::timeout, this, &TitleView::AutoScrollStep);
  FClickEdit->setSingleShot(true);
  connect(FClickEdit, &QTimer::timeout, this, &TitleView::ClickEditDue);
  connect(this, &QTreeView::collapsed, this, &TitleView::KeepCurrentVisible);
}

void TitleView::ApplyOutlineLook() {
  setHeaderHidden(true);
  // Titles show in full, as in a desktop tree control: the column takes the width of the widest
  // title in sight (and at least the view's, see viewportEvent) and the view scrolls sideways,
  // instead of cutting titles short with an ellipsis in a narrow pane. Only the rows around the
  // visible ones are measured, so a change in a large outline stays quick; a wider title further
  // away still ends in an ellipsis.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setResizeContentsPrecision(kMeasuredRows);
  setIndentation(kIndentation);
  // One font and one line per title: the view need not measure every row of a large outline.
  setUniformRowHeights(true);
  setSelectionMode(SingleSelection);
  setSelectionBehavior(SelectRows);
  setEditTriggers(EditKeyPressed | SelectedClicked);
  // Dragging is the view's own mouse tracking, not Qt's drag and drop.
  setDragDropMode(NoDragDrop);
  setDragEnabled(false);
  setAcceptDrops(false);

  QFont font = this->font();
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                    QStringLiteral("WenQuanYi Zen Hei")});
  font.setPixelSize(kFontPixelSize);
  setFont(font);

  // The selected title stays highlighted as strongly when the editor has the focus.
  QPalette palette = this->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  setPalette(palette);
}

void TitleView::setModel(QAbstractItemModel* model) {
  disconnect(FRowsRemoved);
  QTreeView::setModel(model);
  if (model) {
    FRowsRemoved = connect(model, &QAbstractItemModel::rowsRemoved, this, &TitleView::OnRowsRemoved);
  }
}

TitleModel* TitleView::Model() const { return qobject_cast<TitleModel*>(model()); }

QModelIndex TitleView::CurrentTitle() const { return currentIndex(); }

void TitleView::SelectTitle(const QModelIndex& index) {
  setCurrentIndex(index);
  if (index.isValid()) scrollTo(index);
}

void TitleView::EditTitle(const QModelIndex& index) {
  if (!index.isValid()) return;
  scrollTo(index);
  edit(index);
}

void TitleView::FinishEdit() {
  // A label editor due from a click would open after whatever the caller does next.
  CancelClickEdit();
  if (state() != EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (editor == nullptr) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TitleView::RunAfterEdit(std::function<void()> action) {
  QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void TitleView::ExpandTitle(const QModelIndex& index) {
  if (index.isValid()) expandRecursively(index);
}

void TitleView::CollapseTitle(const QModelIndex& index) {
  if (!index.isValid() || !model()) return;
  // With a relayout pending, each collapse only forgets the expanded state instead of searching
  // and cutting the visible rows one title at a time; the view lays out once afterwards.
  scheduleDelayedItemsLayout();
  std::vector<QModelIndex> pending{index};
  while (!pending.empty()) {
    const QModelIndex title = pending.back();
    pending.pop_back();
    if (isExpanded(title)) collapse(title);
    // Hidden titles keep their own expanded state, so the walk goes below collapsed ones too.
    const int rows = model()->rowCount(title);
    for (int row = 0; row < rows; ++row) {
      const QModelIndex child = model()->index(row, 0, title);
      if (model()->hasChildren(child)) pending.push_back(child);
    }
  }
  KeepCurrentVisible();
}

void TitleView::ExpandAllTitles() { expandAll(); }

void TitleView::CollapseAllTitles() {
  collapseAll();
  KeepCurrentVisible();
}

void TitleView::KeepCurrentVisible() {
  const QModelIndex current = currentIndex();
  QModelIndex shown = current;
  for (QModelIndex above = current.parent(); above.isValid(); above = above.parent()) {
    if (!isExpanded(above)) shown = above;
  }
  if (shown != current) SelectTitle(shown);
}

void TitleView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  if (FMoving || FRemoving) return;
  emit CurrentTitleChanged(current);
}

void TitleView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  // The view hears of a removal before its selection model does, so it can tell whether the
  // selected title goes with these rows and report the replacement only once they are gone:
  // the window must not switch titles while the removed title still exists.
  for (QModelIndex title = currentIndex(); title.isValid(); title = title.parent()) {
    if (title.parent() == parent && title.row() >= start && title.row() <= end) {
      FRemoving = true;
      FRemovedParent = parent;
      FRemovedRow = start;
      break;
    }
  }
  QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void TitleView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QTreeView::rowsInserted(parent, start, end);
  // A title whose last child went keeps counting as expanded while it is laid out as a title
  // without children. When children come back into it (an undone delete), QTreeView only redraws
  // the title's mark: the children are never laid out, and expand() sees nothing to do, so the
  // selected child stays hidden. A fresh layout shows them.
  if (parent.isValid() && isExpanded(parent) && model()->rowCount(parent) == end - start + 1) {
    scheduleDelayedItemsLayout();
  }
}

void TitleView::OnRowsRemoved(const QModelIndex& /*parent*/, int /*first*/, int /*last*/) {
  if (!FRemoving) return;
  // The title now in the removed row, else the one above it, else their parent.
  const int rows = model()->rowCount(FRemovedParent);
  QModelIndex replacement = FRemovedParent;
  if (FRemovedRow < rows) {
    replacement = model()->index(FRemovedRow, 0, FRemovedParent);
  } else if (FRemovedRow > 0) {
    replacement = model()->index(FRemovedRow - 1, 0, FRemovedParent);
  }
  selectionModel()->setCurrentIndex(replacement, replacement.isValid()
                                                     ? QItemSelectionModel::ClearAndSelect
                                                     : QItemSelectionModel::Clear);
  FRemoving = false;
  FRemovedParent = QPersistentModelIndex();
  emit CurrentTitleChanged(currentIndex());
}

void TitleView::focusInEvent(QFocusEvent* event) {
  // The focus comes before the press that brought it (the press itself follows).
  FFocusedByMouse = event->reason() == Qt::MouseFocusReason;
  if (!currentIndex().isValid()) {
    // Qt would make the first title current here, and the title switch would run for it, so
    // the first Down key, which often brings the focus, would land on the second title. Nothing
    // is chosen until the user chooses: the first Down, Up or Home selects the first title.
    QAbstractScrollArea::focusInEvent(event);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->update();
    return;
  }
  QTreeView::focusInEvent(event);
  // A title made current without being selected (by the program) must look selected too.
  const QModelIndex current = currentIndex();
  if (!selectionModel()->isSelected(current)) {
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
  }
}

bool TitleView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (trigger != SelectedClicked) return QTreeView::edit(index, trigger, event);
  if (!(editTriggers() & SelectedClicked) || !index.isValid() || !FPressHadFocus) return false;
  // Qt's own delayed edit opens the label editor even when the user has clicked into the text
  // meanwhile, and the words typed there then rename the title. This timer is called off when
  // the view loses the focus.
  FClickEditTitle = index;
  FClickEdit->start(QApplication::doubleClickInterval());
  return true;
}

void TitleView::ClickEditDue() {
  const QModelIndex title = FClickEditTitle;
  FClickEditTitle = QPersistentModelIndex();
  if (hasFocus() && title.isValid() && title == currentIndex()) edit(title);
}

void TitleView::CancelClickEdit() {
  FClickEdit->stop();
  FClickEditTitle = QPersistentModelIndex();
}

bool TitleView::viewportEvent(QEvent* event) {
  // The column never ends short of the view's right edge, so a row is selected and highlighted
  // across the view, as when it stretched.
  if (event->type() == QEvent::Resize) header()->setMinimumSectionSize(viewport()->width());
  return QTreeView::viewportEvent(event);
}

void TitleView::contextMenuEvent(QContextMenuEvent* event) {
  QPoint globalPos = event->globalPos();
  // From the keyboard the menu opens under the selected title rather than at the mouse.
  if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
    const QRect row = visualRect(currentIndex());
    if (viewport()->rect().intersects(row)) globalPos = viewport()->mapToGlobal(row.bottomLeft());
  }
  event->accept();
  emit PopupRequested(globalPos);
}

void TitleView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  if (FDragging && index == FDropTarget) {
    QStyleOptionViewItem target(option);
    target.state |= QStyle::State_Selected;
    QTreeView::drawRow(painter, target, index);
    return;
  }
  QTreeView::drawRow(painter, option, index);
}

}  // namespace veltrane
