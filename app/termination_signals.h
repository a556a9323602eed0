// The requests to end that reach a program from outside its window: SIGTERM (logout, shutdown,
// `kill`), SIGHUP (the terminal or session went away) and SIGINT (Ctrl+C in a terminal).
//
// The handler itself only writes the signal's number into a socket pair; a QSocketNotifier on
// the other end turns it into Requested in the event loop, where the program may do real work.
// One instance at a time; the destructor puts the previous handlers back. On Windows the same
// requests come as console control events (closing the console the program runs with, Ctrl+C,
// logoff, shutdown), when it has a console; Requested then carries the event's number.
#ifndef VELTRANE_APP_TERMINATION_SIGNALS_H_
#define VELTRANE_APP_TERMINATION_SIGNALS_H_

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace veltrane {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Installs the handlers. On failure (no socket pair, a handler refused, another instance
  // installed) returns false with the reason in error and leaves the default handlers.
  bool Install(QString* error);

 signals:
  // In the event loop, once per signal received.
  void Requested(int signalNumber);

 private:
  void ReadSignals();

  QSocketNotifier* FNotifier = nullptr;
  bool FInstalled = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_TERMINATION_SIGNALS_H_
