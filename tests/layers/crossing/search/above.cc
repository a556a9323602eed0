// Search reaching above the core, and what it may include.
#include "library/status.h"
#include "outline/title_model.h"
#include "text/gb18030_layout.h"
