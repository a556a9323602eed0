// Where the program's dialogs appear.
#ifndef VELTRANE_DIALOGS_WINDOW_PLACEMENT_H_
#define VELTRANE_DIALOGS_WINDOW_PLACEMENT_H_

class QWidget;

namespace veltrane {

// Moves the top-level window so that it stands in the middle of the screen it is on (the
// primary screen before it is shown), on the screen's usable area.
void CenterOnScreen(QWidget* window);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_WINDOW_PLACEMENT_H_
