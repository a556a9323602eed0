// The outline view: the tree of titles in the main window's left pane.
//
// A QTreeView over a TitleModel, set up for the outline: 14 pixels of indentation per level, no
// header, a Song/Ming face at 12 pixels with CJK fallbacks, single selection that stays visible
// when the view loses focus, labels edited in place (F2, a click on the selected title, or
// EditTitle). A click on the selected title opens its label editor only after the double-click
// time, and not at all when the focus has left the view by then (the user clicked into the text
// and types there) or when that click is the one that brought the focus into the view. Titles show in full: the column is at least as wide as the view and grows
// with the widest title in sight, the view then scrolling sideways.
//
// Signals the window listens to, instead of the selection model:
// - CurrentTitleChanged(index): the selected title changed (the title switch). Not emitted while
//   a dragged title is being moved. When a removal takes the selected title away, it is emitted
//   once after the titles are gone, with the title selected in its place (the title now in its
//   row, else the one above, else its parent; invalid when the outline is empty). Not emitted
//   when the model is reset (TitleModel::ResetFromStore): the view then has no selection. The
//   focus alone selects nothing; with no title selected, the first Down, Up or Home key selects
//   the first title.
// - TitleEdited(index, text): an in-place edit was confirmed (Enter or focus leaving the
//   editor), after the model stored text. Not emitted when Escape cancels. The editor is still
//   open: to remove the title, queue the removal with RunAfterEdit.
// - DragEnded(moved): a drag of a title ended (dropped anywhere or cancelled), after any move.
// - PopupRequested(globalPos): the outline's popup menu should open there. A right click never
//   changes the selection.
//
// Dragging: pressing the left button on a title selects it (a normal selection change) and
// moving the mouse further than the platform's drag distance starts dragging that title; while
// dragging, the title under the mouse is highlighted as the drop target and the view scrolls near
// its top and bottom edges. When the left button is released, Escape is pressed or another button
// is pressed, the drag ends, and only the mouse position at that moment decides: if it lies over
// a title's row inside the view and that title is not the selected one, the selected title moves
// with its subtree to stand before it (TitleModel::MoveTitleBefore), and the title that receives
// it as a child is expanded. The view tracks the mouse itself rather than using QDrag: the
// outcome then depends only on the view's own mouse events (no nested platform drag loop), a
// drop outside the view is an ordinary release under the implicit mouse grab, and tests drive it
// with plain mouse events.
#ifndef VELTRANE_OUTLINE_TITLE_VIEW_H_
#define VELTRANE_OUTLINE_TITLE_VIEW_H_

#include <functional>
#include <vector>

#include <QPersistentModelIndex>
#include <QPoint>
#include <QTreeView>

#include "library/outline.h"

class QTimer;

namespace veltrane {

class TitleModel;

class TitleView : public QTreeView {
  Q_OBJECT

 public:
  explicit TitleView(QWidget* parent = nullptr);
  TitleView(const TitleView&) = delete;
  TitleView& operator=(const TitleView&) = delete;

  // The view is meant for a TitleModel; with another model Model() is nullptr and drags move
  // nothing.
  void setModel(QAbstractItemModel* model) override;
  TitleModel* Model() const;
  using QTreeView::edit;

  // The selected title (invalid when none).
  QModelIndex CurrentTitle() const;
  // Selects the title and scrolls it into view; emits CurrentTitleChanged when it changes.
  void SelectTitle(const QModelIndex& index);
  // Starts editing the title's label in place.
  void EditTitle(const QModelIndex& index);
  // Confirms an open label editor as a click elsewhere would (TitleEdited is emitted), so that
  // a name being typed when the window closes is kept. Does nothing when no label is edited.
  void FinishEdit();
  // Runs action from the event loop, after the current event (and any label editor closing in
  // it) is finished. Dropped if the view is destroyed first.
  void RunAfterEdit(std::function<void()> action);

  // Expand / collapse a title and every title below it; the All forms do it for every top-level
  // title. When a collapse hides the selected title, the collapsed title becomes selected (a
  // normal selection change), so the selection never disappears from sight.
  void ExpandTitle(const QModelIndex& index);
  void CollapseTitle(const QModelIndex& index);
  void ExpandAllTitles();
  void CollapseAllTitles();

  // Keyboard moves of the selected title with its subtree (title_view_moves.cc): kUp before
  // the previous sibling, kDown after the next one, kOutdent after its parent as its sibling,
  // kIndent to the end of the previous sibling's children (which is expanded). The title stays
  // selected and in sight, and CurrentTitleChanged is not emitted. Returns false and changes
  // nothing where there is no such place (the ends of a sibling list, kOutdent at the top
  // level), without a selection, during a drag or when the model refuses.
  enum class Move { kUp, kDown, kOutdent, kIndent };
  bool MoveCurrentTitle(Move move);
  // Runs change (moves, titles taken out and put back) keeping the selection on the title it
  // is on while that title moves: CurrentTitleChanged comes only when the selected title is
  // taken out, as for any removal.
  void KeepSelectionWhile(const std::function<void()>& change);

  // The expanded titles of top's subtree, top included (only below expanded ones: the walk
  // costs the rows the subtree shows), and expanding such a list again (title_view_moves.cc).
  std::vector<Outline::Node*> ExpandedIn(Outline::Node* top) const;
  void ExpandTitles(const std::vector<Outline::Node*>& titles);

  bool IsDragging() const { return FDragging; }
  // True while a key that walks the outline (arrows, Page Up/Down, Home, End) moves the
  // selection: CurrentTitleChanged then comes from a title passed on the way.
  bool PassingByKeys() const { return FPassingByKeys; }
  // The title highlighted as drop target while dragging (invalid otherwise).
  QModelIndex DropTarget() const { return FDropTarget; }
  // The title whose row contains pos (viewport coordinates), across the whole row; invalid when
  // pos lies outside the viewport or below the last row.
  QModelIndex TitleAt(const QPoint& pos) const;

 signals:
  void CurrentTitleChanged(const QModelIndex& current);
  void TitleEdited(const QModelIndex& index, const QString& text);
  void DragEnded(bool moved);
  void PopupRequested(const QPoint& globalPos);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  void ApplyOutlineLook();
  void OnRowsRemoved(const QModelIndex& parent, int first, int last);
  void KeepCurrentVisible();
  void ClickEditDue();
  void CancelClickEdit();

  // Dragging (title_view_drag.cc).
  void StartDrag(const QPoint& pos);
  void UpdateDrag(const QPoint& pos);
  void FinishDrag(const QPoint& pos);
  void AutoScrollStep();

  // Removal of the selected title: the replacement is chosen after the titles are gone.
  bool FRemoving = false;
  QPersistentModelIndex FRemovedParent;
  int FRemovedRow = 0;

  // Dragging state.
  bool FPressOnTitle = false;  // left button went down on the selected title
  bool FDragging = false;
  bool FMoving = false;
  QPoint FPressPos;
  QPoint FDragLastPos;
  QPersistentModelIndex FDropTarget;
  QTimer* FAutoScroll = nullptr;

  // A click on the selected title: its label editor opens when the timer runs out. Only a click
  // in a view that had the focus before: the click that brings the focus back (from the text)
  // only selects.
  QTimer* FClickEdit = nullptr;
  QPersistentModelIndex FClickEditTitle;
  bool FFocusedByMouse = false;
  bool FPassingByKeys = false;
  bool FPressHadFocus = false;

  QMetaObject::Connection FRowsRemoved;
};

}  // namespace veltrane

#endif  // VELTRANE_OUTLINE_TITLE_VIEW_H_
