// Ends the program at a request from outside its window (a termination signal, the session
// ending) the way the user's own close would: the main window closes, so the editor's text, the
// outline and the settings are stored, and then the event loop ends.
//
// What stands in the way is taken down first: an open menu, a drag, a modal dialog or message box
// (each as if cancelled by the user), a long command that shows its progress (stopped through its
// Cancel button, or awaited), so that no command is left half-done under the close. While
// the window closes, its messages are unattended (UnattendedMessages): nobody will answer a box.
// A close that fails does not keep the program: what can still be stored is (the outline when
// only the text failed), then the program ends with code 1. A close the window holds back
// without a failure is tried again until it goes through.
#ifndef VELTRANE_APP_TERMINATION_CLOSE_H_
#define VELTRANE_APP_TERMINATION_CLOSE_H_

#include <functional>

#include <QElapsedTimer>
#include <QObject>

class QSessionManager;

namespace veltrane {

class TMainForm;
class UnattendedMessages;

class TerminationClose : public QObject {
  Q_OBJECT

 public:
  // Ends the event loop with the code; the program passes QCoreApplication::exit.
  using ExitFunction = std::function<void(int code)>;

  // window and messages (the ones window shows its boxes through) are not owned and must
  // outlive this object.
  TerminationClose(TMainForm* window, UnattendedMessages* messages, ExitFunction exit,
                   QObject* parent = nullptr);

  // The window is closed only once the program's event loop runs: before that the window may
  // still be opening its library. Requests that came earlier are carried out from here on.
  void Arm();
  // A request to end; further ones while it is carried out change nothing.
  void Request();
  // The session manager's request to store everything before the session ends: the window is
  // closed right away when nothing stands in the way.
  void CommitData(QSessionManager& manager);
  // Connects the application's commitDataRequest to CommitData where Qt manages sessions (X11
  // session managers, the end of a Windows session).
  void FollowSession();

  bool Requested() const { return FRequested; }
  bool Finished() const { return FFinished; }
  // The code the program ends with: execResult when no request ended it.
  int Result(int execResult) const { return FFinished ? FCode : execResult; }

 private:
  void Step();
  void StepLater(int delayMs);
  // Cancels the menus, drags, long commands and modal dialogs that are open; true when there
  // were any (the close then waits for them to be gone).
  bool CancelOpenWork();
  void CloseWindow();
  void Finish(int code);

  TMainForm* FWindow;
  UnattendedMessages* FMessages;
  ExitFunction FExit;
  QElapsedTimer FSince;
  bool FArmed = false;
  bool FRequested = false;
  bool FStepQueued = false;
  bool FFinished = false;
  int FCode = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_TERMINATION_CLOSE_H_
