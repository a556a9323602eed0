// Only the window includes the window.
#include "app/main_form.h"
