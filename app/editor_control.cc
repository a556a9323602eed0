#include "app/editor_control.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextCursor>

#include "text/editor_form.h"

namespace veltrane {

namespace {

// The editor's own text on the clipboard: UTF-16 in the machine's byte order.
constexpr char kOwnTextFormat[] = "application/x-veltrane-editor-text";

}  // namespace

EditorControl::EditorControl(QWidget* parent) : QPlainTextEdit(parent) {}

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
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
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
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent cleaned(event->preeditString(), event->attributes());
  cleaned.setCommitString(commit, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cleaned);
  event->setAccepted(cleaned.isAccepted());
}

}  // namespace veltrane
