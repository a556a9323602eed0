/*
 * Presents the store's outline to Qt views as a one-column tree and carries out edits on it.
 * IndexOf and NodeOf convert between nodes and indexes, with nullptr and the invalid index both
 * standing for the top level. The title commands edit and report to FChanges, handing over the
 * former text or place where there was one; RemoveTitle and MoveTitleTo do so on top of DetachNode
 * and MoveNode, which signal the views but tell no listener. Rows are worked out before a
 * structural change, which then runs between its begin and end calls.
 */
#include "outline/title_model.h"

#include <algorithm>
#include <string>
#include <utility>

#include "library/library_store.h"
#include "text/codepage.h"

namespace veltrane {

namespace {

// A title is one line: line breaks typed or pasted into the label are dropped.
std::string TitleBytes(const QString& text) {
  // The breaks vanish without a space in their place: "A\r\nB" is stored as "AB".
  QString line = text;
  line.remove(QLatin1Char('\r'));
  line.remove(QLatin1Char('\n'));
  return text::EncodeStored(line);
}

}  // namespace

TitleModel::TitleModel(LibraryStore* store, QObject* parent)
    : QAbstractItemModel(parent), FStore(store) {}

Outline& TitleModel::GetOutline() const { return FStore->GetOutline(); }

QModelIndex TitleModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 has children, here as in rowCount. A row past the end gets no node from ChildAt
  // and so an invalid index.
  if (row < 0 || column != 0 || (parent.isValid() && parent.column() != 0)) return {};
  Outline::Node* child = GetOutline().ChildAt(NodeOf(parent), row);
  return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TitleModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(GetOutline().Parent(NodeOf(child)));
}

int TitleModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return GetOutline().ChildCount(NodeOf(parent));
}

int TitleModel::columnCount(const QModelIndex& /*parent*/) const { return 1; }

bool TitleModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant TitleModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return text::DecodeStored(GetOutline().Title(NodeOf(index)));
}

bool TitleModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  Outline::Node* node = NodeOf(index);
  const std::string title = TitleBytes(value.toString());
  // Copied before SetTitle replaces the title, because the listener needs the former bytes.
  std::string old(GetOutline().Title(node));
  GetOutline().SetTitle(node, title);
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  // The stored bytes are compared, so an edit that differs only by dropped line breaks is not
  // reported, although dataChanged has already gone out.
  if (FChanges && old != title) FChanges->TitleRenamed(node, std::move(old));
  return true;
}

Qt::ItemFlags TitleModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!FReadOnly) flags |= Qt::ItemIsEditable;
  // Lets the view skip its expanded-state lookups for the many titles without children. Asked
  // afresh each time, so a title that gains a child is expandable at once.
  if (GetOutline().ChildCount(NodeOf(index)) == 0) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

QModelIndex TitleModel::InsertTitleBefore(const QModelIndex& target, const QString& text) {
  Outline& outline = GetOutline();
  Outline::Node* before = NodeOf(target);
  Outline::Node* parent = before ? outline.Parent(before) : nullptr;
  // The new title takes over the target's row and pushes the target one down: inserting before row
  // 2 gives the new title row 2 and the target row 3.
  const int row = before ? outline.Row(before) : 0;
  beginInsertRows(IndexOf(parent), row, row);
  Outline::Node* node = before ? outline.InsertBefore(before, TitleBytes(text), Outline::kNoText)
                               : outline.Insert(nullptr, 0, TitleBytes(text), Outline::kNoText);
  endInsertRows();
  if (FChanges) FChanges->TitleAdded(node, TitleChanges::Added::kTitle);
  return createIndex(row, 0, node);
}

QModelIndex TitleModel::AppendChildTitle(const QModelIndex& parent, const QString& text) {
  Outline& outline = GetOutline();
  Outline::Node* parentNode = NodeOf(parent);
  const int row = outline.ChildCount(parentNode);
  beginInsertRows(IndexOf(parentNode), row, row);
  Outline::Node* node = outline.Append(parentNode, TitleBytes(text), Outline::kNoText);
  endInsertRows();
  if (FChanges) FChanges->TitleAdded(node, TitleChanges::Added::kChild);
  return createIndex(row, 0, node);
}

int32_t TitleModel::RemoveTitle(const QModelIndex& index) {
  Outline::Node* node = NodeOf(index);
  if (!node) return 0;
  if (FChanges) {
    // Parent, row and subtree size are read while the node is still in place, since the listener
    // needs the place and the caller the count.
    Outline::Node* parentNode = GetOutline().Parent(node);
    const int32_t row = GetOutline().Row(node);
    const int32_t removed = GetOutline().SubtreeSize(node);
    FChanges->TitleAboutToBeDetached(node);
    DetachNode(node);
    FChanges->TitleDetached(node, parentNode, row);
    return removed;
  }
  const QModelIndex parent = index.parent();
  beginRemoveRows(parent, index.row(), index.row());
  // With no listener the subtree is freed here, so node must not be used afterwards.
  const int32_t removed = FStore->RemoveTitle(node);
  endRemoveRows();
  return removed;
}

bool TitleModel::MoveTitleBefore(const QModelIndex& source, const QModelIndex& target) {
  Outline& outline = GetOutline();
  Outline::Node* moved = NodeOf(source);
  Outline::Node* before = NodeOf(target);
  if (FReadOnly || !moved || !before || outline.Contains(moved, before)) return false;
  Outline::Node* fromParent = outline.Parent(moved);
  Outline::Node* toParent = outline.Parent(before);
  // Qt and MoveBefore both work from the list before the move, so toRow needs no correction:
  // moving row 0 before row 3 passes 3, and the title ends at row 2.
  const int fromRow = outline.Row(moved);
  const int toRow = outline.Row(before);
  // Already in place: Qt refuses an empty move, and there is nothing to do.
  if (fromParent == toParent && toRow == fromRow + 1) return true;
  if (!beginMoveRows(IndexOf(fromParent), fromRow, fromRow, IndexOf(toParent), toRow)) {
    return false;
  }
  const bool done = outline.MoveBefore(moved, before);
  endMoveRows();
  if (done && FChanges) FChanges->TitleMoved(moved, fromParent, fromRow);
  return done;
}

bool TitleModel::MoveTitleTo(const QModelIndex& source, Outline::Node* parent, int32_t row) {
  Outline::Node* moved = NodeOf(source);
  if (FReadOnly || !moved) return false;
  Outline& outline = GetOutline();
  Outline::Node* fromParent = outline.Parent(moved);
  const int32_t fromRow = outline.Row(moved);
  if (!MoveNode(moved, parent, row)) return false;
  // MoveNode also returns true when nothing had to move, so the place is compared with the old one
  // to keep empty moves from the listener.
  const bool stayed = fromParent == outline.Parent(moved) && fromRow == outline.Row(moved);
  if (!stayed && FChanges) FChanges->TitleMoved(moved, fromParent, fromRow);
  return true;
}

bool TitleModel::MoveNode(Outline::Node* node, Outline::Node* parent, int32_t row) {
  Outline& outline = GetOutline();
  if (!node || outline.Contains(node, parent)) return false;
  Outline::Node* fromParent = outline.Parent(node);
  const int32_t fromRow = outline.Row(node);
  // The row in the list without node, as Outline::MoveTo counts it.
  const int32_t rows = outline.ChildCount(parent) - (fromParent == parent ? 1 : 0);
  // Rows out of range go to the nearest end: with three other children, row 9 becomes 3 and the
  // title lands last.
  row = std::clamp(row, 0, rows);
  if (fromParent == parent && row == fromRow) return true;
  // Qt counts the destination in the list as it stands before the move.
  const int32_t destination = fromParent == parent && row > fromRow ? row + 1 : row;
  // With children A B C D, moving A from row 0 to row 2 passes destination 3 and gives B C A D.
  // Moving D to row 1 passes 1 unchanged.
  if (!beginMoveRows(IndexOf(fromParent), fromRow, fromRow, IndexOf(parent), destination)) {
    return false;
  }
  const bool done = outline.MoveTo(node, parent, row);
  endMoveRows();
  return done;
}

void TitleModel::DetachNode(Outline::Node* node) {
  Outline& outline = GetOutline();
  beginRemoveRows(IndexOf(outline.Parent(node)), outline.Row(node), outline.Row(node));
  Outline::Node* current = FStore->CurrentNode();
  // A current title inside the subtree is cleared before the detach, so the store does not go on
  // pointing at a title that has left the outline.
  if (current != nullptr && outline.Contains(node, current)) FStore->SetCurrentNode(nullptr);
  outline.Detach(node);
  endRemoveRows();
  FStore->MarkOutlineChanged();
}

void TitleModel::AttachNode(Outline::Node* node, Outline::Node* parent, int32_t row) {
  Outline& outline = GetOutline();
  // A node that is already in the outline is left alone, so a repeated call does not insert it
  // twice or signal a row that never came.
  if (!outline.IsDetached(node)) return;
  row = std::clamp(row, 0, outline.ChildCount(parent));
  beginInsertRows(IndexOf(parent), row, row);
  outline.Attach(node, parent, row);
  endInsertRows();
}

void TitleModel::SetTitleBytes(Outline::Node* node, std::string_view title) {
  GetOutline().SetTitle(node, title);
  const QModelIndex index = IndexOf(node);
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

QModelIndex TitleModel::IndexOf(const Outline::Node* node) const {
  if (!node) return {};
  // The row is the one at this moment; a later insert, removal or move among the siblings can make
  // a kept plain index stale.
  return createIndex(GetOutline().Row(node), 0, const_cast<Outline::Node*>(node));
}

Outline::Node* TitleModel::NodeOf(const QModelIndex& index) const {
  // The internal pointer means something only to the model that made the index, so an index of
  // another model counts as none.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<Outline::Node*>(index.internalPointer());
}

int32_t TitleModel::TitleCount() const { return GetOutline().Count(); }

void TitleModel::ResetFromStore(const std::function<void()>& replace) {
  beginResetModel();
  // An empty std::function throws when called, and the default argument is empty.
  if (replace) replace();
  endResetModel();
}

}  // namespace veltrane
