// The openings of the menus and the rules of their entries (the rows of main_form_actions.cc
// name them). A menu's opening and a key's are the same: the command table evaluates the rules
// of the entries the menu holds, then turns off what would write to a read-only library.
#include "app/main_form.h"

#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/command_table.h"
#include "outline/outline_undo.h"

namespace veltrane {

void TMainForm::FileMenuItemClick() { FCommands->Refresh("menu.file"); }

void TMainForm::EditMenuItemClick() { FCommands->Refresh("menu.edit"); }

void TMainForm::ViewMenuItemClick() { FCommands->Refresh("menu.view"); }

void TMainForm::DisableEditingEntries() { FCommands->ApplyWritable(); }

bool TMainForm::UndoActsOnEditor() const {
  QWidget* focus = focusWidget();
  // A menu opened from the keyboard (Alt+E) gives the menu bar the focus until it closes; the
  // entry then acts on the side that had the focus before, as its caption said.
  if (qobject_cast<QMenuBar*>(focus) != nullptr) return FUndoOnEditor;
  return focus != nullptr && (focus == RichEdit || RichEdit->isAncestorOf(focus));
}

void TMainForm::EnableUndoEntries() {
  FUndoOnEditor = UndoActsOnEditor();
  FCommands->RefreshCommand("edit.undo");
  FCommands->RefreshCommand("edit.redo");
}

bool TMainForm::UndoEntryEnabled(bool redo) const {
  if (FUndoOnEditor) {
    const QTextDocument* document = RichEdit->document();
    return !RichEdit->isReadOnly() &&
           (redo ? document->isRedoAvailable() : document->isUndoAvailable());
  }
  return LibraryOpen() && (redo ? FOutlineUndo->CanRedo() : FOutlineUndo->CanUndo());
}

QString TMainForm::UndoEntryCaption(bool redo) const {
  const QString step = FUndoOnEditor || !LibraryOpen()
                           ? QString()
                           : (redo ? FOutlineUndo->RedoName() : FOutlineUndo->UndoName());
  return QString::fromUtf8(redo ? "重做" : "撤消") + step + QString::fromUtf8(redo ? "(&R)" : "(&U)");
}

}  // namespace veltrane
