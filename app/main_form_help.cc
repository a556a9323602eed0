// Help: instructions, the union page and the about box.
#include "app/main_form.h"

namespace veltrane {

void TMainForm::ReadmeMenuItemClick() {
  // filled by the help and about box work
}

void TMainForm::OrtherMenuItemClick() {
  // filled by the help and about box work
}

void TMainForm::AboutMenuItemClick() {
  // filled by the help and about box work
}

}  // namespace veltrane
