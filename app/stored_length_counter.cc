#include "app/stored_length_counter.h"

#include <algorithm>
#include <utility>

#include <QSignalBlocker>
#include <QTimer>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QTextDocument>

#include "text/codepage.h"

namespace veltrane {

namespace {

// The end of the line before a block, in the block's format: a text::LineEnd; none is CR LF.
constexpr int kEndBeforeProperty = QTextFormat::UserProperty + 1;

text::LineEnd EndBefore(const QTextBlock& block) {
  const int end = block.blockFormat().intProperty(kEndBeforeProperty);
  return end == int(text::LineEnd::kCr) || end == int(text::LineEnd::kLf) ? text::LineEnd(end)
                                                                          : text::LineEnd::kCrLf;
}

bool IsBlockSeparator(QChar c) {
  // The characters QTextCursor::insertText starts a new block at.
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) ||
         c == QChar(0xFDD1);
}

// Gives block the end of the line before it, as a change of the edit (and undo step) open.
void SetEndBefore(const QTextBlock& block, text::LineEnd end) {
  QTextBlockFormat format = block.blockFormat();
  if (end == text::LineEnd::kCrLf) {
    format.clearProperty(kEndBeforeProperty);
  } else {
    format.setProperty(kEndBeforeProperty, int(end));
  }
  QTextCursor(block).setBlockFormat(format);
}

}  // namespace

struct StoredLengthCounter::Total {
  int64_t bytes = 0;
  int64_t characters = 0;
};

// Lives with its block: Qt deletes a block's user data when it removes the block, which is the
// only moment the block's length can still be taken off the total.
class StoredLengthCounter::BlockLength : public QTextBlockUserData {
 public:
  BlockLength(std::shared_ptr<Total> total, int64_t length, int64_t characters)
      : FTotal(std::move(total)), FLength(length), FCharacters(characters) {
    FTotal->bytes += FLength;
    FTotal->characters += FCharacters;
  }
  ~BlockLength() override {
    FTotal->bytes -= FLength;
    FTotal->characters -= FCharacters;
  }

  void Set(int64_t length, int64_t characters, text::LineEnd end) {
    FTotal->bytes += length - FLength;
    FTotal->characters += characters - FCharacters;
    FLength = length;
    FCharacters = characters;
    FEnd = end;
  }
  // The line's end when it was last measured.
  text::LineEnd End() const { return FEnd; }

 private:
  std::shared_ptr<Total> FTotal;
  int64_t FLength;
  int64_t FCharacters;
  text::LineEnd FEnd = text::LineEnd::kCrLf;
};

StoredLengthCounter::StoredLengthCounter(QTextDocument* document)
    : QObject(document), FDocument(document), FTotal(std::make_shared<Total>()) {
  connect(document, &QTextDocument::contentsChange, this, &StoredLengthCounter::OnContentsChange);
  MeasureRange(0, document->characterCount());
}

StoredLengthCounter::~StoredLengthCounter() = default;

int64_t StoredLengthCounter::Length() const { return FTotal->bytes; }

int64_t StoredLengthCounter::Characters() const { return FTotal->characters; }

int64_t CountReadCharacters(QStringView text) {
  int64_t count = 0;
  for (const QChar c : text) count += !c.isLowSurrogate() && !c.isSpace();
  return count;
}

QTextBlockFormat NewLineFormat(const QTextCursor& cursor) {
  QTextBlockFormat format = cursor.blockFormat();
  format.clearProperty(kEndBeforeProperty);
  return format;
}

void BreakLine(QTextCursor* cursor) { InsertEditorText(cursor, u"\n"); }

void InsertEditorText(QTextCursor* cursor, QStringView text) {
  const bool lines = std::any_of(text.begin(), text.end(), IsBlockSeparator);
  if (!lines && cursor->selectionStart() >= cursor->block().position() &&
      cursor->selectionEnd() <= cursor->block().position() + cursor->block().length()) {
    cursor->insertText(text.toString());  // within one line
    return;
  }
  cursor->beginEditBlock();
  if (cursor->hasSelection()) {
    const LineJoinGuard guard(*cursor, /*joinsPrevious=*/false);
    cursor->removeSelectedText();
    guard.Restore(cursor->document());
  }
  const QTextBlockFormat format = NewLineFormat(*cursor);
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsBlockSeparator(text[i])) continue;
    if (i > start) cursor->insertText(text.mid(start, i - start).toString());
    if (i == text.size()) break;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    cursor->insertBlock(format, cursor->charFormat());
    start = i + 1;
  }
  cursor->endEditBlock();
}

LineJoinGuard::LineJoinGuard(const QTextCursor& cursor, bool joinsPrevious) {
  const QTextBlock first = cursor.document()->findBlock(cursor.selectionStart());
  const QTextBlock line = joinsPrevious && first.previous().isValid() ? first.previous() : first;
  FLine = line.blockNumber();
  FEnd = EndBefore(line);
}

void LineJoinGuard::Restore(QTextDocument* document) const {
  const QTextBlock line = document->findBlockByNumber(FLine);
  if (FLine > 0 && line.isValid() && EndBefore(line) != FEnd) SetEndBefore(line, FEnd);
}

void StoredLengthCounter::SetLineEnds(const text::LineEnds& ends) {
  if (ends.empty()) return;
  const QSignalBlocker quiet(FDocument);
  const bool modified = FDocument->isModified();
  const bool undo = FDocument->isUndoRedoEnabled();
  FDocument->setUndoRedoEnabled(false);
  QTextCursor cursor(FDocument);
  cursor.beginEditBlock();
  // Lines in a row with the same end take it in one change: a text of lone LFs in one.
  for (size_t first = 0, last = 0; first < ends.size(); first = last + 1) {
    last = first;
    while (last + 1 < ends.size() && ends[last + 1].line == ends[last].line + 1 &&
           ends[last + 1].end == ends[first].end) {
      ++last;
    }
    const QTextBlock from = FDocument->findBlockByNumber(int(ends[first].line) + 1);
    QTextBlock to = FDocument->findBlockByNumber(int(ends[last].line) + 1);
    if (!from.isValid()) break;  // the last line has no end
    if (!to.isValid()) to = FDocument->lastBlock();
    cursor.setPosition(from.position());
    cursor.setPosition(to.position(), QTextCursor::KeepAnchor);
    QTextBlockFormat end;
    end.setProperty(kEndBeforeProperty, int(ends[first].end));
    cursor.mergeBlockFormat(end);
    MeasureRange(from.previous().position(), to.previous().position());
  }
  cursor.endEditBlock();
  FDocument->setUndoRedoEnabled(undo);
  FDocument->setModified(modified);
}

text::LineEnds StoredLengthCounter::LineEnds() const {
  text::LineEnds ends;
  int64_t line = 0;
  for (QTextBlock block = FDocument->begin().next(); block.isValid(); block = block.next(), ++line) {
    const text::LineEnd end = EndBefore(block);
    if (end != text::LineEnd::kCrLf) ends.push_back({line, end});
  }
  return ends;
}

void StoredLengthCounter::OnContentsChange(int position, int removed, int added) {
  const QTextBlock first = FDocument->findBlock(position);
  const QTextBlock before = first.previous();
  // An edit never changes the end of the line before the one it starts in. Where Qt dropped an
  // empty line's block (its own and the end of the line above with it) and an edit route of
  // the editor's own did not put that end back, it is put back once the change is through, in
  // the same undo step (LineJoinGuard). Undo and redo give back formats as they were.
  if (removed > 0 && !FMending && FMendAt < 0 && before.isValid()) {
    const auto* data = static_cast<const BlockLength*>(before.userData());
    if (data != nullptr && data->End() != EndBefore(first)) {
      FMendAt = first.position();
      FMendEnd = data->End();
      FMendSteps = {FDocument->availableUndoSteps(), FDocument->availableRedoSteps()};
      QTimer::singleShot(0, this, &StoredLengthCounter::MendLineEnd);
    }
  }
  // Blocks that lost text or were joined lie at position; blocks that gained text, were split
  // off or were given back by undo lie in [position, position + added]; the line before them
  // ends as their first one's format says. Blocks removed whole have taken their length away.
  MeasureRange(before.isValid() ? before.position() : position, position + added);
}

void StoredLengthCounter::MendLineEnd() {
  const int at = std::exchange(FMendAt, -1);
  const QTextBlock block = FDocument->findBlock(at);
  // Only while nothing has happened since: joined to that change's undo step.
  if (at < 0 || block.position() != at ||
      FMendSteps != std::pair(FDocument->availableUndoSteps(), FDocument->availableRedoSteps())) {
    return;
  }
  FMending = true;
  QTextCursor cursor(FDocument);
  cursor.joinPreviousEditBlock();
  SetEndBefore(block, FMendEnd);
  cursor.endEditBlock();
  FMending = false;
}

void StoredLengthCounter::MeasureRange(int first, int last) {
  QTextBlock block = FDocument->findBlock(first);
  if (!block.isValid()) block = FDocument->begin();
  for (; block.isValid() && block.position() <= last; block = block.next()) {
    const QString line = block.text();
    const QTextBlock next = block.next();
    const text::LineEnd end = next.isValid() ? EndBefore(next) : text::LineEnd::kCrLf;
    const int64_t length =
        text::EditorStoredLength(line) + (!next.isValid() ? 0 : end == text::LineEnd::kCrLf ? 2 : 1);
    const int64_t characters = CountReadCharacters(line);
    auto* data = static_cast<BlockLength*>(block.userData());
    if (data == nullptr) {
      data = new BlockLength(FTotal, 0, 0);
      block.setUserData(data);
    }
    data->Set(length, characters, end);
  }
}

}  // namespace veltrane
