/*
 * Splits a help topic name into file and page, and words the error for a missing help file.
 */
#include "dialogs/help_name.h"

namespace veltrane {

namespace {

// The name is UTF-8 on every system, whatever the narrow encoding of paths is.
std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

HelpTopic ParseHelpName(std::string_view name) {
  const std::size_t split = name.rfind("::");
  if (split == std::string_view::npos) return HelpTopic{Utf8Path(name), {}};
  // In "/x/a.chm::/b.htm" split is 8, so the page starts at 10 and loses its slash. "a.chm::" and
  // "a.chm::/" both leave it empty, which means the default topic.
  std::string_view page = name.substr(split + 2);
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return HelpTopic{Utf8Path(name.substr(0, split)), std::string(page)};
}

std::string MissingHelpMessage(const std::filesystem::path& hlpPath,
                               const std::filesystem::path& chmPath) {
  return "Cannot open file " + hlpPath.string() +
         ". WinHelp files cannot be shown on this system, and the compiled help file " +
         chmPath.string() + " was not found.";
}

}  // namespace veltrane
