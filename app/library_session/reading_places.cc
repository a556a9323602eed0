/*
 * Records where the reader is in each title, keyed by the offset of the title's text, and puts the
 * editor back there on return. Leave stores a caret, a top position and the stored length; Arrive
 * looks them up by offset and current length. A repeating timer captures the open title and hands
 * encoded bytes to one background write, which Flush and the destructor wait for. Arrive and
 * Choose also feed the title history, and rows about to leave the model are taken out of it.
 */
#include "app/library_session/reading_places.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "library/env.h"
#include "library/library_store.h"
#include "outline/title_model.h"

namespace veltrane {

void CaptureEditorPlace(const QPlainTextEdit* editor, int32_t* caret, int32_t* top) {
  *caret = editor->textCursor().position();
  *top = editor->cursorForPosition(QPoint(0, 0)).position();
}

namespace {

// A place within the text and on a character's start: typing between the two halves of a
// character would store neither half.
int CharacterStart(const QTextDocument* document, int32_t position) {
  // characterCount includes the closing paragraph separator: "abc" counts 4, so end is 3, the
  // place after the last letter.
  const int end = std::max(document->characterCount() - 1, 0);
  const int at = std::clamp<int>(position, 0, end);
  const QTextBlock block = document->findBlock(at);
  const QString text = block.text();
  // QString holds UTF-16 units. If a block starts at 4 with a surrogate pair, position 5 gives
  // inBlock 1, a low surrogate, and the result is 4.
  const int inBlock = at - block.position();
  if (inBlock > 0 && inBlock < text.size() && text[inBlock].isLowSurrogate() &&
      text[inBlock - 1].isHighSurrogate()) {
    return at - 1;
  }
  return at;
}

}  // namespace

void RestoreEditorPlace(QPlainTextEdit* editor, int32_t caret, int32_t top) {
  QScrollBar* bar = editor->verticalScrollBar();
  QTextCursor cursor(editor->document());
  // From the end of the text, bringing top into view scrolls it to the first line on screen.
  bar->setValue(bar->maximum());
  cursor.setPosition(CharacterStart(editor->document(), top));
  editor->setTextCursor(cursor);
  // Read before the caret is placed, because the next setTextCursor may scroll again.
  const int scrolled = bar->value();
  cursor.setPosition(CharacterStart(editor->document(), caret));
  editor->setTextCursor(cursor);
  // A caret off the screen must not pull the view away from where the reader was.
  bar->setValue(scrolled);
}

ReadingPlaces::ReadingPlaces(LibraryStore* store, TitleModel* model, QPlainTextEdit* editor,
                             std::function<int32_t()> storedLength, QObject* parent)
    : QObject(parent), FStore(store), FModel(model), FEditor(editor),
      FStoredLength(std::move(storedLength)) {
  FTimer = new QTimer(this);
  FTimer->setInterval(kWriteIntervalMs);
  connect(FTimer, &QTimer::timeout, this, [this] {
    CaptureCurrent();
    WriteInBackground();
  });
  FSettle = new QTimer(this);
  FSettle->setSingleShot(true);
  FSettle->setInterval(kSettleMs);
  connect(FSettle, &QTimer::timeout, this, [this] { FHistory.Settle(); });
  // Connected to the signal sent before the removal, while the model can still turn the rows into
  // nodes.
  connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ReadingPlaces::ForgetRemoved);
  WatchMouseButtons(FEditor->viewport());
}

void ReadingPlaces::WatchMouseButtons(QWidget* widget) { widget->installEventFilter(this); }

// Places changed since the last write are not saved here; that is the work of Flush.
ReadingPlaces::~ReadingPlaces() { WaitForWrite(); }

void ReadingPlaces::Open(Env* env) {
  // Until this is set, Flush and WriteInBackground return early, so a library that was not opened
  // gets no side file written.
  FEnv = env != nullptr ? env : Env::Default();
  FFile = ReadingPositions::FileFor(FStore->Paths().outline);
  FPositions.Load(FEnv, FFile);
  FTimer->start();
}

void ReadingPlaces::Leave(Outline::Node* node) {
  // With unsaved edits the caret and length would describe text that the record does not hold yet,
  // so nothing is remembered.
  if (node == nullptr || FEditor->document()->isModified()) return;
  const int32_t offset = FStore->GetOutline().TextOffset(node);
  if (offset == Outline::kNoText) return;
  ReadingPosition position;
  position.offset = offset;
  position.length = FStoredLength();
  CaptureEditorPlace(FEditor, &position.caret, &position.top);
  FPositions.Set(position);
}

void ReadingPlaces::CaptureCurrent() { Leave(FStore->CurrentNode()); }

void ReadingPlaces::Choose() {
  // Without the stop, the timer would still fire for a title that has already been added.
  FSettle->stop();
  FHistory.Settle();
}

void ReadingPlaces::Arrive(Outline::Node* node, bool passing) {
  if (passing && node != nullptr) {
    FHistory.Glanced(node);
    // Starting a running timer begins its interval again: passing five titles at 200 ms each adds
    // only the last, once it has stayed for kSettleMs.
    FSettle->start();
  } else {
    FSettle->stop();
    FHistory.Arrived(node);
  }
  if (node == nullptr) return;
  const int32_t offset = FStore->GetOutline().TextOffset(node);
  if (offset == Outline::kNoText) return;
  if (const std::optional<ReadingPosition> position = FPositions.Find(offset, FStoredLength())) {
    RestoreEditorPlace(FEditor, position->caret, position->top);
  }
}

void ReadingPlaces::BeforeCompaction() {
  // Captured while the title still has its old offset; the wait then lets a running write finish
  // before the places are taken out.
  CaptureCurrent();
  WaitForWrite();
  FCompacting = FPositions.TakeForCompaction(FStore->GetOutline());
}

void ReadingPlaces::AfterCompaction() {
  // Whether the compaction worked or not, each title's current offset is its record.
  FPositions.PutBackAfterCompaction(FStore->GetOutline(), FCompacting);
  FCompacting.clear();
}

void ReadingPlaces::Flush() {
  // The order matters: no new tick can start a write, the last place is captured, and an older
  // write ends before this one goes to the same file.
  FTimer->stop();
  CaptureCurrent();
  WaitForWrite();
  if (FEnv == nullptr || !FPositions.Changed()) return;
  (void)ReadingPositions::Write(FEnv, FFile, FPositions.Encode());
  FPositions.MarkSaved();
}

void ReadingPlaces::WriteInBackground() {
  if (FEnv == nullptr || !FPositions.Changed()) return;
  // A write still running makes this tick do nothing; the places stay marked as changed for a
  // later tick. Replacing an unfinished std::async future would block the window here.
  if (FWrite.valid() && FWrite.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  // The bytes are made here; only the writing and syncing run on the other thread.
  std::string bytes = FPositions.Encode();
  // Cleared before the write starts, so a place set while it runs counts as a new change.
  FPositions.MarkSaved();
  FWrite = std::async(std::launch::async, [env = FEnv, file = FFile, bytes = std::move(bytes)] {
    (void)ReadingPositions::Write(env, file, bytes);
  });
}

void ReadingPlaces::WaitForWrite() {
  // wait, unlike get, leaves the future valid, so this can be called again; before the first write
  // there is nothing to wait for.
  if (FWrite.valid()) FWrite.wait();
}

void ReadingPlaces::ForgetRemoved(const QModelIndex& parent, int first, int last) {
  const Outline& outline = FStore->GetOutline();
  std::vector<const Outline::Node*> roots;
  for (int row = first; row <= last; ++row) {
    if (const Outline::Node* node = FModel->NodeOf(FModel->index(row, 0, parent))) roots.push_back(node);
  }
  // Titles below a removed row go with it, so each entry is tested against every removed root and
  // not just compared with it.
  FHistory.Remove([&](const Outline::Node* node) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const Outline::Node* root) { return outline.Contains(root, node); });
  });
}

bool ReadingPlaces::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::BackButton) {
      emit BackRequested();
      // The press is consumed, so the widget under the mouse does not handle it as well.
      return true;
    }
    if (button == Qt::ForwardButton) {
      emit ForwardRequested();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace veltrane
