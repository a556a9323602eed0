// The platform's own viewer for the compiled help file: HTML Help (hhctrl.ocx) on Windows,
// loaded at run time as the system does, so a machine without it still starts. Elsewhere there
// is none and the program's own help window shows the file.
#ifndef VELTRANE_DIALOGS_PLATFORM_HELP_H_
#define VELTRANE_DIALOGS_PLATFORM_HELP_H_

#include <filesystem>

namespace veltrane {

// Shows page ("x.htm"; null for the file's default page) of the help file chm in the platform's
// viewer. False when there is no viewer or it could not show the file (a missing file, say):
// the caller then uses the program's own window, which also reports what is missing.
bool ShowPlatformHelp(const std::filesystem::path& chm, const char* page);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_PLATFORM_HELP_H_
