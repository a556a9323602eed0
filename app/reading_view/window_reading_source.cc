/*
 * Answers the reading view's questions from two places: the editor for the title being edited, the
 * library store for the others. IsCurrent makes that choice for the text, for whether there is
 * one, and for the reading place. Places of other titles are looked up by text offset and stored
 * size together, while the edited title's place is held in FCurrentPlace.
 */
#include "app/reading_view/window_reading_source.h"

#include <string>

#include <QPlainTextEdit>

#include "app/library_session/reading_places.h"
#include "library/library_store.h"
#include "text/codepage.h"

namespace veltrane {

WindowReadingSource::WindowReadingSource(LibraryStore* store, QPlainTextEdit* editor,
                                         ReadingPlaces* places)
    : FStore(store), FEditor(editor), FPlaces(places) {}

// Null is ruled out first, so it does not match a store that has no current title.
bool WindowReadingSource::IsCurrent(const Node* node) const {
  return node != nullptr && node == FStore->CurrentNode();
}

const Outline& WindowReadingSource::Titles() const { return FStore->GetOutline(); }

QString WindowReadingSource::TitleName(const Node* node) const {
  return node == nullptr ? QString() : text::DecodeStored(Titles().Title(node));
}

bool WindowReadingSource::HasText(const Node* node) const {
  if (IsCurrent(node)) return !FEditor->document()->isEmpty();
  // Null has no text here, so callers need not check for it.
  return node != nullptr && Titles().TextOffset(node) != Outline::kNoText;
}

bool WindowReadingSource::Text(const Node* node, QString* text, QString* error) {
  // What the editor shows is what the view shows: for the title being edited its text as it
  // stands, for any other the stored text decoded as the editor would.
  if (IsCurrent(node)) {
    *text = FEditor->toPlainText();
    return true;
  }
  std::string bytes;
  // On failure *text is left untouched and only *error is set.
  const Status status = FStore->LoadTitleText(node, &bytes);
  if (!status.IsOk()) {
    *error = QString::fromStdString(status.ToString());
    return false;
  }
  *text = text::StoredToEditor(bytes);
  return true;
}

// Gives the stored length for the edited title too, not that of the editor's text. A failed lookup
// counts as 0, so such a title adds nothing to the book's size.
int64_t WindowReadingSource::StoredSize(const Node* node) {
  int64_t length = 0;
  if (!FStore->StoredTextLength(node, &length).IsOk()) return 0;
  return length;
}

int32_t WindowReadingSource::Place(const Node* node) {
  if (IsCurrent(node)) return FCurrentPlace;
  const int32_t offset = node == nullptr ? Outline::kNoText : Titles().TextOffset(node);
  if (offset == Outline::kNoText) return 0;
  const auto position = FPlaces->Positions().Find(offset, int32_t(StoredSize(node)));
  // A title with no place on record opens at its start.
  return position ? position->top : 0;
}

void WindowReadingSource::SetPlace(const Node* node, int32_t top) {
  if (IsCurrent(node)) {
    FCurrentPlace = top;
    return;
  }
  const int32_t offset = node == nullptr ? Outline::kNoText : Titles().TextOffset(node);
  // Without a stored text there is no offset to file the place under, so nothing is kept.
  if (offset == Outline::kNoText) return;
  // The caret goes where the reader's eyes were: the first character on the page.
  FPlaces->Positions().Set({offset, int32_t(StoredSize(node)), top, top});
}

// The view reports every title it opens, including those reached through BackTarget and
// ForwardTarget, so the history hears of those moves as arrivals as well.
void WindowReadingSource::Shown(Node* node) { FPlaces->History().Arrived(node); }

ReadingSource::Node* WindowReadingSource::BackTarget() { return FPlaces->History().BackTarget(); }

ReadingSource::Node* WindowReadingSource::ForwardTarget() {
  return FPlaces->History().ForwardTarget();
}

}  // namespace veltrane
