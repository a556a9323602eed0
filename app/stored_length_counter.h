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
// Line ends: every line keeps the end it had in the stored text, so that editing one line leaves
// the bytes of the others as they were. The end of a line is kept in the format of the block
// (line) after it, as the end of the line before that block: Qt's undo records the format of
// every block it removes and gives it back with the block, so undo and redo restore each line's
// end exactly, whatever the edit joined or deleted. A block keeps its format where Qt keeps the
// block: joining two lines drops the second line's block, and with it the end of the first line;
// the joined line ends as the second did. Lines the user makes end in CR LF: Qt copies the
// format of the block a new block is made in, so the editor makes them with NewLineFormat, and
// InsertEditorText and BreakLine do that. One more thing Qt does: where an edit removes the line
// break after a line that is empty by then (a whole line deleted, Backspace at the start of the
// line after an empty one), it drops that line's block and keeps the next, so the line above
// would take the removed break's end; the editor's own edits keep it with LineJoinGuard, and the
// counter puts it back after any other edit (a menu's Cut or Delete), joined to its undo step.
#ifndef VELTRANE_APP_STORED_LENGTH_COUNTER_H_
#define VELTRANE_APP_STORED_LENGTH_COUNTER_H_

#include <cstdint>
#include <memory>
#include <utility>

#include <QObject>
#include <QStringView>
#include <QTextBlockFormat>

#include "text/codepage.h"

class QTextCursor;
class QTextDocument;

namespace veltrane {

// 字数 of a text: its characters but spaces (the ideographic one too) and line breaks, a
// character beyond the basic plane counting one.
int64_t CountReadCharacters(QStringView text);

// The format for a block the user makes by breaking a line or inserting lines at cursor: its
// block's format without the end of the line before it, so that the new break ends in CR LF.
QTextBlockFormat NewLineFormat(const QTextCursor& cursor);
// Breaks the line at cursor (replacing its selection) as the user's Enter does; one undo step.
void BreakLine(QTextCursor* cursor);
// Inserts text at cursor (replacing its selection) as QTextCursor::insertText does, each line
// break in it ("\n", and a CR LF, a lone CR or U+2029 should one be there) ending in CR LF.
void InsertEditorText(QTextCursor* cursor, QStringView text);

// Keeps the end of the line before the first line an edit at cursor changes, against Qt's
// dropping of empty lines' blocks (above). Made before the edit; Restore after it, inside the
// same edit block. joinsPrevious: the edit may remove the break before the cursor's line
// (Backspace at its start).
class LineJoinGuard {
 public:
  LineJoinGuard(const QTextCursor& cursor, bool joinsPrevious);
  void Restore(QTextDocument* document) const;

 private:
  int FLine;
  text::LineEnd FEnd;
};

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

  // Gives the lines their ends as StoredToEditor listed them, right after the text was set:
  // not a change of the user's (no change signals, no undo step, modified as it was). Clears
  // the document's undo steps where there are ends to set.
  void SetLineEnds(const text::LineEnds& ends);
  // The ends of the lines that do not end in CR LF, for EditorToStored.
  text::LineEnds LineEnds() const;

 private:
  struct Total;
  class BlockLength;

  void OnContentsChange(int position, int removed, int added);
  void MeasureRange(int first, int last);
  // Puts back the end of the line before the block at FMendAt (see above).
  void MendLineEnd();

  QTextDocument* FDocument;
  // Shared with the blocks' data, which the document may delete after this object is gone.
  std::shared_ptr<Total> FTotal;
  int FMendAt = -1;
  text::LineEnd FMendEnd = text::LineEnd::kCrLf;
  std::pair<int, int> FMendSteps;  // the undo and redo steps when the mend was found due
  bool FMending = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_STORED_LENGTH_COUNTER_H_
