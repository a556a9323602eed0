#include "app/file_commands/append_progress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QProgressDialog>

#include "app/error_display.h"

namespace veltrane {

namespace {

int gDelayForTesting = -1;
int gIntervalForTesting = -1;

}  // namespace

AppendProgress::AppendProgress(QWidget* parent, int total, QString label)
    : FParent(parent), FTotal(total),
      FLabel(label.isEmpty() ? QString::fromUtf8("正在追加文件 %1 / %2") : std::move(label)) {
  FClock.start();
}

AppendProgress::~AppendProgress() {
  delete FDialog;
  if (FCursorPushed) QApplication::restoreOverrideCursor();
}

void AppendProgress::SetTimingForTesting(int delayMs, int intervalMs) {
  gDelayForTesting = delayMs;
  gIntervalForTesting = intervalMs;
}

bool AppendProgress::Continue(int done) {
  if (FCancelled) return false;
  const int delay = gDelayForTesting >= 0 ? gDelayForTesting : kDelayMs;
  const int interval = gIntervalForTesting >= 0 ? gIntervalForTesting : kIntervalMs;
  const qint64 now = FClock.elapsed();
  if (FDialog == nullptr) {
    if (now < delay) return true;
    FDialog = new QProgressDialog(FLabel.arg(done + 1).arg(FTotal), QString::fromUtf8("取消"), 0,
                                  FTotal, FParent);
    FDialog->setWindowTitle(ApplicationTitle());
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setMinimumDuration(0);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->show();
    // The run goes on, but Cancel can be clicked: the arrow with the busy sign, not the plain
    // busy cursor of the command.
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    FCursorPushed = true;
  } else if (now - FLastUpdate < interval) {
    return true;
  }
  FLastUpdate = now;
  FDialog->setLabelText(FLabel.arg(done + 1).arg(FTotal));
  FDialog->setValue(done);
  // Paint the dialog and take a click on Cancel; the window below is blocked meanwhile.
  QCoreApplication::processEvents();
  FCancelled = FDialog->wasCanceled();
  return !FCancelled;
}

}  // namespace veltrane
