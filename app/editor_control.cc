#include "app/editor_control.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "app/stored_length_counter.h"
#include "text/codepage.h"
#include "text/editor_form.h"

namespace veltrane {

namespace {

// The editor's own text on the clipboard: UTF-16 in the machine's byte order.
constexpr char kOwnTextFormat[] = "application/x-veltrane-editor-text";

}  // namespace

EditorControl::EditorControl(QWidget* parent) : QPlainTextEdit(parent) {
  // The window keeps this document for the editor's life and loads texts into it.
  connect(document(), &QTextDocument::contentsChange, this, &EditorControl::NoteChange);
}

void EditorControl::NoteChange(int position, int removed, int added) {
  (void)removed;
  if (FShowing) return;
  const bool first = FChangedFrom < 0;
  // The character before the change may now stand before other bytes: look at its line too.
  const int from = std::max(position - 1, 0);
  const int to = position + added;
  FChangedFrom = first ? from : std::min(FChangedFrom, from);
  FChangedTo = first ? to : std::max(FChangedTo, to);
  if (first) QTimer::singleShot(0, this, &EditorControl::ShowAsStored);
}

void EditorControl::ShowAsStored() {
  if (FChangedFrom < 0) return;
  QTextDocument* doc = document();
  const int end = std::max(doc->characterCount() - 1, 0);
  const QTextBlock first = doc->findBlock(std::min(FChangedFrom, end));
  const QTextBlock last = doc->findBlock(std::min(FChangedTo, end));
  FChangedFrom = FChangedTo = -1;
  // A change made outside the editor's own routes: joined to the edit's undo step.
  ReplaceUnstorable(first, last, /*joinPrevious=*/true);
}

bool EditorControl::ReplaceUnstorable(QTextBlock block, const QTextBlock& last, bool joinPrevious) {
  QTextCursor cursor(document());
  bool editing = false;
  const QTextCursor caret = textCursor();
  const int anchor = caret.anchor(), position = caret.position();
  FShowing = true;
  for (; block.isValid(); block = block.next()) {
    // Line ends are ASCII: no byte pairs across them, so each line can be looked at alone.
    const std::vector<qsizetype> units = text::UnitsStoredAsReplacement(block.text());
    for (const qsizetype unit : units) {
      if (!editing) {
        if (joinPrevious) {
          cursor.joinPreviousEditBlock();
        } else {
          cursor.beginEditBlock();
        }
        editing = true;
      }
      cursor.setPosition(block.position() + int(unit));
      cursor.setPosition(block.position() + int(unit) + 1, QTextCursor::KeepAnchor);
      cursor.insertText(QString(QChar(0xFFFD)));
    }
    if (block == last) break;
  }
  if (editing) {
    cursor.endEditBlock();
  }
  // One character for one: the caret stays where it was. Inside an edit block still open, the
  // caller puts it back once the block is through (the editor reads the layout on a move).
  if (editing && joinPrevious) {
    QTextCursor kept = textCursor();
    if (kept.anchor() != anchor || kept.position() != position) {
      kept.setPosition(anchor);
      kept.setPosition(position, QTextCursor::KeepAnchor);
      setTextCursor(kept);
    }
  }
  FShowing = false;
  return editing;
}

bool EditorControl::NearStrayBytes(int from, int to) const {
  const QTextBlock first = document()->findBlock(from);
  QTextBlock block = first.previous().isValid() ? first.previous() : first;
  const QTextBlock last = document()->findBlock(to).next();
  for (; block.isValid(); block = block.next()) {
    const QString line = block.text();
    if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.isSurrogate(); })) return true;
    if (block == last) break;
  }
  return false;
}

void EditorControl::EditAtCaret(const std::function<void(QTextCursor*)>& edit, bool incomingHalves) {
  QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart();
  if (!incomingHalves && !NearStrayBytes(cursor.selectionStart(), cursor.selectionEnd())) {
    edit(&cursor);  // nothing can pair: undo steps as Qt makes them, typing merged as usual
    setTextCursor(cursor);
    return;
  }
  // The edit and what it makes U+FFFD are one undo step.
  QTextCursor group(document());
  group.beginEditBlock();
  edit(&cursor);
  const int anchor = cursor.anchor(), position = cursor.position();
  const QTextBlock at = cursor.block();
  const QTextBlock from = document()->findBlock(std::min(start, cursor.selectionStart()));
  ReplaceUnstorable(from.previous().isValid() ? from.previous() : from,
                    at.next().isValid() ? at.next() : at, /*joinPrevious=*/false);
  group.endEditBlock();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void EditorControl::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();  // one string: text() gives a new one each time
  const bool halves = std::any_of(typed.begin(), typed.end(),
                                  [](QChar c) { return c.isSurrogate(); });
  // Undo and redo give back what the steps held, line ends and marks included. Qt's own key
  // handling is never run inside an edit block of the editor's: it reads the layout of the
  // lines it changed before such a block ends, which crashes where lines were removed.
  if (isReadOnly() || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  const QTextCursor caret = textCursor();
  const bool backwards = event->key() == Qt::Key_Backspace &&
                         (event->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier) == 0;
  const bool forwards = event->matches(QKeySequence::Delete);
  const bool typing = !typed.isEmpty() && (typed.front().isPrint() || typed.front() == u'\t' ||
                                           typed.front().isSurrogate()) &&
                      !overwriteMode() && !(event->modifiers() & Qt::ControlModifier);
  std::function<void(QTextCursor*)> edit;
  if (event->matches(QKeySequence::InsertParagraphSeparator)) {
    // Qt's own Enter gives the new line the format of the line it breaks, and with it the end
    // of the line before that one (stored_length_counter.h): a new break ends in CR LF.
    edit = [](QTextCursor* cursor) { BreakLine(cursor); };
  } else if (backwards || forwards) {
    // Backspace at the start of a line, Delete at its end: Qt removes the line break as an undo
    // step that nothing can join, and where the line before the break is empty it takes the end
    // of the line above with it (stored_length_counter.h). Here the removal keeps that end.
    edit = [&](QTextCursor* cursor) {
      if (!cursor->hasSelection() &&
          ((backwards && cursor->atBlockStart()) || (forwards && cursor->atBlockEnd()))) {
        cursor->beginEditBlock();
        const LineJoinGuard guard(*cursor, /*joinsPrevious=*/backwards);
        cursor->movePosition(backwards ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter,
                             QTextCursor::KeepAnchor);
        cursor->removeSelectedText();
        guard.Restore(document());
        cursor->endEditBlock();
      } else if (backwards) {
        cursor->deletePreviousChar();
      } else {
        cursor->deleteChar();
      }
    };
  } else if (typing && (halves || NearStrayBytes(caret.selectionStart(), caret.selectionEnd()))) {
    // Typing beside stray bytes: one undo step with what it makes U+FFFD (EditAtCaret).
    edit = [&](QTextCursor* cursor) { InsertEditorText(cursor, typed); };
  } else {
    // Qt's own, typing merged into undo steps as usual; what it makes U+FFFD is shown so once
    // the key is through, joined to its undo step where Qt made one of several changes.
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  EditAtCaret(edit, halves);
  ensureCursorVisible();
  event->accept();
}

void EditorControl::dropEvent(QDropEvent* event) {
  QPlainTextEdit::dropEvent(event);
  ShowAsStored();
}

bool EditorControl::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && !isReadOnly() && source->hasText() && !source->text().isEmpty();
}

// Never Qt's own insertion: it reads the formats of the data without looking whether there are
// any, and crashes on an empty clipboard.
void EditorControl::insertFromMimeData(const QMimeData* source) {
  if (!canInsertFromMimeData(source)) return;
  const QByteArray own = source->data(QString::fromLatin1(kOwnTextFormat));
  const QString text =
      !own.isEmpty() ? QString::fromUtf16(reinterpret_cast<const char16_t*>(own.constData()),
                                          own.size() / 2)
                     : text::IncomingEditorText(source->text());
  if (text.isEmpty()) return;
  EditAtCaret([&](QTextCursor* cursor) { InsertEditorText(cursor, text); },
      std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }));
  ensureCursorVisible();
}

QMimeData* EditorControl::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  const QString selected = textCursor().selectedText();
  data->setText(text::OutgoingEditorText(selected));
  // For this program's own editors the text as it is, bytes that are no character included.
  const QString own = text::OwnEditorText(selected);
  data->setData(QString::fromLatin1(kOwnTextFormat),
                QByteArray(reinterpret_cast<const char*>(own.utf16()), own.size() * 2));
  return data;
}

void EditorControl::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = text::IncomingEditorText(event->commitString());
  if (commit == event->commitString()) {
    EditAtCaret(
        [&](QTextCursor* cursor) {
          QPlainTextEdit::inputMethodEvent(event);
          *cursor = textCursor();
        },
        false);
    return;
  }
  QInputMethodEvent cleaned(event->preeditString(), event->attributes());
  cleaned.setCommitString(commit, event->replacementStart(), event->replacementLength());
  EditAtCaret(
      [&](QTextCursor* cursor) {
        QPlainTextEdit::inputMethodEvent(&cleaned);
        *cursor = textCursor();
      },
      false);
  event->setAccepted(cleaned.isAccepted());
}

}  // namespace veltrane
