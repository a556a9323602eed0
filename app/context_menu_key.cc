#include "app/context_menu_key.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace veltrane {

bool ContextMenuKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
  // The application's filter sees the key once for each object it is offered to; only the
  // focused widget's turn counts.
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr || watched != focus) return false;
  QWindow* window = focus->window()->windowHandle();
  if (window == nullptr) return false;
  // The window hands a keyboard request to its focused widget at the text cursor or the
  // current item, exactly as for the Menu key.
  QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint(), key->modifiers());
  QCoreApplication::sendEvent(window, &request);
  return true;
}

}  // namespace veltrane
