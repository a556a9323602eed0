#include "app/stored_length_counter.h"

#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

#include "text/codepage.h"

namespace veltrane {

namespace {

constexpr int kNewBlock = -1;  // Qt's user state of a block nobody has given one

int64_t EndLength(const QTextBlock& block) {
  if (!block.next().isValid()) return 0;  // the last line has no end
  const int state = block.userState();
  return state == int(text::LineEnd::kCr) || state == int(text::LineEnd::kLf) ? 1 : 2;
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

  void Set(int64_t length, int64_t characters) {
    FTotal->bytes += length - FLength;
    FTotal->characters += characters - FCharacters;
    FLength = length;
    FCharacters = characters;
  }

 private:
  std::shared_ptr<Total> FTotal;
  int64_t FLength;
  int64_t FCharacters;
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

void StoredLengthCounter::SetLineEnds(const text::LineEnds& ends) {
  for (const text::LineEndAt& at : ends) {
    QTextBlock block = FDocument->findBlockByNumber(int(at.line));
    if (!block.isValid()) continue;
    block.setUserState(int(at.end));
    MeasureRange(block.position(), block.position());
  }
}

text::LineEnds StoredLengthCounter::LineEnds() const {
  text::LineEnds ends;
  for (QTextBlock block = FDocument->begin(); block.isValid(); block = block.next()) {
    const int state = block.userState();
    if (state == int(text::LineEnd::kCr) || state == int(text::LineEnd::kLf)) {
      ends.push_back({block.blockNumber(), text::LineEnd(state)});
    }
  }
  return ends;
}

void StoredLengthCounter::OnContentsChange(int position, int removed, int added) {
  // Lines broken or inserted at position: the end of the line that was there belongs after the
  // last piece. Joined lines already carry the end of the last one, as they should. A change
  // of formats only (as many characters added as removed) makes no new lines.
  if (added != removed) {
    QTextBlock first = FDocument->findBlock(position);
    QTextBlock last = FDocument->findBlock(position + added);
    if (first.isValid() && last.isValid() && first != last && last.userState() == kNewBlock &&
        first.userState() != kNewBlock) {
      last.setUserState(first.userState());
      first.setUserState(kNewBlock);
    }
  }
  // Blocks that lost text or were joined lie at position; blocks that gained text or were split
  // off lie in [position, position + added]. Blocks removed whole have taken their length away.
  MeasureRange(position, position + added);
}

void StoredLengthCounter::MeasureRange(int first, int last) {
  QTextBlock block = FDocument->findBlock(first);
  if (!block.isValid()) block = FDocument->begin();
  for (; block.isValid() && block.position() <= last; block = block.next()) {
    const QString line = block.text();
    const int64_t length = text::EditorStoredLength(line) + EndLength(block);
    const int64_t characters = CountReadCharacters(line);
    if (auto* data = static_cast<BlockLength*>(block.userData())) {
      data->Set(length, characters);
    } else {
      block.setUserData(new BlockLength(FTotal, length, characters));
    }
  }
}

}  // namespace veltrane
