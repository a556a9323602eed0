// Editor commands and the caret read-out in the status bar.
#include "app/main_form.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/command_table.h"
#include "app/editor_search.h"
#include "app/font_points.h"
#include "app/message_boxes.h"
#include "app/search_controller.h"
#include "dialogs/find_dialog.h"

namespace veltrane {

namespace {

// High surrogates among the n code units at p: each begins a pair that is one character (the
// editor's text has no lone high surrogates: undecodable bytes become lone low ones, each one
// character). Vectorised, because a merged chapter is one line of millions of characters and
// the column is counted on every key release.
int PairsIn(const char16_t* p, qsizetype n) {
  int count = 0;
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi16(short(0xFC00));
  const __m128i high = _mm_set1_epi16(short(0xD800));
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int bits = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, mask), high));
    count += __builtin_popcount(unsigned(bits)) / 2;
  }
#endif
  for (; i < n; ++i) count += (p[i] & 0xFC00) == 0xD800;
  return count;
}

// Characters from position from up to position to of the document, each line break one;
// negative when to lies before from.
int CharactersBetween(const QTextDocument* document, int from, int to) {
  if (to < from) return -CharactersBetween(document, to, from);
  // Within one line its text is enough; across lines the whole text is fetched at once, which
  // is much cheaper than line by line (a selection of everything spans every line).
  const QTextBlock block = document->findBlock(from);
  const bool oneLine = to < block.position() + block.length();
  const QString text = oneLine ? block.text() : document->toRawText();
  const int base = oneLine ? block.position() : 0;
  return (to - from) - PairsIn(QStringView(text).utf16() + (from - base), to - from);
}

}  // namespace

// Line of the selection start and column of the selection start counted from the start of the
// line that holds the caret, both from 1; with a selection that spans lines the column comes
// out 0 or below. Lines are the text's own lines (blocks), not the rows word wrap makes of
// them, and columns count characters. The length is the stored length (CR LF counting two).
void TMainForm::UpdateCaretStatus() {
  const QTextCursor cursor = RichEdit->textCursor();
  const QTextDocument* document = RichEdit->document();
  const int start = cursor.selectionStart();
  const int line = document->findBlock(start).blockNumber();
  const int lineStart = document->findBlock(cursor.position()).position();
  SetStatusPanel(0, QString::fromUtf8("行：%1").arg(line + 1));
  const int column = CharactersBetween(document, lineStart, start) + 1;
  SetStatusPanel(1, QString::fromUtf8("列：%1").arg(column));
  ShowTextLength();
}

void TMainForm::RichEditChange() {
  SaveToolButton->setEnabled(true);
  FCommands->Entry("file.print", CommandPlace::kToolBar)->setEnabled(EditorHasText());
}

void TMainForm::RichEditSelectionChange() {
  const bool selected = RichEdit->textCursor().hasSelection();
  CutToolButton->setEnabled(selected);
  CopyToolButton->setEnabled(selected);
  DisableEditingEntries();
}

// The clipboard commands are the editor's own; they do nothing while it is read-only. Paste
// takes the clipboard's plain text only.
void TMainForm::CutMenuItemClick() { RichEdit->cut(); }

void TMainForm::CopyMenuItemClick() { RichEdit->copy(); }

void TMainForm::PasteMenuItemClick() {
  if (!RichEdit->isReadOnly()) RichEdit->paste();
}

// Deletes the selection without touching the clipboard.
void TMainForm::DelMenuItemClick() {
  if (RichEdit->isReadOnly()) return;
  QTextCursor cursor = RichEdit->textCursor();
  if (!cursor.hasSelection()) return;
  cursor.removeSelectedText();
  RichEdit->setTextCursor(cursor);
}

void TMainForm::SelAllMenuItemClick() { RichEdit->selectAll(); }

// One find dialog for the whole run: hidden, not destroyed, between uses, so it keeps its text.
void TMainForm::FindMenuItemClick() {
  if (FindDialog == nullptr) {
    FindDialog = new TFindDialog(this);
    connect(FindDialog, &TFindDialog::FindRequested, this, &TMainForm::FindDialogFind);
  }
  FindDialog->Execute();
}

void TMainForm::FindNextMenuItemClick() {
  if (FindDialog != nullptr && !FindDialog->FindText().isEmpty()) {
    FindDialogFind();
  } else {
    FindMenuItemClick();
  }
}

// Searches forward from the end of the selection to the end of the text, never around. The
// dialog's direction has no effect.
void TMainForm::FindDialogFind() {
  if (FindDialog == nullptr) return;
  const QString what = FindDialog->FindText();
  QTextCursor cursor = RichEdit->textCursor();
  const int start = cursor.selectionEnd();
  // EditorText() has the document's positions: one character per line break (U+2029).
  const QString text = EditorText();
  const qsizetype found =
      FindForward(text, what, start, {FindDialog->MatchCase(), FindDialog->WholeWord()});
  if (found >= 0) {
    RichEdit->setFocus();
    cursor.setPosition(int(found));
    cursor.setPosition(int(found + what.size()), QTextCursor::KeepAnchor);
    RichEdit->setTextCursor(cursor);  // scrolls the match into view
    FSearch->FollowFind(what, /*found=*/true);
    return;
  }
  // The caret goes to the end of the former selection, where the search began.
  cursor.setPosition(start);
  RichEdit->setTextCursor(cursor);
  // With the library search's results shown, F3 goes on to the next result.
  if (FSearch->FollowFind(what, /*found=*/false)) return;
  Messages().Information(QString::fromUtf8("查找失败"), QString::fromUtf8("找不到") + what,
                         MessageBoxes::Icon::kNone);
}

void TMainForm::BigFontMenuItemClick() {
  SetFontPoints(RichEdit, std::clamp(FontPoints(RichEdit) + 1, kMinFontSize, kMaxFontSize));
}

void TMainForm::SmallFontMenuItemClick() {
  SetFontPoints(RichEdit, std::clamp(FontPoints(RichEdit) - 1, kMinFontSize, kMaxFontSize));
}

// Scrolling by dragging with the right button. While a button is held Qt sends the mouse's
// events to the editor it was pressed in, which is the capture the drag needs. Mouse context
// menus of the editor are held back (see eventFilter) and opened here on the release of a right
// click that did not scroll.
void TMainForm::RichEditMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    FDragScrolling = false;
    // The editor moves the caret after this handler has seen the press: read it out then.
    QMetaObject::invokeMethod(this, &TMainForm::UpdateCaretStatus, Qt::QueuedConnection);
    return;
  }
  FDragScrolling = true;
  FDragLastY = event->position().toPoint().y();
}

// One line per move: further into the text when the mouse goes up, back when it goes down or
// stays level.
void TMainForm::RichEditMouseMove(QMouseEvent* event) {
  if (!FDragScrolling) return;
  if (!FDragScrolled) QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
  const int y = event->position().toPoint().y();
  QScrollBar* bar = RichEdit->verticalScrollBar();
  bar->setValue(bar->value() + (y < FDragLastY ? 1 : -1));
  FDragLastY = y;
  FDragScrolled = true;
}

void TMainForm::RichEditMouseUp(QMouseEvent* event) {
  FDragScrolling = false;
  if (FDragScrolled) {
    FDragScrolled = false;
    QGuiApplication::restoreOverrideCursor();
    return;
  }
  if (event->button() == Qt::RightButton) {
    RichEditPopupMenu->popup(event->globalPosition().toPoint());
  }
}

}  // namespace veltrane
