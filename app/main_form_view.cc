// The View menu's two toggles and Exit.
#include "app/main_form.h"

#include <QAction>
#include <QStatusBar>
#include <QToolBar>

namespace veltrane {

void TMainForm::ToolsMenuItemClick() {
  // isHidden, not isVisible: the window itself may not be on screen yet.
  const bool show = ToolBar->isHidden();
  ToolBar->setVisible(show);
  ToolsMenuItem->setChecked(show);
}

void TMainForm::StatusMenuItemClick() {
  const bool show = statusBar()->isHidden();
  statusBar()->setVisible(show);
  StatusMenuItem->setChecked(show);
}

// Closing runs FormClose through closeEvent.
void TMainForm::ExitMenuItemClick() { close(); }

}  // namespace veltrane
