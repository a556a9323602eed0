// Text file commands: append, import, export and print.
#include "app/main_form.h"

namespace veltrane {

void TMainForm::AppendMenuItemClick() {
  // filled by the text file commands
}

void TMainForm::ImportMenuItemClick() {
  // filled by the text file commands
}

void TMainForm::ExportMenuItemClick() {
  // filled by the text file commands
}

void TMainForm::PrintMenuItemClick() {
  // filled by the text file commands
}

}  // namespace veltrane
