// Shift+F10 opens the context menu of the widget with the keyboard focus, as the Menu key does:
// the habit of Windows users and of other Linux desktop programs, which Qt leaves to the Menu
// key alone on X11 and Wayland.
#ifndef VELTRANE_APP_CONTEXT_MENU_KEY_H_
#define VELTRANE_APP_CONTEXT_MENU_KEY_H_

#include <QObject>

namespace veltrane {

// Installed on the application, it turns Shift+F10 into the keyboard's context menu request of
// the focused widget's window (the widget then opens its menu where the Menu key would).
class ContextMenuKey : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_CONTEXT_MENU_KEY_H_
