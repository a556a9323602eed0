// The busy cursor over the program's windows while the program works without taking input: a
// load, a store, a search, a print job. Put one on the stack around work that can take longer
// than a moment (about 100 ms) and shows no progress dialog of its own; the cursor goes back when
// it leaves scope, also on an early return. Nested ones show one busy cursor.
//
// A box or dialog opened meanwhile wants the user's answer, so it is shown with the normal
// cursor: the message boxes of app/message_boxes.h and the progress dialogs take care of that
// with NormalCursorWhileAsking.
#ifndef VELTRANE_DIALOGS_BUSY_CURSOR_H_
#define VELTRANE_DIALOGS_BUSY_CURSOR_H_

namespace veltrane {

class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // True while any BusyCursor is in scope and no NormalCursorWhileAsking is.
  static bool Shown();
};

// The normal cursor for as long as it is in scope, over a busy one if one is shown.
class NormalCursorWhileAsking {
 public:
  NormalCursorWhileAsking();
  ~NormalCursorWhileAsking();
  NormalCursorWhileAsking(const NormalCursorWhileAsking&) = delete;
  NormalCursorWhileAsking& operator=(const NormalCursorWhileAsking&) = delete;

 private:
  bool FPushed = false;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_BUSY_CURSOR_H_
