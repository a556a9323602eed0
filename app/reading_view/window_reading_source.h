// The reading view's source in the program: the library store's titles and texts, the editor
// for the title being edited, and the window's reading places and history.
//
// Window thread only.
#ifndef VELTRANE_APP_READING_VIEW_WINDOW_READING_SOURCE_H_
#define VELTRANE_APP_READING_VIEW_WINDOW_READING_SOURCE_H_

#include "app/reading_view/reading_source.h"

class QPlainTextEdit;

namespace veltrane {

class LibraryStore;
class ReadingPlaces;

class WindowReadingSource : public ReadingSource {
 public:
  WindowReadingSource(LibraryStore* store, QPlainTextEdit* editor, ReadingPlaces* places);

  const Outline& Titles() const override;
  QString TitleName(const Node* node) const override;
  bool HasText(const Node* node) const override;
  bool Text(const Node* node, QString* text, QString* error) override;
  int64_t StoredSize(const Node* node) override;
  int32_t Place(const Node* node) override;
  void SetPlace(const Node* node, int32_t top) override;
  void Shown(Node* node) override;
  Node* BackTarget() override;
  Node* ForwardTarget() override;

  // The place the reader reached in the title being edited, which has no stored place while
  // its text differs from its record.
  int32_t CurrentPlace() const { return FCurrentPlace; }

 private:
  bool IsCurrent(const Node* node) const;

  LibraryStore* FStore;
  QPlainTextEdit* FEditor;
  ReadingPlaces* FPlaces;
  int32_t FCurrentPlace = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_WINDOW_READING_SOURCE_H_
