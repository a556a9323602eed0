// Undo and redo of the Edit menu, and the keyboard moves of the selected title.
//
// Undo and Redo act on whichever side has the focus: the editor keeps its own history of typing
// (and of the transforms), the outline has OutlineUndo. They are the first entries of the Edit
// menu; its opening handler enables them and names the outline step they would act on. The
// keys follow the shortcut rule (main_form_menus.cc): in the editor and in a label being edited
// Qt's text widgets take Ctrl+Z and Ctrl+Y themselves, elsewhere the keys run the entries.
//
// The moves' keys (Ctrl+arrows) belong to the outline only: in the editor the same keys move
// by words and paragraphs.
#include "app/main_form.h"

#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextDocument>

#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence kRedoKey(Qt::CTRL | Qt::Key_Y);
const QKeySequence kRedoKeyAlso(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);

QString EntryText(const char* verb, const QString& step, const char* accelerator,
                  const QKeySequence& key) {
  return QString::fromUtf8(verb) + step + QString::fromUtf8(accelerator) + QLatin1Char('\t') +
         key.toString(QKeySequence::NativeText);
}

// Moves the selected title; a move marks the outline changed as a drag does.
void MoveTitle(TMainForm& form, TitleView::Move move) {
  if (!form.LibraryOpen()) return;
  if (form.TreeView->MoveCurrentTitle(move)) form.Store().MarkOutlineChanged();
}

}  // namespace

void TMainForm::CreateUndo() {
  FOutlineUndo = std::make_unique<OutlineUndo>(FModel, FStore.get());
  // Compaction keeps the texts of deleted titles that an undo can bring back.
  FStore->SetKeptRecords({[this] { return FOutlineUndo->KeptRecords(); },
                          [this](const std::vector<int32_t>& moved) {
                            FOutlineUndo->RecordsMoved(moved);
                          }});

  FOutlineUndo->SetViewState({[this](Outline::Node* top) { return TreeView->ExpandedIn(top); },
                              [this](const std::vector<Outline::Node*>& titles) {
                                TreeView->ExpandTitles(titles);
                              }});

  auto entry = [this](const char* caption, void (TMainForm::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  UndoMenuItem = entry("撤消(&U)", &TMainForm::UndoMenuItemClick);
  RedoMenuItem = entry("重做(&R)", &TMainForm::RedoMenuItemClick);
  QAction* first = EditMenu->actions().value(0);
  EditMenu->insertActions(first, {UndoMenuItem, RedoMenuItem});
  EditMenu->insertSeparator(first);
  BindShortcut(UndoMenuItem, kUndoKey, &TMainForm::EditMenuItemClick);
  BindShortcut(RedoMenuItem, kRedoKey, &TMainForm::EditMenuItemClick);
  auto* redoAlso = new QShortcut(kRedoKeyAlso, this);
  redoAlso->setContext(Qt::WindowShortcut);
  connect(redoAlso, &QShortcut::activated, this,
          [this] { RunShortcut(RedoMenuItem, &TMainForm::EditMenuItemClick); });
  EnableUndoEntries();

  struct MoveEntry {
    const char* caption;
    TitleView::Move move;
    Qt::Key key;
    QAction** menuItem;
    QAction** popupItem;
  };
  const MoveEntry moves[] = {
      {"上移标题", TitleView::Move::kUp, Qt::Key_Up, &MoveUpMenuItem, &MoveUpPopupItem},
      {"下移标题", TitleView::Move::kDown, Qt::Key_Down, &MoveDownMenuItem, &MoveDownPopupItem},
      {"左移标题", TitleView::Move::kOutdent, Qt::Key_Left, &OutdentMenuItem, &OutdentPopupItem},
      {"右移标题", TitleView::Move::kIndent, Qt::Key_Right, &IndentMenuItem, &IndentPopupItem},
  };
  QAction* menuGap = OperateMenu->insertSeparator(ExtNodeMenuItem);
  TreeViewPopupMenu->addSeparator();
  for (const MoveEntry& m : moves) {
    const QKeySequence key(Qt::CTRL | m.key);
    const QString text = QString::fromUtf8(m.caption) + QLatin1Char('\t') +
                         key.toString(QKeySequence::NativeText);
    const TitleView::Move move = m.move;
    for (QAction** item : {m.menuItem, m.popupItem}) {
      *item = new QAction(text, this);
      connect(*item, &QAction::triggered, this, [this, move] { MoveTitle(*this, move); });
    }
    OperateMenu->insertAction(menuGap, *m.menuItem);
    TreeViewPopupMenu->addAction(*m.popupItem);
    auto* shortcut = new QShortcut(key, TreeView);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, move] { MoveTitle(*this, move); });
  }
}

bool TMainForm::UndoActsOnEditor() const {
  QWidget* focus = focusWidget();
  // A menu opened from the keyboard (Alt+E) gives the menu bar the focus until it closes; the
  // entry then acts on the side that had the focus before, as its caption said.
  if (qobject_cast<QMenuBar*>(focus) != nullptr) return FUndoOnEditor;
  return focus != nullptr && (focus == RichEdit || RichEdit->isAncestorOf(focus));
}

void TMainForm::EnableUndoEntries() {
  if (UndoMenuItem == nullptr) return;
  FUndoOnEditor = UndoActsOnEditor();
  if (FUndoOnEditor) {
    const bool editable = !RichEdit->isReadOnly();
    UndoMenuItem->setEnabled(editable && RichEdit->document()->isUndoAvailable());
    RedoMenuItem->setEnabled(editable && RichEdit->document()->isRedoAvailable());
    UndoMenuItem->setText(EntryText("撤消", {}, "(&U)", kUndoKey));
    RedoMenuItem->setText(EntryText("重做", {}, "(&R)", kRedoKey));
    return;
  }
  const bool open = LibraryOpen();
  UndoMenuItem->setEnabled(open && FOutlineUndo->CanUndo());
  RedoMenuItem->setEnabled(open && FOutlineUndo->CanRedo());
  UndoMenuItem->setText(EntryText("撤消", open ? FOutlineUndo->UndoName() : QString(), "(&U)", kUndoKey));
  RedoMenuItem->setText(EntryText("重做", open ? FOutlineUndo->RedoName() : QString(), "(&R)", kRedoKey));
}

void TMainForm::UndoMenuItemClick() {
  if (UndoActsOnEditor()) {
    if (!RichEdit->isReadOnly()) RichEdit->undo();
    return;
  }
  RunOutlineUndo(/*redo=*/false);
}

void TMainForm::RedoMenuItemClick() {
  if (UndoActsOnEditor()) {
    if (!RichEdit->isReadOnly()) RichEdit->redo();
    return;
  }
  RunOutlineUndo(/*redo=*/true);
}

void TMainForm::RunOutlineUndo(bool redo) {
  if (!LibraryOpen() || !(redo ? FOutlineUndo->CanRedo() : FOutlineUndo->CanUndo())) return;
  // A drag in progress moves the selected title when it ends: nothing may change under it.
  if (TreeView->IsDragging()) return;
  // A name being typed is confirmed first: it is the latest change.
  TreeView->FinishEdit();
  // The step may take the current title out: its pending text is stored first, as a title
  // switch would store it, so that undoing the undo brings the text back too.
  if (AutoSave() && EditorModified() && Store().CurrentNode() != nullptr && !SaveEditorText()) {
    return;
  }
  Outline::Node* const current = Store().CurrentNode();
  Outline::Node* focus = nullptr;
  TreeView->KeepSelectionWhile([&] { focus = redo ? FOutlineUndo->Redo() : FOutlineUndo->Undo(); });
  SaveToolButton->setEnabled(true);
  if (focus != nullptr) TreeView->SelectTitle(FModel->IndexOf(focus));
  // Still on the same title, whose text record the step may have replaced. (The title bar,
  // as after a rename, keeps the name the title had when it was selected.)
  if (current != nullptr && Store().CurrentNode() == current && FOutlineUndo->LastChangedTexts()) {
    LoadTitleText();
  }
  ShowRecordCount();
}

}  // namespace veltrane
