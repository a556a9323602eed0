#include "app/editor_control.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextCursor>

#include "text/editor_form.h"

namespace veltrane {

EditorControl::EditorControl(QWidget* parent) : QPlainTextEdit(parent) {}

bool EditorControl::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && !isReadOnly() && source->hasText() && !source->text().isEmpty();
}

// Never Qt's own insertion: it reads the formats of the data without looking whether there are
// any, and crashes on an empty clipboard.
void EditorControl::insertFromMimeData(const QMimeData* source) {
  if (!canInsertFromMimeData(source)) return;
  const QString text = text::IncomingEditorText(source->text());
  if (text.isEmpty()) return;
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
  ensureCursorVisible();
}

QMimeData* EditorControl::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(text::OutgoingEditorText(textCursor().selectedText()));
  return data;
}

void EditorControl::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = text::IncomingEditorText(event->commitString());
  if (commit == event->commitString()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent cleaned(event->preeditString(), event->attributes());
  cleaned.setCommitString(commit, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cleaned);
  event->setAccepted(cleaned.isAccepted());
}

}  // namespace veltrane
