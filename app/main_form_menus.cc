// The openings of the menus and the rules of their entries (the rows of main_form_actions.cc
// name them). A menu's opening and a key's are the same: the command table evaluates the rules
// of the entries the menu holds, then turns off what would write to a read-only library.
#include "app/main_form.h"

#include "app/command_table.h"

namespace veltrane {

void TMainForm::DisableEditingEntries() { FCommands->ApplyWritable(); }

}  // namespace veltrane
