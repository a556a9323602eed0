// The rows of the editor's commands, the clipboard, Find, the font size and the drag scrolling.
#include "app/editor_commands/editor_commands.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "app/command_table.h"
#include "app/editor_commands/editor_search.h"
#include "app/font_points.h"
#include "app/message_boxes.h"
#include "dialogs/find_dialog.h"

namespace veltrane {

namespace {

constexpr const char* kEditMenu = "menu.edit";
constexpr const char* kTidyMenu = "menu.tidy";
constexpr const char* kEditorPopup = "popup.editor";
// Refreshed on every change of the selection: the toolbar's Cut and Copy buttons.
constexpr const char* kSelectionScope = "editor.selection";

}  // namespace

EditorCommands::EditorCommands(Window window, QObject* parent)
    : QObject(parent), FWindow(std::move(window)) {
  QPlainTextEdit* editor = FWindow.editor;
  editor->installEventFilter(this);
  editor->viewport()->installEventFilter(this);
  // The menu key (or Shift+F10) asks for the popup; a mouse's request is held back (eventFilter).
  connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& pos) {
    FTable->Menu(kEditorPopup)->popup(editor->viewport()->mapToGlobal(pos));
  });
  connect(editor, &QPlainTextEdit::selectionChanged, this,
          [this] { FTable->Refresh(kSelectionScope); });
}

void EditorCommands::AddCommands(CommandTable& table) {
  FTable = &table;
  auto run = [this](void (EditorCommands::*handler)()) {
    return [this, handler] { (this->*handler)(); };
  };
  const auto selected = [this] { return HasSelection(); };
  const auto tidy = [this] { return !FWindow.editor->isReadOnly() && EditorHasText(); };
  const char* edit = kEditMenu;
  const char* cleanup = kTidyMenu;
  const char* selection = kSelectionScope;
  table.Add({
      {.id = "edit.cut", .caption = "剪切(&X)", .icon = "cut", .hint = "剪切", .popupCaption = "剪切",
       .handler = run(&EditorCommands::CutMenuItemClick), .enabled = selected,
       .toolBarScope = selection, .writes = true},
      {.id = "edit.copy", .caption = "拷贝(&C)", .icon = "copy", .hint = "复制", .popupCaption = "复制",
       .handler = run(&EditorCommands::CopyMenuItemClick), .enabled = selected,
       .toolBarScope = selection},
      {.id = "edit.paste", .caption = "粘贴(&V)", .icon = "paste", .hint = "粘贴",
       .popupCaption = "粘贴", .handler = run(&EditorCommands::PasteMenuItemClick), .writes = true},
      {.id = "edit.delete", .caption = "清除(&D)", .popupCaption = "清除",
       .handler = run(&EditorCommands::DelMenuItemClick), .enabled = selected, .writes = true},
      {.id = "edit.select_all", .caption = "全选(&A)", .popupCaption = "全选",
       .handler = run(&EditorCommands::SelAllMenuItemClick),
       .enabled = [this] { return CanSelectAll(); }},
      {.id = "edit.find", .caption = "查找(&F)...", .key = QKeySequence(Qt::CTRL | Qt::Key_F),
       .handler = run(&EditorCommands::FindMenuItemClick), .keyScope = edit},
      {.id = "edit.find_next", .caption = "查找下一个", .key = QKeySequence(Qt::Key_F3),
       .icon = "find", .hint = "查找", .handler = run(&EditorCommands::FindNextMenuItemClick),
       .keyScope = edit},
      {.id = "edit.compress_spaces", .caption = "压缩空格", .key = QKeySequence(Qt::Key_F2),
       .popupCaption = "压缩空格", .handler = run(&EditorCommands::DelSpaceMenuItemClick),
       .keyScope = edit, .enabled = selected, .writes = true},
      {.id = "edit.join_lines", .caption = "合并成段", .key = QKeySequence(Qt::CTRL | Qt::Key_P),
       .popupCaption = "合并成段", .handler = run(&EditorCommands::CoalitionMenuItemClick),
       .keyScope = edit, .enabled = selected, .writes = true},
      {.id = "edit.split_paragraphs", .caption = "分割段落", .key = QKeySequence(Qt::CTRL | Qt::Key_Q),
       .handler = run(&EditorCommands::SplitMenuItemClick), .keyScope = edit, .writes = true},

      // The clean-up submenu: an editable title with text.
      {.id = "tidy.s2t", .caption = "简体 → 繁體(&F)",
       .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
       .handler = run(&EditorCommands::S2TMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.t2s", .caption = "繁體 → 简体(&J)",
       .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J),
       .handler = run(&EditorCommands::T2SMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.s2tw", .caption = "简体 → 繁體（台湾用字）(&W)",
       .handler = run(&EditorCommands::S2TWMenuItemClick), .enabled = tidy},
      {.id = "tidy.tw2s", .caption = "繁體（台湾用字）→ 简体(&Y)",
       .handler = run(&EditorCommands::TW2SMenuItemClick), .enabled = tidy},
      {.id = "tidy.half_width", .caption = "全角 → 半角(&B)",
       .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
       .handler = run(&EditorCommands::HalfWidthMenuItemClick), .keyScope = cleanup,
       .enabled = tidy},
      {.id = "tidy.full_width", .caption = "半角 → 全角(&Q)",
       .handler = run(&EditorCommands::FullWidthMenuItemClick), .enabled = tidy},
      {.id = "tidy.delete_blank_lines", .caption = "删除空行(&D)",
       .handler = run(&EditorCommands::DelBlankLinesMenuItemClick), .enabled = tidy},
      {.id = "tidy.collapse_blank_lines", .caption = "合并连续空行(&M)",
       .handler = run(&EditorCommands::CollapseBlankLinesMenuItemClick), .enabled = tidy},
      {.id = "tidy.reflow", .caption = "重排段落(&R)",
       .key = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
       .handler = run(&EditorCommands::ReflowMenuItemClick), .keyScope = cleanup, .enabled = tidy},
      {.id = "tidy.indent", .caption = "段首缩进两格(&I)",
       .handler = run(&EditorCommands::IndentParagraphsMenuItemClick), .enabled = tidy},
      {.id = "tidy.unindent", .caption = "删除段首缩进(&U)",
       .handler = run(&EditorCommands::UnindentParagraphsMenuItemClick), .enabled = tidy},

      {.id = "view.bigger_font", .caption = "字体放大(&B)", .icon = "bigger_font", .hint = "放大字体",
       .handler = run(&EditorCommands::BigFontMenuItemClick)},
      {.id = "view.smaller_font", .caption = "字体缩小(&K)", .icon = "smaller_font",
       .hint = "缩小字体", .handler = run(&EditorCommands::SmallFontMenuItemClick)},
  });
  // The clean-up submenu's opening runs the Edit menu's first (it fixes the side Undo acts on).
  table.SetScopeOpening(cleanup, {edit});
}

bool EditorCommands::HasSelection() const { return FWindow.editor->textCursor().hasSelection(); }

bool EditorCommands::EditorHasText() const { return !FWindow.editor->document()->isEmpty(); }

// Select all has nothing left to do once everything is selected.
bool EditorCommands::CanSelectAll() const {
  const QTextCursor cursor = FWindow.editor->textCursor();
  const int length = FWindow.editor->document()->characterCount() - 1;
  return length > 0 && cursor.selectionEnd() - cursor.selectionStart() != length;
}

// The clipboard commands are the editor's own; they do nothing while it is read-only. Paste
// takes the clipboard's plain text only.
void EditorCommands::CutMenuItemClick() { FWindow.editor->cut(); }

void EditorCommands::CopyMenuItemClick() { FWindow.editor->copy(); }

void EditorCommands::PasteMenuItemClick() {
  if (!FWindow.editor->isReadOnly()) FWindow.editor->paste();
}

// Deletes the selection without touching the clipboard.
void EditorCommands::DelMenuItemClick() {
  QPlainTextEdit* editor = FWindow.editor;
  if (editor->isReadOnly()) return;
  QTextCursor cursor = editor->textCursor();
  if (!cursor.hasSelection()) return;
  cursor.removeSelectedText();
  editor->setTextCursor(cursor);
}

void EditorCommands::SelAllMenuItemClick() { FWindow.editor->selectAll(); }

void EditorCommands::MakeFindDialog() {
  if (FFindDialog != nullptr) return;
  FFindDialog = new TFindDialog(FWindow.frame);
  connect(FFindDialog, &TFindDialog::FindRequested, this, &EditorCommands::FindDialogFind);
}

// One find dialog for the whole run: hidden, not destroyed, between uses, so it keeps its text.
void EditorCommands::FindMenuItemClick() {
  MakeFindDialog();
  FFindDialog->Execute();
}

void EditorCommands::FindNextMenuItemClick() {
  if (FFindDialog != nullptr && !FFindDialog->FindText().isEmpty()) {
    FindDialogFind();
  } else {
    FindMenuItemClick();
  }
}

void EditorCommands::SetFindText(const QString& text, bool matchCase, bool wholeWord) {
  MakeFindDialog();
  FFindDialog->FindEdit->setText(text);
  FFindDialog->MatchCaseCheckBox->setChecked(matchCase);
  FFindDialog->WholeWordCheckBox->setChecked(wholeWord);
}

// Searches forward from the end of the selection to the end of the text, never around. The
// dialog's direction has no effect.
void EditorCommands::FindDialogFind() {
  if (FFindDialog == nullptr) return;
  QPlainTextEdit* editor = FWindow.editor;
  const QString what = FFindDialog->FindText();
  QTextCursor cursor = editor->textCursor();
  const int start = cursor.selectionEnd();
  // The raw text has the document's positions: one character per line break (U+2029), and
  // no-break spaces kept.
  const QString text = editor->document()->toRawText();
  const qsizetype found =
      FindForward(text, what, start, {FFindDialog->MatchCase(), FFindDialog->WholeWord()});
  if (found >= 0) {
    editor->setFocus();
    cursor.setPosition(int(found));
    cursor.setPosition(int(found + what.size()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);  // scrolls the match into view
    if (FWindow.followFind) FWindow.followFind(what, /*found=*/true);
    return;
  }
  // The caret goes to the end of the former selection, where the search began.
  cursor.setPosition(start);
  editor->setTextCursor(cursor);
  // With the library search's results shown, F3 goes on to the next result.
  if (FWindow.followFind && FWindow.followFind(what, /*found=*/false)) return;
  FWindow.messages->Information(QString::fromUtf8("查找失败"), QString::fromUtf8("找不到") + what,
                                MessageBoxes::Icon::kNone);
}

void EditorCommands::BigFontMenuItemClick() {
  QPlainTextEdit* editor = FWindow.editor;
  SetFontPoints(editor, std::clamp(FontPoints(editor) + 1, kMinFontSize, kMaxFontSize));
}

void EditorCommands::SmallFontMenuItemClick() {
  QPlainTextEdit* editor = FWindow.editor;
  SetFontPoints(editor, std::clamp(FontPoints(editor) - 1, kMinFontSize, kMaxFontSize));
}

// Scrolling by dragging with the right button. While a button is held Qt sends the mouse's
// events to the editor it was pressed in, which is the capture the drag needs. Mouse context
// menus of the editor are held back (see eventFilter) and opened here on the release of a right
// click that did not scroll.
void EditorCommands::RichEditMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    FDragScrolling = false;
    // The editor moves the caret after this handler has seen the press: read it out then.
    QMetaObject::invokeMethod(this, &EditorCommands::UpdateCaretStatus, Qt::QueuedConnection);
    return;
  }
  FDragScrolling = true;
  FDragLastY = event->position().toPoint().y();
}

// One line per move: further into the text when the mouse goes up, back when it goes down or
// stays level.
void EditorCommands::RichEditMouseMove(QMouseEvent* event) {
  if (!FDragScrolling) return;
  if (!FDragScrolled) QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
  const int y = event->position().toPoint().y();
  QScrollBar* bar = FWindow.editor->verticalScrollBar();
  bar->setValue(bar->value() + (y < FDragLastY ? 1 : -1));
  FDragLastY = y;
  FDragScrolled = true;
}

void EditorCommands::RichEditMouseUp(QMouseEvent* event) {
  FDragScrolling = false;
  if (FDragScrolled) {
    FDragScrolled = false;
    QGuiApplication::restoreOverrideCursor();
    return;
  }
  if (event->button() == Qt::RightButton) {
    FTable->Menu(kEditorPopup)->popup(event->globalPosition().toPoint());
  }
}

// The editor's events these commands answer.
bool EditorCommands::eventFilter(QObject* watched, QEvent* event) {
  QPlainTextEdit* editor = FWindow.editor;
  if (watched == editor) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::KeyRelease:
        UpdateCaretStatus();
        break;
      default:
        break;
    }
  } else if (watched == editor->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        RichEditMouseDown(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseMove:
        RichEditMouseMove(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonRelease:
        RichEditMouseUp(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::ContextMenu:
        // A right click opens the popup on its release unless it scrolled (RichEditMouseUp);
        // the platform's menu request, which may come with the press, is held back.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace veltrane
