#include "app/stored_length_counter.h"

#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

#include "text/codepage.h"

namespace veltrane {

struct StoredLengthCounter::Total {
  int64_t bytes = 0;
};

// Lives with its block: Qt deletes a block's user data when it removes the block, which is the
// only moment the block's length can still be taken off the total.
class StoredLengthCounter::BlockLength : public QTextBlockUserData {
 public:
  BlockLength(std::shared_ptr<Total> total, int64_t length)
      : FTotal(std::move(total)), FLength(length) {
    FTotal->bytes += FLength;
  }
  ~BlockLength() override { FTotal->bytes -= FLength; }

  void Set(int64_t length) {
    FTotal->bytes += length - FLength;
    FLength = length;
  }

 private:
  std::shared_ptr<Total> FTotal;
  int64_t FLength;
};

StoredLengthCounter::StoredLengthCounter(QTextDocument* document)
    : QObject(document), FDocument(document), FTotal(std::make_shared<Total>()) {
  connect(document, &QTextDocument::contentsChange, this, &StoredLengthCounter::OnContentsChange);
  MeasureRange(0, document->characterCount());
}

StoredLengthCounter::~StoredLengthCounter() = default;

int64_t StoredLengthCounter::Length() const { return FTotal->bytes; }

void StoredLengthCounter::OnContentsChange(int position, int /*removed*/, int added) {
  // Blocks that lost text or were joined lie at position; blocks that gained text or were split
  // off lie in [position, position + added]. Blocks removed whole have taken their length away.
  MeasureRange(position, position + added);
}

void StoredLengthCounter::MeasureRange(int first, int last) {
  QTextBlock block = FDocument->findBlock(first);
  if (!block.isValid()) block = FDocument->begin();
  for (; block.isValid() && block.position() <= last; block = block.next()) {
    QTextBlock next = block.next();
    // Every block but the last ends in a line break, stored as CR LF.
    const int64_t length = text::EditorStoredLength(block.text()) + (next.isValid() ? 2 : 0);
    if (auto* data = static_cast<BlockLength*>(block.userData())) {
      data->Set(length);
    } else {
      block.setUserData(new BlockLength(FTotal, length));
    }
  }
}

}  // namespace veltrane
