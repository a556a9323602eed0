// Where the reader left each title, restored when the title is shown again, and the back and
// forward walk between the titles shown in this session.
//
// The window tells it when a title is left (after the switch has stored the text, while the
// editor still shows it) and when one is shown; it keeps the places in memory and writes them to
// the side file beside the library (library/reading_positions.h) now and then while reading, off
// the window's thread, and once more at close. Writing the side file can fail without a word: it
// only ever holds convenience, never a text.
//
// Threads. Everything here runs on the GUI thread but the write of the side file: it gets the
// encoded bytes and the file's name by value and shares only the Env, which must take a call
// from that thread (the real ones are system calls without state of their own). At most one write runs at a time; WaitForWrite joins it (before the
// close writes the last places, and in the destructor).
#ifndef VELTRANE_APP_LIBRARY_SESSION_READING_PLACES_H_
#define VELTRANE_APP_LIBRARY_SESSION_READING_PLACES_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <vector>

#include <QObject>

#include "app/library_session/title_history.h"
#include "library/outline.h"
#include "library/reading_positions.h"

class QPlainTextEdit;
class QTimer;
class QWidget;

namespace veltrane {

class Env;
class LibraryStore;
class TitleModel;

class ReadingPlaces : public QObject {
  Q_OBJECT

 public:
  // storedLength gives the editor's text length in stored bytes (the status bar's count).
  ReadingPlaces(LibraryStore* store, TitleModel* model, QPlainTextEdit* editor,
                std::function<int32_t()> storedLength, QObject* parent);
  ~ReadingPlaces() override;

  // After the library has opened: reads the side file (env nullptr: the real file system).
  void Open(Env* env = nullptr);
  // node's text is in the editor, stored as it stands: remember where the reader is in it.
  void Leave(Outline::Node* node);
  // node's text has just been put into the editor: go back to where the reader left it.
  // passing: the title was only passed on the way (arrow keys); it joins the history after
  // kSettleMs on screen, or when Choose is called.
  void Arrive(Outline::Node* node, bool passing = false);
  // The title shown was chosen (Enter): it joins the history now.
  void Choose();
  static constexpr int kSettleMs = 1000;
  // Compaction moves every record: the places follow their titles.
  void BeforeCompaction();
  void AfterCompaction();
  // At close: the current place and every change written out now.
  void Flush();

  // The mouse's back and forward buttons over widget ask for BackRequested / ForwardRequested.
  void WatchMouseButtons(QWidget* widget);

  TitleHistory& History() { return FHistory; }
  ReadingPositions& Positions() { return FPositions; }
  // Milliseconds between writes while reading.
  static constexpr int kWriteIntervalMs = 3000;

 signals:
  // The mouse's back and forward buttons over the outline or the text.
  void BackRequested();
  void ForwardRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CaptureCurrent();
  void WriteInBackground();
  void WaitForWrite();
  void ForgetRemoved(const QModelIndex& parent, int first, int last);

  LibraryStore* FStore;
  TitleModel* FModel;
  QPlainTextEdit* FEditor;
  std::function<int32_t()> FStoredLength;
  Env* FEnv = nullptr;
  std::filesystem::path FFile;
  ReadingPositions FPositions;
  TitleHistory FHistory;
  QTimer* FTimer = nullptr;
  QTimer* FSettle = nullptr;
  std::future<void> FWrite;
  ReadingPositions::Moving FCompacting;
};

// The caret and the first character on screen, as character offsets into the editor's text.
void CaptureEditorPlace(const QPlainTextEdit* editor, int32_t* caret, int32_t* top);
// Scrolls so that top's line is the first on screen and puts the caret at caret; offsets past
// the end of the text go to its end, and one between the two halves of a character (a place
// kept from before the text changed, a hand-made side file) to the character's start.
void RestoreEditorPlace(QPlainTextEdit* editor, int32_t caret, int32_t top);

}  // namespace veltrane

#endif  // VELTRANE_APP_LIBRARY_SESSION_READING_PLACES_H_
