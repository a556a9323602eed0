/*
 * Scoped guards over Qt's stack of override cursors: each destructor undoes its own constructor's
 * push, so nested guards must end in reverse order.
 */
#include "dialogs/busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace veltrane {

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

bool BusyCursor::Shown() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

NormalCursorWhileAsking::NormalCursorWhileAsking() {
  if (QApplication::overrideCursor() == nullptr) return;
  QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  // Remembered so that the destructor pops only what was pushed here.
  FPushed = true;
}

NormalCursorWhileAsking::~NormalCursorWhileAsking() {
  if (FPushed) QApplication::restoreOverrideCursor();
}

}  // namespace veltrane
