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
// break as long as the line's own end.
//
// Line ends: every line (block) keeps the end it had in the stored text, so that editing one line
// leaves the bytes of the others as they were. A block's user state holds its end (Qt gives a
// new block -1, which is CR LF: lines the user makes end in CR LF). When the user breaks a line
// in two, or pastes lines into it, Qt leaves the old state with the first piece; the counter
// moves it to the last piece, so the old end stays at the end of what was the line.
#ifndef VELTRANE_APP_STORED_LENGTH_COUNTER_H_
#define VELTRANE_APP_STORED_LENGTH_COUNTER_H_

#include <cstdint>
#include <memory>

#include <QObject>
#include <QStringView>

#include "text/codepage.h"

class QTextDocument;

namespace veltrane {

// 字数 of a text: its characters but spaces (the ideographic one too) and line breaks, a
// character beyond the basic plane counting one.
int64_t CountReadCharacters(QStringView text);

class StoredLengthCounter : public QObject {
  Q_OBJECT

 public:
  // Measures document now and follows its changes; becomes a child of document.
  explicit StoredLengthCounter(QTextDocument* document);
  ~StoredLengthCounter() override;

  // Stored length of the whole text.
  int64_t Length() const;
  // Its characters as a Chinese reader counts them (字数): every character but spaces and line
  // ends, one beyond the basic plane counting one. Kept up to date the same way, O(1).
  int64_t Characters() const;

  // Gives the lines their ends as StoredToEditor listed them (after the text was set).
  void SetLineEnds(const text::LineEnds& ends);
  // The ends of the lines that do not end in CR LF, for EditorToStored.
  text::LineEnds LineEnds() const;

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
