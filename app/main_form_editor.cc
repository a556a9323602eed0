// Editor commands and the caret read-out in the status bar.
#include "app/main_form.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

namespace veltrane {

// Line and column of the selection start, counted in characters from 1 (lines as the text has
// them, not as word wrap shows them), and the stored length of the text.
void TMainForm::UpdateCaretStatus() {
  const int start = RichEdit->textCursor().selectionStart();
  const QTextBlock block = RichEdit->document()->findBlock(start);
  SetStatusPanel(0, QString::fromUtf8("行：%1").arg(block.blockNumber() + 1));
  SetStatusPanel(1, QString::fromUtf8("列：%1").arg(start - block.position() + 1));
  ShowTextLength();
}

void TMainForm::RichEditChange() {
  SaveToolButton->setEnabled(true);
  PrintToolButton->setEnabled(EditorHasText());
}

void TMainForm::RichEditSelectionChange() {
  const bool selected = RichEdit->textCursor().hasSelection();
  CutToolButton->setEnabled(selected);
  CopyToolButton->setEnabled(selected);
}

void TMainForm::CutMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::CopyMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::PasteMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::DelMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::SelAllMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::FindMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::FindNextMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::FindDialogFind() {
  // filled by the editor commands
}

void TMainForm::BigFontMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::SmallFontMenuItemClick() {
  // filled by the editor commands
}

void TMainForm::RichEditMouseDown(QMouseEvent* event) {
  // filled by the editor commands
}

void TMainForm::RichEditMouseMove(QMouseEvent* event) {
  // filled by the editor commands
}

void TMainForm::RichEditMouseUp(QMouseEvent* event) {
  // filled by the editor commands
}

}  // namespace veltrane
