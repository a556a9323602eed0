// The View menu's two toggles and Exit.
#include "app/main_form.h"

#include <QAction>
#include <QStatusBar>
#include <QToolBar>

namespace veltrane {

// isHidden, not isVisible: the window itself may not be on screen yet.
void TMainForm::ToolsMenuItemClick() { ShowToolBar(ToolBar->isHidden()); }

void TMainForm::StatusMenuItemClick() { ShowStatusBar(statusBar()->isHidden()); }

void TMainForm::ShowToolBar(bool visible) {
  ToolBar->setVisible(visible);
  ToolsMenuItem->setChecked(visible);
}

void TMainForm::ShowStatusBar(bool visible) {
  statusBar()->setVisible(visible);
  StatusMenuItem->setChecked(visible);
}

// Closing runs FormClose through closeEvent.
void TMainForm::ExitMenuItemClick() { close(); }

}  // namespace veltrane
