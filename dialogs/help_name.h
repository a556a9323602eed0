// Names of help topics and the message for a help file that is not there.
#ifndef VELTRANE_DIALOGS_HELP_NAME_H_
#define VELTRANE_DIALOGS_HELP_NAME_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane {

// A topic of a compiled help file: the file and a page in it (empty: the default topic).
struct HelpTopic {
  std::filesystem::path file;
  std::string page;
};

// Splits a help viewer's topic name: "/x/veltrane.chm::book6.htm" or "...::/book6.htm" names
// the page book6.htm of /x/veltrane.chm; a name without "::" names the file's default topic.
// The last "::" separates, since page names never hold one. The name is UTF-8.
HelpTopic ParseHelpName(std::string_view name);

// The error shown when the compiled help file is missing and the older WinHelp file would be
// next: "Cannot open file <hlp>. WinHelp files cannot be shown on this system, and the
// compiled help file <chm> was not found."
std::string MissingHelpMessage(const std::filesystem::path& hlpPath,
                               const std::filesystem::path& chmPath);

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_HELP_NAME_H_
