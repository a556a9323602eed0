// Progress of a command that works through a list of files (Append): a modal progress dialog
// with a Cancel button that appears only once the run has taken a moment, so that a few files
// go through without a flash of it.
#ifndef VELTRANE_APP_FILE_COMMANDS_APPEND_PROGRESS_H_
#define VELTRANE_APP_FILE_COMMANDS_APPEND_PROGRESS_H_

#include <QElapsedTimer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace veltrane {

class AppendProgress {
 public:
  // The dialog appears once the run has taken this long, and is updated (painted, a click on
  // Cancel taken) at most this often: every update also repaints the window below, which costs
  // more than loading a file.
  static constexpr int kDelayMs = 400;
  static constexpr int kIntervalMs = 100;

  // total: the number of files; parent: the window the dialog is modal over. label: the
  // dialog's text with %1 for the item being done and %2 for the total (default: appending files).
  AppendProgress(QWidget* parent, int total, QString label = {});
  ~AppendProgress();
  AppendProgress(const AppendProgress&) = delete;
  AppendProgress& operator=(const AppendProgress&) = delete;

  // Called before file `done` (counted from 0): shows the dialog when it is due, updates it when
  // an update is due and lets it take the user's click. False once the user cancelled: the run
  // stops there, before that file.
  bool Continue(int done);

  // Tests: the delay and update interval for progress made from now on (negative: the defaults).
  static void SetTimingForTesting(int delayMs, int intervalMs);

 private:
  QWidget* FParent;
  int FTotal;
  QString FLabel;
  QProgressDialog* FDialog = nullptr;
  QElapsedTimer FClock;
  qint64 FLastUpdate = 0;
  bool FCancelled = false;
  bool FCursorPushed = false;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_FILE_COMMANDS_APPEND_PROGRESS_H_
