// What the reading view reads: the library's titles and texts as the main window holds them,
// the reading places and the history of titles shown. The window gives the view one; tests give
// their own.
//
// Window thread only.
#ifndef VELTRANE_APP_READING_VIEW_READING_SOURCE_H_
#define VELTRANE_APP_READING_VIEW_READING_SOURCE_H_

#include <cstdint>

#include <QString>

#include "library/outline.h"

namespace veltrane {

class ReadingSource {
 public:
  using Node = Outline::Node;
  virtual ~ReadingSource() = default;

  virtual const Outline& Titles() const = 0;
  // A title as the outline shows it.
  virtual QString TitleName(const Node* node) const = 0;
  // Whether the title has a text to read (the title being edited: whatever the editor holds).
  virtual bool HasText(const Node* node) const = 0;
  // The title's text as the editor shows it (the title being edited: the editor's text as it
  // stands). False with the reason in *error when it cannot be read.
  virtual bool Text(const Node* node, QString* text, QString* error) = 0;
  // The stored size of the title's text in bytes (0 without one), for the book's percentage.
  virtual int64_t StoredSize(const Node* node) = 0;

  // Where the reader left a title (the first character on screen), and where they are now.
  virtual int32_t Place(const Node* node) = 0;
  virtual void SetPlace(const Node* node, int32_t top) = 0;

  // The back and forward walk over the titles shown, shared with the window.
  virtual void Shown(Node* node) = 0;
  virtual Node* BackTarget() = 0;
  virtual Node* ForwardTarget() = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_READING_SOURCE_H_
