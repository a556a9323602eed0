/*
 * Refuses each request unexamined, leaving the help to the caller's window.
 */
#include "dialogs/platform_help.h"

namespace veltrane {

bool ShowPlatformHelp(const std::filesystem::path&, const char*) { return false; }

}  // namespace veltrane
