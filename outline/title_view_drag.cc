// Mouse handling of the outline view: selection by click, the popup without a selection change,
// and moving titles by dragging.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

// Distance from the top or bottom edge within which a drag scrolls the outline.
constexpr int kAutoScrollMargin = 16;

}  // namespace

QModelIndex TitleView::TitleAt(const QPoint& pos) const {
  if (!viewport()->rect().contains(pos)) return {};
  // The whole row counts, indentation and the space right of the label included.
  return indexAt(QPoint(columnViewportPosition(0), pos.y()));
}

void TitleView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (FDragging) {  // another button during a drag ends it where the mouse is
    FinishDrag(pos);
    event->accept();
    return;
  }
  FPressOnTitle = false;
  CancelClickEdit();
  FPressHadFocus = hasFocus() && !FFocusedByMouse;
  FFocusedByMouse = false;
  // Only a left press on a title selects. A right press leaves the selection alone (the popup
  // comes with the context menu event and acts on the selected title); a press below the last
  // title keeps the selection, as the outline must always show which title the editor holds.
  if (event->button() != Qt::LeftButton || !TitleAt(pos).isValid()) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
  // A press on the expand arrow of an unselected title does not select it, and starts no drag.
  const QModelIndex pressed = indexAt(pos);
  FPressOnTitle = pressed.isValid() && pressed == currentIndex();
  FPressPos = pos;
}

void TitleView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (FDragging) {
    UpdateDrag(pos);
    event->accept();
    return;
  }
  if (FPressOnTitle && (event->buttons() & Qt::LeftButton)) {
    // Until the drag starts, moving with the button down must not select other titles.
    if ((pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) StartDrag(pos);
    event->accept();
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void TitleView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (FDragging) {
    if (event->button() == Qt::LeftButton) FinishDrag(pos);
    event->accept();
    return;
  }
  FPressOnTitle = false;
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QTreeView::mouseReleaseEvent(event);
}

void TitleView::mouseDoubleClickEvent(QMouseEvent* event) {
  CancelClickEdit();
  if (event->button() != Qt::LeftButton || !TitleAt(event->position().toPoint()).isValid()) {
    event->accept();
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
}

void TitleView::keyPressEvent(QKeyEvent* event) {
  if (FDragging) {
    if (event->key() == Qt::Key_Escape) FinishDrag(FDragLastPos);
    event->accept();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      FPassingByKeys = true;
      break;
    default:
      break;
  }
  QTreeView::keyPressEvent(event);
  FPassingByKeys = false;
}

void TitleView::focusOutEvent(QFocusEvent* event) {
  // Another window taking the focus takes the mouse too: the drag ends where it was last seen.
  if (FDragging) FinishDrag(FDragLastPos);
  CancelClickEdit();
  QTreeView::focusOutEvent(event);
}

void TitleView::StartDrag(const QPoint& pos) {
  FPressOnTitle = false;
  FDragging = true;
  UpdateDrag(pos);
}

void TitleView::UpdateDrag(const QPoint& pos) {
  FDragLastPos = pos;
  const QModelIndex target = TitleAt(pos);
  if (target != FDropTarget) {
    FDropTarget = target;
    viewport()->update();
  }
  const bool inColumn = pos.x() >= 0 && pos.x() < viewport()->width();
  const bool nearEdge =
      pos.y() < kAutoScrollMargin || pos.y() >= viewport()->height() - kAutoScrollMargin;
  if (inColumn && nearEdge) {
    if (!FAutoScroll->isActive()) FAutoScroll->start();
  } else {
    FAutoScroll->stop();
  }
}

void TitleView::AutoScrollStep() {
  if (!FDragging) {
    FAutoScroll->stop();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const int step = FDragLastPos.y() < kAutoScrollMargin ? -bar->singleStep() : bar->singleStep();
  bar->setValue(bar->value() + step);
  UpdateDrag(FDragLastPos);
}

void TitleView::FinishDrag(const QPoint& pos) {
  FDragging = false;
  FPressOnTitle = false;
  FAutoScroll->stop();
  FDropTarget = QPersistentModelIndex();
  viewport()->update();
  setState(NoState);

  // The dragged title is the selected one: the press that began the drag selected it.
  const QPersistentModelIndex source = currentIndex();
  const QPersistentModelIndex target = TitleAt(pos);
  bool moved = false;
  TitleModel* model = Model();
  if (model && source.isValid() && target.isValid() && source != target) {
    const QPersistentModelIndex receiver = target.parent();
    // The moved title stays selected; the window must not treat the move as a title switch.
    FMoving = true;
    moved = model->MoveTitleBefore(source, target);
    FMoving = false;
    if (moved) {
      if (receiver.isValid()) expand(receiver);
      scrollTo(source);
    }
  }
  emit DragEnded(moved);
}

}  // namespace veltrane
