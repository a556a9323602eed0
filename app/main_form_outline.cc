// Title commands: add, edit, delete, move, expand and collapse titles.
//
// Every command works on the selected title, which is also the store's current title (every
// selection change runs the title switch). The commands change the outline only through the
// model, so the view hears of every change, and leave the "outline changed" flag to the store:
// adding a title alone does not set it (the first confirmed label edit does), removing one does.
//
// Choices where the commands could go either way:
// - Add title with no title selected puts the new title first at the top level, where the user
//   looks first (the model's rule for "before nothing").
// - Collapsing a title that holds the selection: the view selects the collapsed title so that
//   the selection stays in sight, and that is an ordinary title switch (pending text is stored
//   when auto-save is on).
// - Deleting the current title while its text is modified: the store forgets the current title
//   as it removes it, and the view reports the title selected in its place only afterwards, so
//   the title switch finds no current title to store into. The pending text goes with its title;
//   nothing is written for a title that is gone.
#include "app/main_form.h"

#include <QAction>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>

#include "app/message_boxes.h"
#include "dialogs/busy_cursor.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

const char* const kNewTitle = "新建标题";
const char* const kNewChildTitle = "新建子标题";
const char* const kDeleteQuestion = "是否删除该标题下的所有标题？";
const char* const kDeleteCount = "将删除 %1 个标题及其正文";
const char* const kDeleteCaption = "Veltrane";

// Selects a title just added, shows the new count and starts naming it.
void SelectNewTitle(TMainForm& form, const QModelIndex& title) {
  const QPersistentModelIndex added(title);
  // The title switch: the previous title's pending text is stored, the editor cleared.
  form.TreeView->SelectTitle(added);
  form.ShowRecordCount();
  // When the previous title's text could not be stored, the switch goes back to that title:
  // the new title stays (without text) but is not the one to name now.
  if (added.isValid() && form.Store().CurrentNode() == form.Model()->NodeOf(added)) {
    form.TreeView->EditTitle(added);
  }
}

}  // namespace

void TMainForm::AddNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  const QModelIndex title =
      FModel->InsertTitleBefore(TreeView->CurrentTitle(), QString::fromUtf8(kNewTitle));
  SelectNewTitle(*this, title);
}

void TMainForm::AddSubNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  const QModelIndex parent = TreeView->CurrentTitle();
  const QModelIndex title = FModel->AppendChildTitle(parent, QString::fromUtf8(kNewChildTitle));
  TreeView->ExpandTitle(parent);
  SelectNewTitle(*this, title);
}

void TMainForm::EditNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  TreeView->EditTitle(TreeView->CurrentTitle());
}

void TMainForm::TreeViewEdited(const QModelIndex& index, const QString& text) {
  if (!LibraryOpen() || !index.isValid()) return;
  // The editor's present text decides, not the stored record: a title whose text the user has
  // just typed is kept even with an empty label.
  const bool childless = !FModel->hasChildren(index);
  if (!text.isEmpty() || EditorHasText() || !childless) {
    FStore->MarkOutlineChanged();
    return;
  }
  // The label editor is still open on the title: remove it once the editor has closed.
  const QPersistentModelIndex title(index);
  TreeView->RunAfterEdit([this, title] {
    if (!LibraryOpen() || !title.isValid() || FModel->hasChildren(title)) return;
    FModel->RemoveTitle(title);
    ShowRecordCount();
  });
}

void TMainForm::DelNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  // Save is offered even when nothing gets deleted.
  SaveToolButton->setEnabled(true);
  const QModelIndex title = TreeView->CurrentTitle();
  if (!title.isValid()) return;
  // The question says how much goes: the title with every title below it, and their texts.
  const int32_t deleted = FStore->GetOutline().SubtreeSize(FModel->NodeOf(title));
  if (FModel->hasChildren(title) &&
      FMessages->Question(QString::fromUtf8(kDeleteCaption),
                          QString::fromUtf8(kDeleteQuestion) + QLatin1Char('\n') +
                              QString::fromUtf8(kDeleteCount).arg(deleted),
                          MessageBoxes::Icon::kWarning,
                          MessageBoxes::Buttons::kOkCancel) != MessageBoxes::Answer::kOk) {
    return;
  }
  // Text typed into a title being deleted is stored first (as a title switch would store it),
  // so that undoing the delete brings back what the user saw, not an older text. A store that
  // fails keeps the title: nothing typed is lost.
  Outline::Node* current = FStore->CurrentNode();
  if (AutoSave() && EditorModified() && current != nullptr &&
      FStore->GetOutline().Contains(FModel->NodeOf(title), current) && !SaveEditorText()) {
    return;
  }
  // Removes the subtree and marks the outline changed; the view then selects another title.
  FModel->RemoveTitle(title);
  ShowRecordCount();
}

void TMainForm::ExtNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  TreeView->ExpandTitle(TreeView->CurrentTitle());
}

void TMainForm::ExtAllNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  BusyCursor busy;  // every title of a large outline is laid out
  TreeView->ExpandAllTitles();
}

void TMainForm::CoalitionNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  TreeView->CollapseTitle(TreeView->CurrentTitle());
}

void TMainForm::CoalitionAllNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  BusyCursor busy;
  TreeView->CollapseAllTitles();
}

void TMainForm::TreeViewEndDrag(bool /*moved*/) {
  if (!LibraryOpen()) return;
  // Every finished drag counts as a change, also one that moved nothing.
  FStore->MarkOutlineChanged();
}

}  // namespace veltrane
