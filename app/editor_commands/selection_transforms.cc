// Selection transforms: compress spaces, merge into a paragraph, split into lines.
//
// The transforms work on the stored bytes (text/transforms.h), so each one encodes the
// selection, transforms it and decodes the result before it replaces the selection. The
// replacement is one step of the editor's undo: a transform applied to the wrong selection (a
// Merge over a whole chapter) is taken back with Ctrl+Z instead of being stored for good.
#include "app/editor_commands/editor_commands.h"

#include <string>
#include <string_view>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "app/stored_length_counter.h"
#include "dialogs/busy_cursor.h"
#include "text/codepage.h"
#include "text/transforms.h"

namespace veltrane {

namespace {

// Replaces the editor's selection with transform(selection) as one undoable edit, and leaves
// the caret after the inserted text with nothing selected. The editor records it as the user's
// edit: it becomes modified and its change signal runs the change handler. An empty selection
// gives an empty result, so nothing changes.
template <typename Transform>
void TransformSelection(QPlainTextEdit* edit, Transform transform) {
  if (edit->isReadOnly()) return;  // no title is current, or the library is closed
  QTextCursor cursor = edit->textCursor();
  if (!cursor.hasSelection()) return;
  // A chapter-sized selection takes a moment to encode, transform and lay out again.
  BusyCursor busy;
  // selectedText() separates lines with U+2029, which EditorToStored writes as CR LF.
  const std::string stored = text::EditorToStored(cursor.selectedText());
  std::string result;
  transform(std::string_view(stored), result);
  // New lines end in CR LF, as lines the user breaks do (a plain insertText would give them
  // the end of the line above the selection).
  InsertEditorText(&cursor, text::StoredToEditor(result));
  edit->setTextCursor(cursor);
}

}  // namespace

void EditorCommands::DelSpaceMenuItemClick() {
  TransformSelection(FWindow.editor, [](std::string_view in, std::string& out) {
    text::CompressSpaces(in, out);
  });
}

void EditorCommands::CoalitionMenuItemClick() {
  TransformSelection(FWindow.editor, [](std::string_view in, std::string& out) {
    text::MergeLines(in, out);
  });
}

void EditorCommands::SplitMenuItemClick() {
  const int width = FWindow.lineCount();
  TransformSelection(FWindow.editor, [width](std::string_view in, std::string& out) {
    text::SplitLines(in, width, out);
  });
}

}  // namespace veltrane
