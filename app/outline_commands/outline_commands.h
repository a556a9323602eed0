// The outline's commands: add, edit, delete, move, expand and collapse titles (the 操作 menu,
// the outline's popup and their toolbar buttons), Undo and Redo of the Edit menu, the keyboard
// moves of the selected title, and the split of a title's text into chapters.
//
// Owns: the outline's undo history (OutlineUndo), the side Undo and Redo act on as of the Edit
// menu's opening, the chapter split's heading pattern and its test hook. Touches: the outline
// view (selects, names, moves, expands titles), the editor (whether it has the focus, text or a
// change; its own undo), the store and the model (through the model for every change of the
// outline, so the views and the history hear of it), the message boxes, and the window through
// Window for what belongs to others (the title switch's storing, the record count, Save).
// Never the form.
//
// Undo acts on the side that has the focus: the editor's history while the editor (or a child
// of it) has it, the outline's otherwise. That side is fixed when the Edit menu opens (a menu
// opened from the keyboard holds the focus in the menu bar), and the entries' rules and
// captions read it there: on the outline they name the step.
//
// Lifetime: must go before the store and the model (the history holds titles of the store's
// outline and listens to the model). GUI thread only.
#ifndef VELTRANE_APP_OUTLINE_COMMANDS_OUTLINE_COMMANDS_H_
#define VELTRANE_APP_OUTLINE_COMMANDS_OUTLINE_COMMANDS_H_

#include <functional>
#include <memory>

#include <QModelIndex>
#include <QString>

#include "library/status.h"
#include "outline/title_view.h"

class QPlainTextEdit;
class QWidget;

namespace veltrane {

class CommandTable;
class LibraryStore;
class MessageBoxes;
class OutlineUndo;
class TChapterSplitDialog;
class TitleModel;

class OutlineCommands {
 public:
  // What the commands need of the window.
  struct Window {
    QWidget* frame = nullptr;  // the split's dialog parent; its focus decides Undo's side
    TitleView* outline = nullptr;
    QPlainTextEdit* editor = nullptr;
    LibraryStore* store = nullptr;
    TitleModel* model = nullptr;
    std::function<MessageBoxes&()> messages;
    // True while a library is open for writing or reading; the commands do nothing otherwise.
    std::function<bool()> libraryOpen;
    std::function<bool()> autoSave;
    // Shows a failed store operation; false when it failed (the store's window side).
    std::function<bool(const Status&)> storeOk;
    // Stores the editor's text into the current title; false when that failed.
    std::function<bool()> saveEditorText;
    // Settles the editor's unsaved text before it would be replaced; false: stay.
    std::function<bool()> settlePendingText;
    // Puts the current title's stored text into the editor again.
    std::function<void()> loadTitleText;
    std::function<void()> showRecordCount;
    // The outline changed: Save is offered.
    std::function<void()> offerSave;
  };

  explicit OutlineCommands(Window window);
  ~OutlineCommands();
  OutlineCommands(const OutlineCommands&) = delete;
  OutlineCommands& operator=(const OutlineCommands&) = delete;

  // The rows "title.*" and "edit.undo" / "edit.redo", and the Edit menu's opening that fixes
  // the side Undo acts on.
  void AddCommands(CommandTable& table);

  OutlineUndo& History() const { return *FHistory; }

  // --- Title commands (outline_commands.cc) ---------------------------------------------------
  void AddNodeMenuItemClick();
  void AddSubNodeMenuItemClick();
  void EditNodeMenuItemClick();
  void TreeViewEdited(const QModelIndex& index, const QString& text);
  void DelNodeMenuItemClick();
  void ExtNodeMenuItemClick();
  void ExtAllNodeMenuItemClick();
  void CoalitionNodeMenuItemClick();
  void CoalitionAllNodeMenuItemClick();
  void TreeViewEndDrag(bool moved);
  // Moves the selected title; a move marks the outline changed as a drag does.
  void MoveCurrentTitle(TitleView::Move move);

  // --- Undo and redo (undo_commands.cc) -------------------------------------------------------
  void UndoMenuItemClick();
  void RedoMenuItemClick();
  // True when Undo and Redo act on the editor's typing (the editor has the focus); otherwise
  // they act on the outline.
  bool UndoActsOnEditor() const;

  // --- Splitting a title into chapters (chapter_split.cc) -------------------------------------
  void ChapterSplitMenuItemClick();
  // Runs on the split's preview dialog just before it is shown modally (tests answer it there).
  void SetChapterSplitHook(std::function<void(TChapterSplitDialog&)> hook) {
    FChapterSplitHook = std::move(hook);
  }

 private:
  bool LibraryOpen() const { return FWindow.libraryOpen(); }
  bool EditorModified() const;
  bool EditorHasText() const;
  // Selects a title just added, shows the new count and starts naming it.
  void SelectNewTitle(const QModelIndex& title);
  void RunOutlineUndo(bool redo);
  // The rule and the caption of Undo (redo false) and Redo.
  bool UndoEntryEnabled(bool redo) const;
  QString UndoEntryCaption(bool redo) const;

  Window FWindow;
  std::unique_ptr<OutlineUndo> FHistory;
  bool FUndoOnEditor = false;
  std::function<void(TChapterSplitDialog&)> FChapterSplitHook;
  QString FChapterPattern;  // the user's heading pattern, kept for the run
};

}  // namespace veltrane

#endif  // VELTRANE_APP_OUTLINE_COMMANDS_OUTLINE_COMMANDS_H_
