// The outline's undo history: every change made through the title commands of a TitleModel
// (add, add child, rename, delete, move) becomes a step that Undo takes back and Redo does
// again, up to kMaxSteps steps; a new change drops the steps undone before it.
//
// Steps name titles by their Outline::Node*, which stays valid through undo and redo: a
// removed title's subtree is detached (Outline::Detach), not freed, and an undone add detaches
// the new title, so the same nodes come back with their titles and text offsets. Deleted texts
// stay in the data file (records are never overwritten); compaction keeps every record a step
// still names and moves the steps along (KeptRecords / RecordsMoved, for
// LibraryStore::SetKeptRecords). The history is in memory only and ends with the object; it is
// cleared when the model is reset (the outline replaced).
//
// An undo or redo is a change of the outline: it marks the store's outline changed, so the
// next commit writes it. A step taken back restores the outline exactly as it stood before the
// change, as long as every change since went through the model (a removal that bypassed it
// would free titles a step names).
//
// Commands of their own (Append's titles, a text split into chapters) make one step of many
// changes with a Group, and tell RecordTextOffset of a title whose text record they replaced.
#ifndef VELTRANE_OUTLINE_OUTLINE_UNDO_H_
#define VELTRANE_OUTLINE_OUTLINE_UNDO_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "library/outline.h"
#include "outline/title_model.h"

namespace veltrane {

class LibraryStore;

class OutlineUndo : public QObject, public TitleChanges {
  Q_OBJECT

 public:
  static constexpr int kMaxSteps = 1000;

  // Listens to model (TitleModel::SetChanges) until destroyed; model and store are not owned
  // and must outlive this object.
  OutlineUndo(TitleModel* model, LibraryStore* store, QObject* parent = nullptr);
  ~OutlineUndo() override;
  OutlineUndo(const OutlineUndo&) = delete;
  OutlineUndo& operator=(const OutlineUndo&) = delete;

  bool CanUndo() const { return FDone > 0 && !FModel->ReadOnly(); }
  bool CanRedo() const { return FDone < int(FSteps.size()) && !FModel->ReadOnly(); }
  // What Undo takes back / Redo does again ("删除标题", "移动", ...); empty when nothing.
  QString UndoName() const;
  QString RedoName() const;
  // Steps kept, and how many of them are done (the rest can be done again).
  int Count() const { return int(FSteps.size()); }
  int Done() const { return FDone; }

  // Take back the last done step / do the last undone one again, and mark the outline changed.
  // Return the title the step is about when it is in the outline afterwards (to select it),
  // nullptr otherwise; nothing happens (nullptr) when there is no such step or the model is
  // read-only.
  Outline::Node* Undo();
  Outline::Node* Redo();
  // True when the last Undo or Redo changed a title's text record (a title showing its text
  // must load it again).
  bool LastChangedTexts() const { return FLastChangedTexts; }
  // Whether the step Undo / Redo would act on changes a title's text record.
  bool UndoChangesTexts() const;
  bool RedoChangesTexts() const;
  // A step that gives a title another text record (a split's title getting its whole text
  // back) would drop a text stored into that title after the step was done (or undone): such a
  // step is refused. These name the first title that keeps the step from being undone / redone,
  // nullptr when it can be; Undo and Redo do nothing while it is not nullptr.
  Outline::Node* UndoBlockedBy() const;
  Outline::Node* RedoBlockedBy() const;
  // True when the step of the last Undo or Redo was stored at once when it was made (a split):
  // its undo and redo are stored at once too.
  bool LastStoredAtOnce() const { return FLastStoredAtOnce; }

  // Forgets every step, freeing the titles only steps still held.
  void Clear();
  // Forgets the undone steps (they can no longer be done again), as recording a new step does.
  void ForgetUndone();

  // Every change while a Group lives becomes part of one step named name; nested groups join
  // the outermost one. A group with no change leaves no step. storedAtOnce: the command commits
  // its change at once (LastStoredAtOnce).
  class Group {
   public:
    Group(OutlineUndo& undo, const QString& name, bool storedAtOnce = false);
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

   private:
    OutlineUndo& FUndo;
  };

  // node's text record was replaced: it had oldOffset before (the new one is node's offset).
  // Undo gives it oldOffset again, Redo the new one.
  void RecordTextOffset(Outline::Node* node, int32_t oldOffset);

  // Records no title names but a step does (the texts of deleted titles, replaced records), in
  // no particular order; then, after the data file was rewritten, where each of them lies now
  // (moved[i] for KeptRecords()[i] of the last call).
  std::vector<int32_t> KeptRecords();
  void RecordsMoved(const std::vector<int32_t>& moved);

  // How the views show a subtree, so that a delete taken back looks as it did: expanded(top)
  // lists the expanded titles of top's subtree (top included) just before it is taken out;
  // expand(titles) expands them again once it is back. Unset: titles come back collapsed.
  struct ViewState {
    std::function<std::vector<Outline::Node*>(Outline::Node*)> expanded;
    std::function<void(const std::vector<Outline::Node*>&)> expand;
  };
  void SetViewState(ViewState state) { FViewState = std::move(state); }

  // --- TitleChanges ------------------------------------------------------------------------
  void TitleAdded(Outline::Node* node, Added kind) override;
  void TitleRenamed(Outline::Node* node, std::string oldTitle) override;
  void TitleMoved(Outline::Node* node, Outline::Node* oldParent, int32_t oldRow) override;
  void TitleAboutToBeDetached(Outline::Node* node) override;
  void TitleDetached(Outline::Node* node, Outline::Node* oldParent, int32_t oldRow) override;

  class Step;

 signals:
  // The steps changed (recorded, undone, redone, cleared).
  void Changed();

 private:
  void Record(std::unique_ptr<Step> step);

  TitleModel* FModel;
  LibraryStore* FStore;
  std::deque<std::unique_ptr<Step>> FSteps;
  int FDone = 0;
  bool FLastChangedTexts = false;
  bool FLastStoredAtOnce = false;
  // The open group (nullptr: none) and how deeply groups are nested.
  std::unique_ptr<Step> FGroup;
  int FGroupDepth = 0;
  std::vector<int32_t> FKept;  // the last KeptRecords()
  ViewState FViewState;
  std::vector<Outline::Node*> FDetachingExpanded;  // from TitleAboutToBeDetached
};

}  // namespace veltrane

#endif  // VELTRANE_OUTLINE_OUTLINE_UNDO_H_
