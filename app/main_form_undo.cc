// Undo and redo of the Edit menu, and the keyboard moves of the selected title.
//
// Undo and Redo act on whichever side has the focus: the editor keeps its own history of typing
// (and of the transforms), the outline has OutlineUndo. They are the first entries of the Edit
// menu; its opening enables them and names the outline step they would act on (their rules are
// in main_form_menus.cc). In the editor and in a label being edited Qt's text widgets take
// Ctrl+Z and Ctrl+Y themselves, elsewhere the keys run the entries.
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

#include "app/error_display.h"
#include "app/message_boxes.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

// Moves the selected title; a move marks the outline changed as a drag does.
void TMainForm::MoveCurrentTitle(TitleView::Move move) {
  if (!LibraryOpen()) return;
  if (TreeView->MoveCurrentTitle(move)) Store().MarkOutlineChanged();
}

void TMainForm::CreateUndo() {
  FOutlineUndo = std::make_unique<OutlineUndo>(FModel, FStore);
  // Compaction keeps the texts of deleted titles that an undo can bring back.
  FStore->SetKeptRecords({[this] { return FOutlineUndo->KeptRecords(); },
                          [this](const std::vector<int32_t>& moved) {
                            FOutlineUndo->RecordsMoved(moved);
                          }});

  FOutlineUndo->SetViewState({[this](Outline::Node* top) { return TreeView->ExpandedIn(top); },
                              [this](const std::vector<Outline::Node*>& titles) {
                                TreeView->ExpandTitles(titles);
                              }});

  EnableUndoEntries();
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
  // switch would store it, so that undoing the undo brings the text back too. A step that
  // gives titles other texts would replace it in the editor: with auto-save off the user is
  // asked first.
  const bool changesTexts = redo ? FOutlineUndo->RedoChangesTexts() : FOutlineUndo->UndoChangesTexts();
  if ((AutoSave() || changesTexts) && !SettlePendingText()) return;
  // A text stored into a title since the step would be dropped by it: the step is refused.
  if (Outline::Node* kept = redo ? FOutlineUndo->RedoBlockedBy() : FOutlineUndo->UndoBlockedBy()) {
    const QString step = redo ? FOutlineUndo->RedoName() : FOutlineUndo->UndoName();
    FMessages->Information(
        ApplicationTitle(),
        QString::fromUtf8("不能%1“%2”：“%3”的正文在这一步之后修改并保存过，%1会丢掉那些文字。")
            .arg(QString::fromUtf8(redo ? "重做" : "撤消"), step,
                 FModel->data(FModel->IndexOf(kept)).toString()),
        MessageBoxes::Icon::kWarning);
    return;
  }
  Outline::Node* const current = Store().CurrentNode();
  Outline::Node* focus = nullptr;
  TreeView->KeepSelectionWhile([&] { focus = redo ? FOutlineUndo->Redo() : FOutlineUndo->Undo(); });
  // A change that was stored at once when it was made (a split) is stored at once when it is
  // taken back or done again: a crash must not bring back what the user undid. Not stored, it
  // is reversed again, as the split itself is.
  if (FOutlineUndo->LastStoredAtOnce()) {
    const Status stored = FStore->SaveOutline();
    if (!stored.IsOk() && FStore->IsOpen()) {
      TreeView->KeepSelectionWhile([&] { redo ? FOutlineUndo->Undo() : FOutlineUndo->Redo(); });
      focus = nullptr;
    }
    if (!StoreOk(stored)) {
      ShowRecordCount();
      return;
    }
  }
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
