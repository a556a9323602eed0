/*
 * Shows a window-modal progress dialog for a batch of files, but only once the work has outlasted
 * a delay counted from construction. The caller reports progress through Continue and stops as
 * soon as it returns false; a cancel is remembered, so later calls return false at once.
 */
#include "app/append_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "app/error_display.h"

namespace veltrane {

namespace {

int gDelayForTesting = -1;

}  // namespace

AppendProgress::AppendProgress(QWidget* parent, int total) : FParent(parent), FTotal(total) {
  FClock.start();
}

AppendProgress::~AppendProgress() { delete FDialog; }

void AppendProgress::SetDelayForTesting(int ms) { gDelayForTesting = ms; }

bool AppendProgress::Continue(int done) {
  if (FCancelled) return false;
  const int delay = gDelayForTesting >= 0 ? gDelayForTesting : kDelayMs;
  if (FDialog == nullptr) {
    if (FClock.elapsed() < delay) return true;
    FDialog = new QProgressDialog(QString::fromUtf8("正在追加文件……"), QString::fromUtf8("取消"), 0,
                                  FTotal, FParent);
    FDialog->setWindowTitle(ApplicationTitle());
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself when the value reaches FTotal.
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->show();
  }
  // With done 0 and FTotal 5 the label reads 1 / 5.
  FDialog->setLabelText(QString::fromUtf8("正在追加文件 %1 / %2").arg(done + 1).arg(FTotal));
  FDialog->setValue(done);
  // Paint the dialog and take a click on Cancel; the window below is blocked meanwhile.
  QCoreApplication::processEvents();
  FCancelled = FDialog->wasCanceled();
  return !FCancelled;
}

}  // namespace veltrane
