// The stored length of an editor's text (the length the status bar shows), kept up to date as
// the text changes.
//
// Counting the whole text on every keystroke costs milliseconds in a text of several megabytes
// (fetching it alone takes about 10 ms for 5 MB). Instead every block (line) of the document
// carries its own stored length, measured when the block changes: a block's length is added to
// the total when it is measured and taken off when Qt deletes the block's data with the block.
// A change therefore costs the length of the lines it touches, and Length() is O(1).
//
// Lengths follow text::EditorStoredLength: characters in the stored code page, and each line
// break two bytes (CR LF).
#ifndef VELTRANE_APP_STORED_LENGTH_COUNTER_H_
#define VELTRANE_APP_STORED_LENGTH_COUNTER_H_

#include <cstdint>
#include <memory>

#include <QObject>

class QTextDocument;

namespace veltrane {

class StoredLengthCounter : public QObject {
  Q_OBJECT

 public:
  // Measures document now and follows its changes; becomes a child of document.
  explicit StoredLengthCounter(QTextDocument* document);
  ~StoredLengthCounter() override;

  // Stored length of the whole text.
  int64_t Length() const;

 private:
  struct Total;
  class BlockLength;

  void OnContentsChange(int position, int removed, int added);
  void MeasureRange(int first, int last);

  QTextDocument* FDocument;
  // Shared with the blocks' data, which the document may delete after this object is gone.
  std::shared_ptr<Total> FTotal;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_STORED_LENGTH_COUNTER_H_
