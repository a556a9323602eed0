// Title commands: add, edit, delete, move, expand and collapse titles, and the rows of every
// command of the part.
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
#include "app/outline_commands/outline_commands.h"

#include <vector>

#include <QObject>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/command_table.h"
#include "app/message_boxes.h"
#include "dialogs/busy_cursor.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"

namespace veltrane {

namespace {

const char* const kNewTitle = "新建标题";
const char* const kNewChildTitle = "新建子标题";
const char* const kDeleteQuestion = "是否删除该标题下的所有标题？";
const char* const kDeleteCount = "将删除 %1 个标题及其正文";
const char* const kDeleteCaption = "Veltrane";

using Key = QKeySequence;

}  // namespace

OutlineCommands::OutlineCommands(Window window)
    : FWindow(std::move(window)),
      FHistory(std::make_unique<OutlineUndo>(FWindow.model, FWindow.store)) {
  TitleView* view = FWindow.outline;
  // Compaction keeps the texts of deleted titles that an undo can bring back.
  FWindow.store->SetKeptRecords(
      {[this] { return FHistory->KeptRecords(); },
       [this](const std::vector<int32_t>& moved) { FHistory->RecordsMoved(moved); }});
  FHistory->SetViewState({[view](Outline::Node* top) { return view->ExpandedIn(top); },
                          [view](const std::vector<Outline::Node*>& titles) {
                            view->ExpandTitles(titles);
                          }});
  QObject::connect(view, &TitleView::TitleEdited, FHistory.get(),
                   [this](const QModelIndex& index, const QString& text) {
                     TreeViewEdited(index, text);
                   });
  QObject::connect(view, &TitleView::DragEnded, FHistory.get(),
                   [this](bool moved) { TreeViewEndDrag(moved); });
}

OutlineCommands::~OutlineCommands() = default;

void OutlineCommands::AddCommands(CommandTable& table) {
  auto run = [this](void (OutlineCommands::*handler)()) {
    return [this, handler] { (this->*handler)(); };
  };
  auto move = [this](TitleView::Move how) { return [this, how] { MoveCurrentTitle(how); }; };
  TitleView* view = FWindow.outline;
  const char* edit = "menu.edit";
  table.Add({
      // Undo and Redo act on the side that has the focus (UndoActsOnEditor, as of the Edit
      // menu's opening); on the outline they name the step.
      {.id = "edit.undo", .caption = "撤消(&U)", .key = Key(Qt::CTRL | Qt::Key_Z),
       .handler = run(&OutlineCommands::UndoMenuItemClick), .keyScope = edit,
       .enabled = [this] { return UndoEntryEnabled(/*redo=*/false); },
       .label = [this] { return UndoEntryCaption(/*redo=*/false); }},
      {.id = "edit.redo", .caption = "重做(&R)", .key = Key(Qt::CTRL | Qt::Key_Y),
       .otherKey = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
       .handler = run(&OutlineCommands::RedoMenuItemClick), .keyScope = edit,
       .enabled = [this] { return UndoEntryEnabled(/*redo=*/true); },
       .label = [this] { return UndoEntryCaption(/*redo=*/true); }},

      {.id = "title.add", .caption = "新增标题", .key = Key(Qt::Key_F4), .icon = "add_title",
       .hint = "添加标题", .popupCaption = "新增标题",
       .handler = run(&OutlineCommands::AddNodeMenuItemClick), .writes = true},
      {.id = "title.add_child", .caption = "新增子标题", .key = Key(Qt::Key_F5),
       .icon = "add_child_title", .hint = "添加子标题", .popupCaption = "新增子标题",
       .handler = run(&OutlineCommands::AddSubNodeMenuItemClick), .writes = true},
      {.id = "title.edit", .caption = "编辑当前标题", .key = Key(Qt::Key_F6), .icon = "edit_title",
       .hint = "编辑标题", .popupCaption = "编辑标题",
       .handler = run(&OutlineCommands::EditNodeMenuItemClick), .writes = true},
      {.id = "title.delete", .caption = "删除当前标题", .key = Key(Qt::Key_F7), .icon = "delete_title",
       .hint = "删除标题", .popupCaption = "删除标题",
       .handler = run(&OutlineCommands::DelNodeMenuItemClick), .writes = true},
      // The moves' keys belong to the outline: in the editor they move by words and lines.
      {.id = "title.move_up", .caption = "上移标题", .key = Key(Qt::CTRL | Qt::Key_Up),
       .handler = move(TitleView::Move::kUp), .keyWidget = view},
      {.id = "title.move_down", .caption = "下移标题", .key = Key(Qt::CTRL | Qt::Key_Down),
       .handler = move(TitleView::Move::kDown), .keyWidget = view},
      {.id = "title.outdent", .caption = "左移标题", .key = Key(Qt::CTRL | Qt::Key_Left),
       .handler = move(TitleView::Move::kOutdent), .keyWidget = view},
      {.id = "title.indent", .caption = "右移标题", .key = Key(Qt::CTRL | Qt::Key_Right),
       .handler = move(TitleView::Move::kIndent), .keyWidget = view},
      {.id = "title.expand", .caption = "展开当前标题",
       .handler = run(&OutlineCommands::ExtNodeMenuItemClick)},
      {.id = "title.expand_all", .caption = "展开所有标题", .icon = "expand_all", .hint = "全部展开",
       .handler = run(&OutlineCommands::ExtAllNodeMenuItemClick)},
      {.id = "title.collapse", .caption = "合并当前标题",
       .handler = run(&OutlineCommands::CoalitionNodeMenuItemClick)},
      {.id = "title.collapse_all", .caption = "合并所有标题", .icon = "collapse_all",
       .hint = "全部折叠", .handler = run(&OutlineCommands::CoalitionAllNodeMenuItemClick)},
      {.id = "title.chapter_split", .caption = "按章节拆分...",
       .key = Key(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
       .handler = run(&OutlineCommands::ChapterSplitMenuItemClick)},
  });
  // The side Undo acts on is fixed when the Edit menu opens (the menu bar may hold the focus
  // while it is open); the entries start as that rule leaves them.
  table.SetScopeOpening(edit, {}, [this] { FUndoOnEditor = UndoActsOnEditor(); });
  FUndoOnEditor = UndoActsOnEditor();
  table.RefreshCommand("edit.undo");
  table.RefreshCommand("edit.redo");
}

bool OutlineCommands::EditorModified() const { return FWindow.editor->document()->isModified(); }

bool OutlineCommands::EditorHasText() const { return !FWindow.editor->document()->isEmpty(); }

void OutlineCommands::SelectNewTitle(const QModelIndex& title) {
  const QPersistentModelIndex added(title);
  // The title switch: the previous title's pending text is stored, the editor cleared.
  FWindow.outline->SelectTitle(added);
  FWindow.showRecordCount();
  // When the previous title's text could not be stored, the switch goes back to that title:
  // the new title stays (without text) but is not the one to name now.
  if (added.isValid() && FWindow.store->CurrentNode() == FWindow.model->NodeOf(added)) {
    FWindow.outline->EditTitle(added);
  }
}

void OutlineCommands::AddNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  SelectNewTitle(FWindow.model->InsertTitleBefore(FWindow.outline->CurrentTitle(),
                                                  QString::fromUtf8(kNewTitle)));
}

void OutlineCommands::AddSubNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  const QModelIndex parent = FWindow.outline->CurrentTitle();
  const QModelIndex title =
      FWindow.model->AppendChildTitle(parent, QString::fromUtf8(kNewChildTitle));
  FWindow.outline->ExpandTitle(parent);
  SelectNewTitle(title);
}

void OutlineCommands::EditNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  FWindow.outline->EditTitle(FWindow.outline->CurrentTitle());
}

void OutlineCommands::TreeViewEdited(const QModelIndex& index, const QString& text) {
  if (!LibraryOpen() || !index.isValid()) return;
  TitleModel* model = FWindow.model;
  // The editor's present text decides, not the stored record: a title whose text the user has
  // just typed is kept even with an empty label.
  const bool childless = !model->hasChildren(index);
  if (!text.isEmpty() || EditorHasText() || !childless) {
    FWindow.store->MarkOutlineChanged();
    return;
  }
  // The label editor is still open on the title: remove it once the editor has closed.
  const QPersistentModelIndex title(index);
  FWindow.outline->RunAfterEdit([this, model, title] {
    if (!LibraryOpen() || !title.isValid() || model->hasChildren(title)) return;
    model->RemoveTitle(title);
    FWindow.showRecordCount();
  });
}

void OutlineCommands::DelNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  // Save is offered even when nothing gets deleted.
  FWindow.offerSave();
  TitleModel* model = FWindow.model;
  LibraryStore& store = *FWindow.store;
  const QModelIndex title = FWindow.outline->CurrentTitle();
  if (!title.isValid()) return;
  // The question says how much goes: the title with every title below it, and their texts.
  const int32_t deleted = store.GetOutline().SubtreeSize(model->NodeOf(title));
  if (model->hasChildren(title) &&
      FWindow.messages().Question(QString::fromUtf8(kDeleteCaption),
                                  QString::fromUtf8(kDeleteQuestion) + QLatin1Char('\n') +
                                      QString::fromUtf8(kDeleteCount).arg(deleted),
                                  MessageBoxes::Icon::kWarning,
                                  MessageBoxes::Buttons::kOkCancel) != MessageBoxes::Answer::kOk) {
    return;
  }
  // Text typed into a title being deleted is stored first (as a title switch would store it),
  // so that undoing the delete brings back what the user saw, not an older text. A store that
  // fails keeps the title: nothing typed is lost.
  Outline::Node* current = store.CurrentNode();
  if (FWindow.autoSave() && EditorModified() && current != nullptr &&
      store.GetOutline().Contains(model->NodeOf(title), current) && !FWindow.saveEditorText()) {
    return;
  }
  // Removes the subtree and marks the outline changed; the view then selects another title.
  model->RemoveTitle(title);
  FWindow.showRecordCount();
}

void OutlineCommands::ExtNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  FWindow.outline->ExpandTitle(FWindow.outline->CurrentTitle());
}

void OutlineCommands::ExtAllNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  BusyCursor busy;  // every title of a large outline is laid out
  FWindow.outline->ExpandAllTitles();
}

void OutlineCommands::CoalitionNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  FWindow.outline->CollapseTitle(FWindow.outline->CurrentTitle());
}

void OutlineCommands::CoalitionAllNodeMenuItemClick() {
  if (!LibraryOpen()) return;
  BusyCursor busy;
  FWindow.outline->CollapseAllTitles();
}

void OutlineCommands::TreeViewEndDrag(bool /*moved*/) {
  if (!LibraryOpen()) return;
  // Every finished drag counts as a change, also one that moved nothing.
  FWindow.store->MarkOutlineChanged();
}

void OutlineCommands::MoveCurrentTitle(TitleView::Move move) {
  if (!LibraryOpen()) return;
  if (FWindow.outline->MoveCurrentTitle(move)) FWindow.store->MarkOutlineChanged();
}

}  // namespace veltrane
