// Text reaching into the dialogs.
#include "dialogs/find_dialog.h"
#include "library/status.h"
