// The item model over the library's outline of titles.
//
// A tree model with one column. Every index carries the Outline::Node* of its title as its
// internal pointer and nothing else is cached, so a model over a million titles costs no memory
// of its own; index, parent and rowCount are O(1) through Outline::ChildAt, Parent and Row.
// Titles are decoded from the stored code page on demand (only visible rows are ever asked).
//
// Every change to the outline's structure while a view is attached must go through this model,
// so that views get the right begin/end signals. Title texts may be stored by the library
// (SaveTitleText) without the model: offsets are not shown.
//
// The model does not set the store's "outline changed" flag for adds and moves: the window decides
// that (adding a title alone does not mark the outline, a finished drag always does). RemoveTitle
// goes through LibraryStore::RemoveTitle, which marks it.
#ifndef VELTRANE_OUTLINE_TITLE_MODEL_H_
#define VELTRANE_OUTLINE_TITLE_MODEL_H_

#include <cstdint>
#include <functional>
#include <string>

#include <QAbstractItemModel>
#include <QString>

#include "library/outline.h"

namespace veltrane {

class LibraryStore;

// Hears of every change made through the model's title commands (InsertTitleBefore,
// AppendChildTitle, setData, RemoveTitle, MoveTitleBefore, MoveTitleTo), after it is made, with
// what it takes to take it back: the outline's undo history (OutlineUndo) is one.
class TitleChanges {
 public:
  enum class Added { kTitle, kChild };
  virtual ~TitleChanges() = default;
  virtual void TitleAdded(Outline::Node* node, Added kind) = 0;
  // Only for a title whose bytes changed.
  virtual void TitleRenamed(Outline::Node* node, std::string oldTitle) = 0;
  virtual void TitleMoved(Outline::Node* node, Outline::Node* oldParent, int32_t oldRow) = 0;
  // Just before RemoveTitle takes node's subtree out (views still show it).
  virtual void TitleAboutToBeDetached(Outline::Node* /*node*/) {}
  // With a listener the model detaches a removed title's subtree (Outline::Detach) instead of
  // freeing it: the listener owns it from here on and discards it once it is no longer needed.
  virtual void TitleDetached(Outline::Node* node, Outline::Node* oldParent, int32_t oldRow) = 0;
};

class TitleModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // store is not owned and must outlive the model.
  explicit TitleModel(LibraryStore* store, QObject* parent = nullptr);
  TitleModel(const TitleModel&) = delete;
  TitleModel& operator=(const TitleModel&) = delete;

  // --- QAbstractItemModel ------------------------------------------------------------------
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole and EditRole: the title decoded from the stored code page.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // EditRole: stores the text as the title (CR and LF removed, encoded to the stored code page).
  // An empty text is allowed. Emits dataChanged; returns false for an invalid index or role.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // --- Title commands ----------------------------------------------------------------------
  // Inserts a new title with the given text and no text record (offset -1) immediately before
  // target, as its sibling. With an invalid target the new title becomes the first top-level
  // title: it stands where the user looks first, without scrolling, and matches "before the
  // selection" when the selection is at the top. Returns the new title's index.
  QModelIndex InsertTitleBefore(const QModelIndex& target, const QString& text);
  // Appends a new title (offset -1) as the last child of parent; an invalid parent appends the
  // last top-level title. Returns the new title's index.
  QModelIndex AppendChildTitle(const QModelIndex& parent, const QString& text);
  // Removes the title with its whole subtree through LibraryStore::RemoveTitle (which clears the
  // current title when it lies inside and marks the outline changed). Returns the number of
  // titles removed, 0 for an invalid index.
  int32_t RemoveTitle(const QModelIndex& index);
  // Moves source with its subtree so that it stands immediately before target, as target's
  // sibling (under target's parent). Every moved title keeps its text offset. Returns false and
  // changes nothing when an index is invalid, target is source, or target lies inside source's
  // subtree. Returns true when source now stands before target; when it already did (target is
  // its next sibling) nothing moves and no signals are emitted.
  bool MoveTitleBefore(const QModelIndex& source, const QModelIndex& target);

  // Moves source with its subtree to be child number `row` of parent (nullptr: the top level),
  // row counted without source (Outline::MoveTo). Returns false and changes nothing when the
  // model is read-only, source is invalid or parent lies inside source's subtree; true when
  // source stands there now (nothing moves and no signals go out when it already did).
  bool MoveTitleTo(const QModelIndex& source, Outline::Node* parent, int32_t row);

  // The listener of the title commands (not owned; nullptr: none, removed titles are freed).
  void SetChanges(TitleChanges* changes) { FChanges = changes; }
  TitleChanges* Changes() const { return FChanges; }

  // The same changes on nodes, told to no listener: for taking changes back and doing them
  // again. Each sends the views the right signals. DetachNode takes a title with its subtree
  // out (Outline::Detach; the store's current title is cleared when it lies inside) and marks
  // the outline changed; AttachNode puts a detached one back; MoveNode moves as MoveTitleTo;
  // SetTitleBytes stores a title's bytes as they are.
  void DetachNode(Outline::Node* node);
  void AttachNode(Outline::Node* node, Outline::Node* parent, int32_t row);
  bool MoveNode(Outline::Node* node, Outline::Node* parent, int32_t row);
  void SetTitleBytes(Outline::Node* node, std::string_view title);

  // A read-only model offers no title for in-place editing and refuses moves (MoveTitleBefore
  // returns false): the window sets it once its library can no longer store anything, so that no
  // rename or drag looks done and is then lost.
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  bool ReadOnly() const { return FReadOnly; }

  // --- Mapping -----------------------------------------------------------------------------
  // The index of a title; invalid for nullptr (the root).
  QModelIndex IndexOf(const Outline::Node* node) const;
  // The title of an index; nullptr for an invalid index (the root).
  Outline::Node* NodeOf(const QModelIndex& index) const;
  // Number of titles at all levels.
  int32_t TitleCount() const;
  Outline& GetOutline() const;

  // Tells views that the whole outline is replaced. replace (for example a call of
  // LibraryStore::LoadOutline) runs between beginResetModel and endResetModel, so no view holds an
  // index of a title that is gone. Without replace, call it right after the store replaced the
  // outline, before control returns to the event loop.
  void ResetFromStore(const std::function<void()>& replace = {});

  // Structure changes made outside the title commands (a title split into new titles):
  // change() must insert (remove) exactly the rows first..last of parent, and views are told so
  // around it (title_model_rows.cc).
  void InsertRowsWith(const QModelIndex& parent, int first, int last,
                      const std::function<void()>& change);
  void RemoveRowsWith(const QModelIndex& parent, int first, int last,
                      const std::function<void()>& change);

 private:
  LibraryStore* FStore;
  bool FReadOnly = false;
  TitleChanges* FChanges = nullptr;
};

}  // namespace veltrane

#endif  // VELTRANE_OUTLINE_TITLE_MODEL_H_
