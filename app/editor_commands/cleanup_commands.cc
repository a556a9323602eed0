// The clean-up transforms of the "文本整理" submenu (Edit menu and the editor's popup): simplified
// and traditional Chinese, full-width and half-width forms, blank lines, re-flow and indentation.
//
// They share the frame of the selection transforms (selection_transforms.cc) with one
// difference: with nothing selected they work on the whole text, since cleaning up a downloaded
// book is done on all of it. The stored bytes are transformed (text/cleanup_transforms.h,
// text/chinese_convert.h) and the result replaces the text as one undo step; a transform that
// changes nothing leaves the editor unmodified.
#include "app/editor_commands/editor_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>

#include "app/message_boxes.h"
#include "app/stored_length_counter.h"
#include "dialogs/busy_cursor.h"
#include "text/chinese_convert.h"
#include "text/cleanup_transforms.h"
#include "text/codepage.h"

namespace veltrane {

namespace {

// transform(in, out, error) returns false with *error when it cannot run, with *error empty
// when the user stopped it; the text is then left as it was.
template <typename Transform>
bool TransformSelectionOrAll(QPlainTextEdit* edit, Transform transform, std::string* error) {
  if (edit->isReadOnly()) return true;  // no title is current, or the library is closed
  QTextCursor cursor = edit->textCursor();
  const bool whole = !cursor.hasSelection();
  const int caret = cursor.position();
  if (whole) cursor.select(QTextCursor::Document);
  // selectedText() separates lines with U+2029, which EditorToStored writes as CR LF.
  const std::string stored = text::EditorToStored(cursor.selectedText());
  if (stored.empty()) return true;
  BusyCursor busy;
  std::string result;
  if (!transform(std::string_view(stored), result, error)) return false;
  if (result == stored) return true;
  // New lines end in CR LF, as lines the user breaks do (a plain insertText would give them
  // the end of the line above the selection).
  InsertEditorText(&cursor, text::StoredToEditor(result));
  if (whole) {
    // The caret stays about where it was rather than jumping to the end of the book.
    cursor.setPosition(std::min(caret, edit->document()->characterCount() - 1));
  }
  edit->setTextCursor(cursor);
  return true;
}

template <void (*Transform)(std::string_view, std::string&)>
bool Plain(std::string_view in, std::string& out, std::string*) {
  Transform(in, out);
  return true;
}

}  // namespace

namespace {

// OpenCC takes seconds for a whole book: progress is shown, and the conversion can be stopped.
constexpr size_t kConvertProgressBytes = 256 * 1024;

template <text::ChineseConversion Conversion>
bool Convert(std::string_view in, std::string& out, std::string* error) {
  std::unique_ptr<QProgressDialog> dialog;
  std::unique_ptr<NormalCursorWhileAsking> normal;  // the dialog's Cancel button wants a pointer
  if (in.size() > kConvertProgressBytes) {
    normal = std::make_unique<NormalCursorWhileAsking>();
    dialog = std::make_unique<QProgressDialog>(QString::fromUtf8("正在转换……"),
                                               QString::fromUtf8("取消"), 0, 1000,
                                               QApplication::activeWindow());
    dialog->setWindowTitle(QString::fromUtf8("文本整理"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(300);
  }
  return text::ConvertChinese(Conversion, in, out, error, [&](int64_t done, int64_t total) {
    if (dialog == nullptr) return true;
    dialog->setValue(int(done * 1000 / std::max<int64_t>(total, 1)));
    QCoreApplication::processEvents();
    return !dialog->wasCanceled();
  });
}

}  // namespace

template <typename Transform>
void EditorCommands::RunTidy(Transform transform) {
  std::string error;
  if (!TransformSelectionOrAll(FWindow.editor, transform, &error) && !error.empty()) {
    FWindow.messages->ShowError(QString::fromStdString(error));
  }
}

void EditorCommands::S2TMenuItemClick() {
  RunTidy(Convert<text::ChineseConversion::kSimplifiedToTraditional>);
}
void EditorCommands::T2SMenuItemClick() {
  RunTidy(Convert<text::ChineseConversion::kTraditionalToSimplified>);
}
void EditorCommands::S2TWMenuItemClick() {
  RunTidy(Convert<text::ChineseConversion::kSimplifiedToTaiwan>);
}
void EditorCommands::TW2SMenuItemClick() {
  RunTidy(Convert<text::ChineseConversion::kTaiwanToSimplified>);
}
void EditorCommands::HalfWidthMenuItemClick() { RunTidy(Plain<text::ToHalfWidth>); }
void EditorCommands::FullWidthMenuItemClick() { RunTidy(Plain<text::ToFullWidth>); }
void EditorCommands::DelBlankLinesMenuItemClick() { RunTidy(Plain<text::RemoveBlankLines>); }
void EditorCommands::CollapseBlankLinesMenuItemClick() {
  RunTidy(Plain<text::CollapseBlankLines>);
}
void EditorCommands::ReflowMenuItemClick() { RunTidy(Plain<text::ReflowParagraphs>); }
void EditorCommands::IndentParagraphsMenuItemClick() { RunTidy(Plain<text::IndentParagraphs>); }
void EditorCommands::UnindentParagraphsMenuItemClick() { RunTidy(Plain<text::RemoveIndentation>); }

}  // namespace veltrane
