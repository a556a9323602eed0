// Settings: loaded at start-up, saved at shutdown, changed in the options dialog.
#include "app/main_form.h"

namespace veltrane {

Status TMainForm::LoadSettings() {
  // filled by the settings work
  return Status::Ok();
}

Status TMainForm::SaveSettings() {
  // filled by the settings work
  return Status::Ok();
}

void TMainForm::OptionsMenuItemClick() {
  // filled by the settings work
}

}  // namespace veltrane
