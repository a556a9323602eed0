// Selection transforms: compress spaces, merge into a paragraph, split into lines.
#include "app/main_form.h"

namespace veltrane {

void TMainForm::DelSpaceMenuItemClick() {
  // filled by the selection transforms
}

void TMainForm::CoalitionMenuItemClick() {
  // filled by the selection transforms
}

void TMainForm::SplitMenuItemClick() {
  // filled by the selection transforms
}

}  // namespace veltrane
