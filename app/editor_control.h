// The editor of the main window (RichEdit): a plain-text editor that takes in only what it can
// store.
//
// Whatever enters it from outside (paste by any route, drop, an input method's commit) goes
// through text::IncomingEditorText: no NULs, the four structural characters as stand-ins, no
// half of a character. Text copied from one of this program's editors comes back as it was,
// stray bytes kept from a stored text included (they are stored as bytes only while they stand
// alone, text/codepage.h). A
// paste or drop with nothing to insert does nothing: no data at all (a clipboard nobody has
// filled yet, as right after login, which Qt 6.4's own paste does not survive), or data
// without text. Copy and drag give the text with stand-ins turned back into their characters.
// Each line keeps its own end through every edit and undo (stored_length_counter.h): the line
// breaks Enter, paste and drop make end in CR LF, and Backspace and Delete that join lines keep
// the end of the line above.
#ifndef VELTRANE_APP_EDITOR_CONTROL_H_
#define VELTRANE_APP_EDITOR_CONTROL_H_

#include <functional>

#include <QPlainTextEdit>
#include <QTextBlock>

class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace veltrane {

class EditorControl : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit EditorControl(QWidget* parent = nullptr);

  // Public for tests: source may be nullptr.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

  // What the editor shows is what is stored: where an edit has put a stray byte kept from the
  // stored text before bytes it would pair with (or left half of a character), the editor shows
  // U+FFFD in its place, as storing writes it (text/codepage.h), in the same undo step as the
  // edit. Runs after each key, paste, drop and input method commit, and for any other change
  // of the text once control returns to the event loop.
  void ShowAsStored();

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void NoteChange(int position, int removed, int added);
  // Whether the lines from the one before from to the one after to hold a lone surrogate.
  bool NearStrayBytes(int from, int to) const;
  // Runs edit, a change at the caret (given as a cursor; the editor's caret is set from it
  // afterwards), and shows its lines as stored in the same undo step. incomingHalves: the edit
  // brings lone surrogates of its own. Nothing that moves the editor's caret, Qt's own key
  // handling included, runs inside it: the editor reads the layout of the caret's line, which
  // Qt brings up to date only when the undo step's edit block ends (an input method's commit
  // still does, within its line).
  void EditAtCaret(const std::function<void(QTextCursor*)>& edit, bool incomingHalves);
  // Replaces the units of the lines first..last that storing writes as U+FFFD; joinPrevious
  // joins that to the last undo step, else it is part of an edit block already open.
  bool ReplaceUnstorable(QTextBlock first, const QTextBlock& last, bool joinPrevious);

  int FChangedFrom = -1;  // the changed stretch not yet looked at, or -1
  int FChangedTo = -1;
  bool FShowing = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_EDITOR_CONTROL_H_
