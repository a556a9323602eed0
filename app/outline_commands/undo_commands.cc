// Undo and redo of the Edit menu.
//
// Undo and Redo act on whichever side has the focus: the editor keeps its own history of typing
// (and of the transforms), the outline has OutlineUndo. They are the first entries of the Edit
// menu; its opening fixes the side and the entries' rules enable them and name the outline step
// they would act on. In the editor and in a label being edited Qt's text widgets take Ctrl+Z
// and Ctrl+Y themselves, elsewhere the keys run the entries.
#include "app/outline_commands/outline_commands.h"

#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/error_display.h"
#include "app/message_boxes.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"

namespace veltrane {

bool OutlineCommands::UndoActsOnEditor() const {
  QWidget* focus = FWindow.frame->focusWidget();
  // A menu opened from the keyboard (Alt+E) gives the menu bar the focus until it closes; the
  // entry then acts on the side that had the focus before, as its caption said.
  if (qobject_cast<QMenuBar*>(focus) != nullptr) return FUndoOnEditor;
  QPlainTextEdit* editor = FWindow.editor;
  return focus != nullptr && (focus == editor || editor->isAncestorOf(focus));
}

bool OutlineCommands::UndoEntryEnabled(bool redo) const {
  if (FUndoOnEditor) {
    const QTextDocument* document = FWindow.editor->document();
    return !FWindow.editor->isReadOnly() &&
           (redo ? document->isRedoAvailable() : document->isUndoAvailable());
  }
  return LibraryOpen() && (redo ? FHistory->CanRedo() : FHistory->CanUndo());
}

QString OutlineCommands::UndoEntryCaption(bool redo) const {
  const QString step = FUndoOnEditor || !LibraryOpen()
                           ? QString()
                           : (redo ? FHistory->RedoName() : FHistory->UndoName());
  return QString::fromUtf8(redo ? "重做" : "撤消") + step + QString::fromUtf8(redo ? "(&R)" : "(&U)");
}

void OutlineCommands::UndoMenuItemClick() {
  if (UndoActsOnEditor()) {
    if (!FWindow.editor->isReadOnly()) FWindow.editor->undo();
    return;
  }
  RunOutlineUndo(/*redo=*/false);
}

void OutlineCommands::RedoMenuItemClick() {
  if (UndoActsOnEditor()) {
    if (!FWindow.editor->isReadOnly()) FWindow.editor->redo();
    return;
  }
  RunOutlineUndo(/*redo=*/true);
}

void OutlineCommands::RunOutlineUndo(bool redo) {
  OutlineUndo& history = *FHistory;
  if (!LibraryOpen() || !(redo ? history.CanRedo() : history.CanUndo())) return;
  TitleView* view = FWindow.outline;
  LibraryStore& store = *FWindow.store;
  // A drag in progress moves the selected title when it ends: nothing may change under it.
  if (view->IsDragging()) return;
  // A name being typed is confirmed first: it is the latest change.
  view->FinishEdit();
  // The step may take the current title out: its pending text is stored first, as a title
  // switch would store it, so that undoing the undo brings the text back too. A step that
  // gives titles other texts would replace it in the editor: with auto-save off the user is
  // asked first.
  const bool changesTexts = redo ? history.RedoChangesTexts() : history.UndoChangesTexts();
  if ((FWindow.autoSave() || changesTexts) && !FWindow.settlePendingText()) return;
  // A text stored into a title since the step would be dropped by it: the step is refused.
  if (Outline::Node* kept = redo ? history.RedoBlockedBy() : history.UndoBlockedBy()) {
    const QString step = redo ? history.RedoName() : history.UndoName();
    FWindow.messages().Information(
        ApplicationTitle(),
        QString::fromUtf8("不能%1“%2”：“%3”的正文在这一步之后修改并保存过，%1会丢掉那些文字。")
            .arg(QString::fromUtf8(redo ? "重做" : "撤消"), step,
                 FWindow.model->data(FWindow.model->IndexOf(kept)).toString()),
        MessageBoxes::Icon::kWarning);
    return;
  }
  Outline::Node* const current = store.CurrentNode();
  Outline::Node* focus = nullptr;
  view->KeepSelectionWhile([&] { focus = redo ? history.Redo() : history.Undo(); });
  // A change that was stored at once when it was made (a split) is stored at once when it is
  // taken back or done again: a crash must not bring back what the user undid. Not stored, it
  // is reversed again, as the split itself is.
  if (history.LastStoredAtOnce()) {
    const Status stored = store.SaveOutline();
    if (!stored.IsOk() && store.IsOpen()) {
      view->KeepSelectionWhile([&] { redo ? history.Undo() : history.Redo(); });
      focus = nullptr;
    }
    if (!FWindow.storeOk(stored)) {
      FWindow.showRecordCount();
      return;
    }
  }
  FWindow.offerSave();
  if (focus != nullptr) view->SelectTitle(FWindow.model->IndexOf(focus));
  // Still on the same title, whose text record the step may have replaced. (The title bar,
  // as after a rename, keeps the name the title had when it was selected.)
  if (current != nullptr && store.CurrentNode() == current && history.LastChangedTexts()) {
    FWindow.loadTitleText();
  }
  FWindow.showRecordCount();
}

}  // namespace veltrane
