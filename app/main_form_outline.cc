// Title commands: add, edit, delete, move, expand and collapse titles.
#include "app/main_form.h"

namespace veltrane {

void TMainForm::AddNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::AddSubNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::EditNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::TreeViewEdited(const QModelIndex& index, const QString& text) {
  // filled by the title commands
}

void TMainForm::DelNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::ExtNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::ExtAllNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::CoalitionNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::CoalitionAllNodeMenuItemClick() {
  // filled by the title commands
}

void TMainForm::TreeViewEndDrag(bool moved) {
  // filled by the title commands
}

}  // namespace veltrane
