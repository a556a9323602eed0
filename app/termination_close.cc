#include "app/termination_close.h"

#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QList>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "app/unattended_messages.h"
#include "library/library_store.h"

namespace veltrane {

namespace {

// Time for a cancelled dialog's event loop to return before the next look.
constexpr int kUnwindMs = 50;
// Time between attempts while the window holds its close back.
constexpr int kBusyRetryMs = 100;
// After this long with dialogs or event loops that do not go away, the window is closed from
// where the program stands: storing the text matters more than a command left half-done.
constexpr qint64 kUnwindLimitMs = 10000;

}  // namespace

TerminationClose::TerminationClose(TMainForm* window, UnattendedMessages* messages,
                                   ExitFunction exit, QObject* parent)
    : QObject(parent), FWindow(window), FMessages(messages), FExit(std::move(exit)) {}

void TerminationClose::Arm() {
  FArmed = true;
  if (FRequested) StepLater(0);
}

void TerminationClose::Request() {
  if (FRequested) return;
  FRequested = true;
  FSince.start();
  FMessages->ResetFailures();
  Step();
}

void TerminationClose::CommitData(QSessionManager&) {
  // Qt asks for the data to be stored before this returns; what cannot be done yet follows
  // through the event loop as for a signal.
  Request();
}

void TerminationClose::FollowSession() {
#if QT_CONFIG(sessionmanager)
  // Direct: the session manager expects the data stored when the signal returns.
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TerminationClose::CommitData,
          Qt::DirectConnection);
#endif
}

void TerminationClose::StepLater(int delayMs) {
  if (FStepQueued) return;
  FStepQueued = true;
  QTimer::singleShot(delayMs, this, [this] {
    FStepQueued = false;
    Step();
  });
}

bool TerminationClose::CancelOpenWork() {
  bool cancelled = false;
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    cancelled = true;
    if (QApplication::activePopupWidget() == popup) break;
  }
  QDrag::cancel();
  // A long command (Append, Compact) shows its progress and lets events in while it works; the
  // window is closed only once it is over. One with a Cancel button is stopped as if the user
  // clicked it; the compaction, which has none, runs to its end.
  const QList<QProgressDialog*> running = FWindow->findChildren<QProgressDialog*>();
  for (QProgressDialog* progress : running) {
    if (!progress->wasCanceled() && progress->findChild<QAbstractButton*>() != nullptr) {
      progress->cancel();
    }
  }
  if (!running.isEmpty()) return true;
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    cancelled = true;
  }
  return cancelled;
}

void TerminationClose::Step() {
  if (FFinished) return;
  const bool late = FSince.elapsed() >= kUnwindLimitMs;
  if (CancelOpenWork() && !late) {
    StepLater(kUnwindMs);
    return;
  }
  if (!FArmed) return;
  // Inside a nested event loop (a dialog's, a drag's) a command of the window waits for it to
  // return; it is closed under that command only when the loop does not go away.
  if (QThread::currentThread()->loopLevel() > 1 && !late) {
    StepLater(kUnwindMs);
    return;
  }
  CloseWindow();
}

void TerminationClose::CloseWindow() {
  FMessages->SetUnattended(true);
  bool closed = FWindow->close();
  if (!closed && FMessages->Failures() > 0) {
    // A user would make room and close again; here the outline is stored when it was the text
    // that failed, and the second close ends without what could not be stored.
    LibrarySession& session = FWindow->Session();
    if (session.LibraryOpen() && session.Store().OutlineChanged()) {
      session.StoreOk(session.Store().SaveOutline());
    }
    closed = FWindow->close();
  }
  FMessages->SetUnattended(false);
  if (closed || FMessages->Failures() > 0) {
    Finish(FMessages->Failures() > 0 ? 1 : 0);
  } else {
    StepLater(kBusyRetryMs);
  }
}

void TerminationClose::Finish(int code) {
  FFinished = true;
  FCode = code;
  FExit(code);
}

}  // namespace veltrane
