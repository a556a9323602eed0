// The current title's text: the title switch, loading and storing the editor's text, and the
// question about text left unsaved.
#include "app/library_session/library_session.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/error_display.h"
#include "app/library_session/reading_places.h"
#include "app/message_boxes.h"
#include "app/stored_length_counter.h"
#include "dialogs/busy_cursor.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"

namespace veltrane {

void LibrarySession::TreeViewChange(const QModelIndex& current) {
  if (!LibraryReadable() || FReturningToCurrent) return;
  Outline::Node* node = FModel->NodeOf(current);
  FWindow.setTitleCaption(node != nullptr ? FModel->data(current).toString()
                                          : FWindow.emptyTitleCaption);
  // Storing the old text and loading the new one can each take a moment for a book-sized text.
  BusyCursor busy;
  // Only a title that still exists receives pending text: the store forgets a removed one.
  // Storing it failed, or the user chose to stay: the old title is selected again.
  if (!SettlePendingText()) {
    ReturnToCurrentTitle();
    return;
  }
  FReading->Leave(FStore->CurrentNode());
  FStore->SetCurrentNode(node);
  LoadTitleText();
  FReading->Arrive(node, FWindow.outline->PassingByKeys());
  // Line and column of the caret as the new title shows it (at its start, or at the place the
  // reader left it).
  FWindow.caretMoved();
}

void LibrarySession::ReturnToCurrentTitle() {
  const QModelIndex owner = FModel->IndexOf(FStore->CurrentNode());
  FWindow.setTitleCaption(FModel->data(owner).toString());
  // After the view has finished its own selection change.
  QMetaObject::invokeMethod(
      this,
      [this] {
        const QModelIndex index = FModel->IndexOf(FStore->CurrentNode());
        if (!index.isValid()) return;
        FReturningToCurrent = true;
        FWindow.outline->SelectTitle(index);
        FReturningToCurrent = false;
      },
      Qt::QueuedConnection);
}

void LibrarySession::LoadTitleText() {
  Outline::Node* node = FStore->CurrentNode();
  std::string bytes;
  const Status status = FStore->LoadTitleText(node, &bytes);
  const bool hasRecord =
      status.IsOk() && node != nullptr && FStore->GetOutline().TextOffset(node) != Outline::kNoText;
  text::LineEnds ends;
  ShowText(hasRecord ? text::StoredToEditor(bytes, &ends) : QString());
  FWindow.textLength->SetLineEnds(ends);
  FWindow.textLoaded(hasRecord);
  FWindow.editor->setReadOnly(node == nullptr || !LibraryOpen());
  FWindow.caretMoved();  // the caret at the start of the new text; the length
  StoreOk(status);
}

void LibrarySession::ShowText(const QString& text) {
  // Loading is not a change of the user's: the change handler is detached meanwhile.
  DetachEditorChange();
  if (text.isEmpty()) {
    FWindow.editor->clear();
  } else {
    FWindow.editor->setPlainText(text);
  }
  FWindow.editor->document()->setModified(false);
  AttachEditorChange();
}

void LibrarySession::AttachEditorChange() {
  if (!FEditorChangeConnection) {
    FEditorChangeConnection =
        connect(FWindow.editor, &QPlainTextEdit::textChanged, this, &LibrarySession::EditorChanged);
  }
}

void LibrarySession::DetachEditorChange() {
  disconnect(FEditorChangeConnection);
  FEditorChangeConnection = {};
}

void LibrarySession::EditorChanged() {
  OfferSave();
  FWindow.editorChanged();
}

bool LibrarySession::EditorModified() const { return FWindow.editor->document()->isModified(); }

std::string LibrarySession::EditorStoredText() const {
  return text::EditorToStored(FWindow.editor->document()->toRawText(),
                              FWindow.textLength->LineEnds());
}

bool LibrarySession::SaveEditorText() {
  if (!LibraryOpen() || FStore->CurrentNode() == nullptr) return true;
  if (!StoreOk(FStore->SaveTitleText(EditorStoredText()))) {
    return false;
  }
  FWindow.editor->document()->setModified(false);
  return true;
}

bool LibrarySession::SettlePendingText() {
  Outline::Node* node = FStore->CurrentNode();
  if (!LibraryOpen() || node == nullptr || !EditorModified()) return true;
  if (FWindow.autoSave()) return SaveEditorText();
  const QString name = FModel->data(FModel->IndexOf(node)).toString();
  switch (Messages().Question(ApplicationTitle(),
                              QString::fromUtf8("是否保存对“%1”的修改？").arg(name),
                              MessageBoxes::Icon::kQuestion,
                              MessageBoxes::Buttons::kYesNoCancel)) {
    case MessageBoxes::Answer::kYes:
      return SaveEditorText();
    case MessageBoxes::Answer::kNo:
      // Given up by the user: what replaces it is not asked about again.
      FWindow.editor->document()->setModified(false);
      return true;
    default:
      return false;
  }
}

void LibrarySession::ShowRecordCount() {
  FWindow.setStatusPanel(3, QString::fromUtf8("总记录数：") + QString::number(FModel->TitleCount()));
}

}  // namespace veltrane
