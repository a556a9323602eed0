/*
 * Checks how a viewer name such as "file::page" is split and what is said when no help file can be
 * opened. Both functions work on names alone, so none of these paths has to exist.
 */
#include "dialogs/help_name.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane {
namespace {

TEST(ParseHelpNameTest, SplitsFileAndPage) {
  struct Case {
    std::string name;
    std::string file;
    std::string page;
  };
  // The last "::" divides the name, so "/odd::dir/veltrane.chm::a/b.htm" keeps its first one in
  // the folder. A slash before the page is dropped, and a name without a page gives an empty one.
  const Case cases[] = {
      {"/opt/v/veltrane.chm::book6.htm", "/opt/v/veltrane.chm", "book6.htm"},
      {"/opt/v/veltrane.chm::/book6.htm", "/opt/v/veltrane.chm", "book6.htm"},
      {"/opt/v/veltrane.chm", "/opt/v/veltrane.chm", ""},
      {"/opt/v/veltrane.chm::", "/opt/v/veltrane.chm", ""},
      {"/odd::dir/veltrane.chm::a/b.htm", "/odd::dir/veltrane.chm", "a/b.htm"},
      {"/书库/说明.chm::book6.htm", "/书库/说明.chm", "book6.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HelpTopic topic = ParseHelpName(c.name);
    // Going through char8_t makes the expected path UTF-8 on every platform.
    EXPECT_EQ(topic.file, std::filesystem::path(std::u8string(c.file.begin(), c.file.end())));
    EXPECT_EQ(topic.page, c.page);
  }
}

TEST(MissingHelpMessageTest, NamesTheWinHelpFileAndSaysWhyNothingOpens) {
  const std::string message =
      MissingHelpMessage("/opt/v/veltrane.hlp", "/opt/v/veltrane.chm");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(message.rfind("Cannot open file /opt/v/veltrane.hlp", 0), 0u) << message;
  EXPECT_NE(message.find("WinHelp"), std::string::npos) << message;
  EXPECT_NE(message.find("/opt/v/veltrane.chm"), std::string::npos) << message;
}

}  // namespace
}  // namespace veltrane
