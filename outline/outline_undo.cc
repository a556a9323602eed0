#include "outline/outline_undo.h"

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/library_store.h"

namespace veltrane {

namespace {

using Node = Outline::Node;
using OffsetMap = std::function<int32_t(int32_t)>;

// True when node is in the outline: neither it nor a title above it is a detached subtree's
// top. Checked from node upwards, so the stale parent of a detached top is never followed.
bool InOutline(const Outline& outline, const Node* node) {
  for (; node != nullptr; node = outline.Parent(node)) {
    if (outline.IsDetached(node)) return false;
  }
  return true;
}

// map on the text offset of every title of a (detached) subtree.
void MapSubtree(Outline& outline, Node* top, const OffsetMap& map) {
  std::vector<Node*> pending{top};
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    const int32_t offset = outline.TextOffset(n);
    if (offset != Outline::kNoText) outline.SetTextOffset(n, map(offset));
    for (int32_t row = outline.ChildCount(n); row-- > 0;) pending.push_back(outline.ChildAt(n, row));
  }
}

}  // namespace

// One change that can be taken back. done tells the state the step is in when it is asked.
class OutlineUndo::Step {
 public:
  explicit Step(QString name) : FName(std::move(name)) {}
  virtual ~Step() = default;
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  const QString& Name() const { return FName; }
  // Each returns the title to select afterwards, nullptr for none.
  virtual Node* Undo(TitleModel& model) = 0;
  virtual Node* Redo(TitleModel& model) = 0;
  // Frees what only this step still holds (a detached subtree); the step is dropped after it.
  virtual void Release(Outline& /*outline*/, bool /*done*/) {}
  // Replaces every record offset the step holds outside the outline by map(offset).
  virtual void MapRecords(Outline& /*outline*/, bool /*done*/, const OffsetMap& /*map*/) {}
  virtual bool ChangesTexts() const { return false; }
  // A title whose text record changed since the step was done (done) or undone: taking the
  // step back (or doing it again) would drop that text. nullptr when there is none.
  virtual Node* StoredSince(const Outline& /*outline*/, bool /*done*/) const { return nullptr; }
  bool StoredAtOnce() const { return FStoredAtOnce; }
  void SetStoredAtOnce(bool atOnce) { FStoredAtOnce = atOnce; }

 private:
  QString FName;
  bool FStoredAtOnce = false;
};

namespace {

// Where a title stood: its parent (nullptr: top level) and row.
struct Place {
  Node* parent;
  int32_t row;
};

// A title added: undone it is detached and held here.
class AddStep : public OutlineUndo::Step {
 public:
  AddStep(QString name, Node* node, Place place) : Step(std::move(name)), FNode(node), FPlace(place) {}
  Node* Undo(TitleModel& model) override {
    model.DetachNode(FNode);
    return nullptr;
  }
  Node* Redo(TitleModel& model) override {
    model.AttachNode(FNode, FPlace.parent, FPlace.row);
    return FNode;
  }
  void Release(Outline& outline, bool done) override {
    if (!done) outline.Discard(FNode);
  }
  void MapRecords(Outline& outline, bool done, const OffsetMap& map) override {
    if (!done) MapSubtree(outline, FNode, map);
  }

 private:
  Node* FNode;
  Place FPlace;
};

// A title deleted with its subtree: done it is detached and held here, with the titles of it
// that were expanded (valid while it is detached: nothing can change a detached subtree).
class RemoveStep : public OutlineUndo::Step {
 public:
  RemoveStep(Node* node, Place place, const OutlineUndo::ViewState& view, std::vector<Node*> expanded)
      : Step(QString::fromUtf8("删除标题")),
        FNode(node),
        FPlace(place),
        FView(view),
        FExpanded(std::move(expanded)) {}
  Node* Undo(TitleModel& model) override {
    model.AttachNode(FNode, FPlace.parent, FPlace.row);
    if (FView.expand) FView.expand(FExpanded);
    FExpanded.clear();
    return FNode;
  }
  Node* Redo(TitleModel& model) override {
    if (FView.expanded) FExpanded = FView.expanded(FNode);
    model.DetachNode(FNode);
    return nullptr;
  }
  void Release(Outline& outline, bool done) override {
    if (done) outline.Discard(FNode);
  }
  void MapRecords(Outline& outline, bool done, const OffsetMap& map) override {
    if (done) MapSubtree(outline, FNode, map);
  }

 private:
  Node* FNode;
  Place FPlace;
  const OutlineUndo::ViewState& FView;
  std::vector<Node*> FExpanded;
};

class MoveStep : public OutlineUndo::Step {
 public:
  MoveStep(Node* node, Place from, Place to)
      : Step(QString::fromUtf8("移动")), FNode(node), FFrom(from), FTo(to) {}
  Node* Undo(TitleModel& model) override {
    model.MoveNode(FNode, FFrom.parent, FFrom.row);
    return FNode;
  }
  Node* Redo(TitleModel& model) override {
    model.MoveNode(FNode, FTo.parent, FTo.row);
    return FNode;
  }

 private:
  Node* FNode;
  Place FFrom;
  Place FTo;
};

class RenameStep : public OutlineUndo::Step {
 public:
  RenameStep(Node* node, std::string before, std::string after)
      : Step(QString::fromUtf8("编辑标题")), FNode(node), FBefore(std::move(before)), FAfter(std::move(after)) {}
  Node* Undo(TitleModel& model) override {
    model.SetTitleBytes(FNode, FBefore);
    return FNode;
  }
  Node* Redo(TitleModel& model) override {
    model.SetTitleBytes(FNode, FAfter);
    return FNode;
  }

 private:
  Node* FNode;
  std::string FBefore;
  std::string FAfter;
};

class TextOffsetStep : public OutlineUndo::Step {
 public:
  TextOffsetStep(Node* node, int32_t before, int32_t after)
      : Step(QString()), FNode(node), FBefore(before), FAfter(after) {}
  Node* Undo(TitleModel& model) override {
    model.GetOutline().SetTextOffset(FNode, FBefore);
    return FNode;
  }
  Node* Redo(TitleModel& model) override {
    model.GetOutline().SetTextOffset(FNode, FAfter);
    return FNode;
  }
  // Both: the one the title has now is kept for it anyway, but the step must hold where it
  // lies after the data file is rewritten.
  void MapRecords(Outline& /*outline*/, bool /*done*/, const OffsetMap& map) override {
    if (FBefore != Outline::kNoText) FBefore = map(FBefore);
    if (FAfter != Outline::kNoText) FAfter = map(FAfter);
  }
  bool ChangesTexts() const override { return true; }
  // Done, the title holds the record the step gave it; undone, the one it had before. Any other
  // record was stored since, by the user.
  Node* StoredSince(const Outline& outline, bool done) const override {
    return outline.TextOffset(FNode) != (done ? FAfter : FBefore) ? FNode : nullptr;
  }

 private:
  Node* FNode;
  int32_t FBefore;
  int32_t FAfter;
};

// Several changes as one step: taken back last first.
class GroupStep : public OutlineUndo::Step {
 public:
  explicit GroupStep(QString name) : Step(std::move(name)) {}
  void Add(std::unique_ptr<Step> step) { FSteps.push_back(std::move(step)); }
  bool Empty() const { return FSteps.empty(); }

  Node* Undo(TitleModel& model) override {
    std::vector<Node*> focus;
    for (auto it = FSteps.rbegin(); it != FSteps.rend(); ++it) focus.push_back((*it)->Undo(model));
    return LastInOutline(model.GetOutline(), focus);
  }
  Node* Redo(TitleModel& model) override {
    std::vector<Node*> focus;
    for (auto& step : FSteps) focus.push_back(step->Redo(model));
    return LastInOutline(model.GetOutline(), focus);
  }
  void Release(Outline& outline, bool done) override {
    for (auto& step : FSteps) step->Release(outline, done);
  }
  void MapRecords(Outline& outline, bool done, const OffsetMap& map) override {
    for (auto& step : FSteps) step->MapRecords(outline, done, map);
  }
  bool ChangesTexts() const override {
    for (const auto& step : FSteps) {
      if (step->ChangesTexts()) return true;
    }
    return false;
  }
  Node* StoredSince(const Outline& outline, bool done) const override {
    for (const auto& step : FSteps) {
      if (Node* node = step->StoredSince(outline, done)) return node;
    }
    return nullptr;
  }

 private:
  static Node* LastInOutline(const Outline& outline, const std::vector<Node*>& focus) {
    for (auto it = focus.rbegin(); it != focus.rend(); ++it) {
      if (*it != nullptr && InOutline(outline, *it)) return *it;
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<Step>> FSteps;
};

Place PlaceOf(const Outline& outline, Node* node) {
  return {outline.Parent(node), outline.Row(node)};
}

}  // namespace

OutlineUndo::OutlineUndo(TitleModel* model, LibraryStore* store, QObject* parent)
    : QObject(parent), FModel(model), FStore(store) {
  FModel->SetChanges(this);
  // The steps name titles of the outline being replaced.
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, &OutlineUndo::Clear);
}

OutlineUndo::~OutlineUndo() {
  if (FModel->Changes() == this) FModel->SetChanges(nullptr);
  FGroup.reset();
  FGroupDepth = 0;
  Clear();
}

QString OutlineUndo::UndoName() const { return CanUndo() ? FSteps[size_t(FDone) - 1]->Name() : QString(); }

QString OutlineUndo::RedoName() const { return CanRedo() ? FSteps[size_t(FDone)]->Name() : QString(); }

bool OutlineUndo::UndoChangesTexts() const { return CanUndo() && FSteps[size_t(FDone) - 1]->ChangesTexts(); }

bool OutlineUndo::RedoChangesTexts() const { return CanRedo() && FSteps[size_t(FDone)]->ChangesTexts(); }

Node* OutlineUndo::UndoBlockedBy() const {
  return CanUndo() ? FSteps[size_t(FDone) - 1]->StoredSince(FModel->GetOutline(), true) : nullptr;
}

Node* OutlineUndo::RedoBlockedBy() const {
  return CanRedo() ? FSteps[size_t(FDone)]->StoredSince(FModel->GetOutline(), false) : nullptr;
}

Node* OutlineUndo::Undo() {
  if (!CanUndo() || UndoBlockedBy() != nullptr) return nullptr;
  Step& step = *FSteps[size_t(--FDone)];
  Node* focus = step.Undo(*FModel);
  FLastChangedTexts = step.ChangesTexts();
  FLastStoredAtOnce = step.StoredAtOnce();
  FStore->MarkOutlineChanged();
  emit Changed();
  return focus;
}

Node* OutlineUndo::Redo() {
  if (!CanRedo() || RedoBlockedBy() != nullptr) return nullptr;
  Step& step = *FSteps[size_t(FDone++)];
  Node* focus = step.Redo(*FModel);
  FLastChangedTexts = step.ChangesTexts();
  FLastStoredAtOnce = step.StoredAtOnce();
  FStore->MarkOutlineChanged();
  emit Changed();
  return focus;
}

void OutlineUndo::Clear() {
  // Detached subtrees of an outline already replaced are gone with it; Discard then does
  // nothing (Outline::Discard knows only its own detached subtrees).
  Outline& outline = FModel->GetOutline();
  for (size_t i = 0; i < FSteps.size(); ++i) FSteps[i]->Release(outline, int(i) < FDone);
  FSteps.clear();
  FDone = 0;
  emit Changed();
}

void OutlineUndo::ForgetUndone() {
  Outline& outline = FModel->GetOutline();
  while (int(FSteps.size()) > FDone) {
    FSteps.back()->Release(outline, false);
    FSteps.pop_back();
  }
}

void OutlineUndo::Record(std::unique_ptr<Step> step) {
  if (FGroup) {
    static_cast<GroupStep&>(*FGroup).Add(std::move(step));
    return;
  }
  Outline& outline = FModel->GetOutline();
  ForgetUndone();
  FSteps.push_back(std::move(step));
  ++FDone;
  if (int(FSteps.size()) > kMaxSteps) {
    FSteps.front()->Release(outline, true);
    FSteps.pop_front();
    --FDone;
  }
  emit Changed();
}

OutlineUndo::Group::Group(OutlineUndo& undo, const QString& name, bool storedAtOnce) : FUndo(undo) {
  if (FUndo.FGroupDepth++ == 0) {
    FUndo.FGroup = std::make_unique<GroupStep>(name);
    FUndo.FGroup->SetStoredAtOnce(storedAtOnce);
  }
}

OutlineUndo::Group::~Group() {
  if (--FUndo.FGroupDepth != 0) return;
  std::unique_ptr<Step> group = std::move(FUndo.FGroup);
  if (!static_cast<GroupStep&>(*group).Empty()) FUndo.Record(std::move(group));
}

void OutlineUndo::RecordTextOffset(Node* node, int32_t oldOffset) {
  const int32_t now = FModel->GetOutline().TextOffset(node);
  if (now != oldOffset) Record(std::make_unique<TextOffsetStep>(node, oldOffset, now));
}

std::vector<int32_t> OutlineUndo::KeptRecords() {
  FKept.clear();
  Outline& outline = FModel->GetOutline();
  const OffsetMap collect = [this](int32_t offset) {
    FKept.push_back(offset);
    return offset;
  };
  for (size_t i = 0; i < FSteps.size(); ++i) FSteps[i]->MapRecords(outline, int(i) < FDone, collect);
  return FKept;
}

void OutlineUndo::RecordsMoved(const std::vector<int32_t>& moved) {
  if (moved.size() != FKept.size()) return;
  std::unordered_map<int32_t, int32_t> to;
  to.reserve(FKept.size());
  for (size_t i = 0; i < FKept.size(); ++i) to.emplace(FKept[i], moved[i]);
  Outline& outline = FModel->GetOutline();
  const OffsetMap map = [&to](int32_t offset) {
    auto it = to.find(offset);
    return it != to.end() ? it->second : offset;
  };
  for (size_t i = 0; i < FSteps.size(); ++i) FSteps[i]->MapRecords(outline, int(i) < FDone, map);
  FKept.clear();
}

void OutlineUndo::TitleAdded(Node* node, Added kind) {
  const char* name = kind == Added::kChild ? "新增子标题" : "新增标题";
  Record(std::make_unique<AddStep>(QString::fromUtf8(name), node, PlaceOf(FModel->GetOutline(), node)));
}

void OutlineUndo::TitleRenamed(Node* node, std::string oldTitle) {
  Record(std::make_unique<RenameStep>(node, std::move(oldTitle),
                                      std::string(FModel->GetOutline().Title(node))));
}

void OutlineUndo::TitleMoved(Node* node, Node* oldParent, int32_t oldRow) {
  Record(std::make_unique<MoveStep>(node, Place{oldParent, oldRow},
                                    PlaceOf(FModel->GetOutline(), node)));
}

void OutlineUndo::TitleAboutToBeDetached(Node* node) {
  FDetachingExpanded.clear();
  if (FViewState.expanded) FDetachingExpanded = FViewState.expanded(node);
}

void OutlineUndo::TitleDetached(Node* node, Node* oldParent, int32_t oldRow) {
  Record(std::make_unique<RemoveStep>(node, Place{oldParent, oldRow}, FViewState,
                                      std::exchange(FDetachingExpanded, {})));
}

}  // namespace veltrane
