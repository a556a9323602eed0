// Moving the selected title from the keyboard.
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

// Returns false, with nothing moved, when the step has nowhere to go or the model refuses it. A
// drag in progress also blocks it, since FinishDrag moves the current title too.
bool TitleView::MoveCurrentTitle(Move move) {
  TitleModel* model = Model();
  const QModelIndex source = currentIndex();
  if (!model || !source.isValid() || model->ReadOnly() || FDragging) return false;
  const Outline& outline = model->GetOutline();
  Outline::Node* node = model->NodeOf(source);
  Outline::Node* parent = outline.Parent(node);
  const int32_t row = outline.Row(node);
  Outline::Node* toParent = parent;
  int32_t toRow = row;
  switch (move) {
    case Move::kUp:
      if (row == 0) return false;
      toRow = row - 1;
      break;
    case Move::kDown:
      if (row + 1 >= outline.ChildCount(parent)) return false;
      toRow = row + 1;
      break;
    case Move::kOutdent:
      if (parent == nullptr) return false;
      toParent = outline.Parent(parent);
      // The title lands just after its old parent: under a parent at row 2 it goes to row 3.
      toRow = outline.Row(parent) + 1;
      break;
    case Move::kIndent:
      if (row == 0) return false;
      toParent = outline.ChildAt(parent, row - 1);
      // The child count is the row past the last child, so the title is appended to its previous
      // sibling's children.
      toRow = outline.ChildCount(toParent);
      break;
  }
  bool moved = false;
  KeepSelectionWhile([&] { moved = model->MoveTitleTo(source, toParent, toRow); });
  if (!moved) return false;
  const QModelIndex receiver = model->IndexOf(toParent);
  if (receiver.isValid()) expand(receiver);
  // The index is looked up again from the node, because a plain QModelIndex need not survive a
  // move.
  scrollTo(model->IndexOf(node));
  return true;
}

std::vector<Outline::Node*> TitleView::ExpandedIn(Outline::Node* top) const {
  std::vector<Outline::Node*> expanded;
  TitleModel* model = Model();
  if (!model) return expanded;
  std::vector<QModelIndex> pending{model->IndexOf(top)};
  while (!pending.empty()) {
    const QModelIndex title = pending.back();
    pending.pop_back();
    // A collapsed title ends the descent, so expanded titles hidden below it are not listed.
    if (!isExpanded(title)) continue;
    // Parents enter the list before their descendants, so ExpandTitles opens them from the top
    // down.
    expanded.push_back(model->NodeOf(title));
    const int rows = model->rowCount(title);
    for (int row = 0; row < rows; ++row) {
      const QModelIndex child = model->index(row, 0, title);
      if (model->hasChildren(child)) pending.push_back(child);
    }
  }
  return expanded;
}

void TitleView::ExpandTitles(const std::vector<Outline::Node*>& titles) {
  TitleModel* model = Model();
  if (!model) return;
  for (Outline::Node* title : titles) expand(model->IndexOf(title));
}

void TitleView::KeepSelectionWhile(const std::function<void()>& change) {
  // Restoring the earlier value keeps FMoving set for an outer call when calls nest.
  const bool moving = FMoving;
  FMoving = true;
  change();
  FMoving = moving;
}

}  // namespace veltrane
