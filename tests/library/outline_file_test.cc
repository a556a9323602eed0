#include "library/outline_file.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane {
namespace {

using namespace std::string_literals;

struct ParseCase {
  const char* name;
  std::string bytes;
  std::string outline;  // the titles read, written back in the file's own form
  std::string error;    // empty when reading succeeds
};

const ParseCase kParseCases[] = {
    {"depth three with tabs", "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n", "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n", ""},
    {"depth three with spaces", "a\r\n b\r\n  c\r\n   d\r\n", "a\r\n\tb\r\n\t\tc\r\n\t\t\td\r\n", ""},
    {"tabs and spaces mixed", "a\r\n\tb\r\n \tc\r\n", "a\r\n\tb\r\n\t\tc\r\n", ""},
    {"leading space makes a child", "a\r\n x\r\n", "a\r\n\tx\r\n", ""},
    {"back up several levels", "a\r\n\tb\r\n\t\tc\r\nd\r\n\te\r\n", "a\r\n\tb\r\n\t\tc\r\nd\r\n\te\r\n", ""},
    {"jump from 0 to 2", "a\r\nb\r\n\t\tc\r\nd\r\n", "a\r\nb\r\n", "Invalid level (2) for item \"c\""},
    {"jump from 1 to 3", "a\r\n\tb\r\n   c d\r\n", "a\r\n\tb\r\n", "Invalid level (3) for item \"c d\""},
    {"first line indented", "\t\tx\r\n\ty\r\n", "x\r\n\ty\r\n", ""},
    {"first line indented, next too deep", "\t\tx\r\n\t\ty\r\n", "x\r\n", "Invalid level (2) for item \"y\""},
    {"CR alone ends lines", "a\rb\r", "a\r\nb\r\n", ""},
    {"LF alone ends lines", "a\nb\n", "a\r\nb\r\n", ""},
    {"CR CR gives an empty line", "a\r\rb", "a\r\n\r\nb\r\n", ""},
    {"LF CR gives an empty line", "a\n\rb", "a\r\n\r\nb\r\n", ""},
    {"CR LF CR LF gives an empty line", "a\r\n\r\nb", "a\r\n\r\nb\r\n", ""},
    {"blank line keeps its level", "a\r\n\t\r\n", "a\r\n\t\r\n", ""},
    {"final line without terminator", "a\r\nb", "a\r\nb\r\n", ""},
    {"trailing CR LF adds no line", "a\r\n", "a\r\n", ""},
    {"one empty line", "\r\n", "\r\n", ""},
    {"NUL ends the text", "a\r\nb\0\r\nc\r\n"s, "a\r\nb\r\n", ""},
    {"NUL first", "\0a\r\n"s, "", ""},
    {"empty file", "", "", ""},
    {"GB18030 bytes pass unchanged", "\xD6\xD0\r\n\t\x81\x30\x81\x30\r\n", "\xD6\xD0\r\n\t\x81\x30\x81\x30\r\n", ""},
};

TEST(OutlineFileTest, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    Outline outline;
    outline.Append(nullptr, "left over");
    Status s = ParseOutline(c.bytes, &outline);
    if (c.error.empty()) {
      EXPECT_TRUE(s.IsOk()) << s.ToString();
    } else {
      EXPECT_TRUE(s.IsCorruption());
      EXPECT_EQ(s.Message(), c.error);
    }
    EXPECT_EQ(FormatOutline(outline), c.outline);
    for (auto* n = outline.First(); n; n = outline.Next(n)) EXPECT_EQ(outline.TextOffset(n), 0);
  }
}

TEST(OutlineFileTest, Format_WritesTabsTitleAndCrLf) {
  Outline outline;
  EXPECT_EQ(FormatOutline(outline), "");
  auto* a = outline.Append(nullptr, "a", 5);
  auto* b = outline.Append(a, "b");
  auto* c = outline.Append(b, "c");
  outline.Append(c, " x");
  outline.Append(nullptr, "");
  EXPECT_EQ(FormatOutline(outline), "a\r\n\tb\r\n\t\tc\r\n\t\t\t x\r\n\r\n");
}

TEST(OutlineFileTest, TopLevelTitleWithLeadingSpace_ReadsBackAsChild) {
  Outline outline;
  outline.Append(nullptr, "a");
  outline.Append(nullptr, " x");
  Outline back;
  ASSERT_TRUE(ParseOutline(FormatOutline(outline), &back).IsOk());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Title(back.ChildAt(back.First(), 0)), "x");
}

TEST(OutlineFileTest, RoundTrip_KeepsShape) {
  Outline outline;
  Outline::Node* path[6] = {};
  for (int i = 0; i < 5000; ++i) {
    int depth = i == 0 ? 0 : (i * 7919) % 6;
    while (depth > 0 && !path[depth - 1]) --depth;
    path[depth] = outline.Append(depth ? path[depth - 1] : nullptr, "t" + std::to_string(i));
    for (int d = depth + 1; d < 6; ++d) path[d] = nullptr;
  }
  std::string bytes = FormatOutline(outline);
  Outline back;
  ASSERT_TRUE(ParseOutline(bytes, &back).IsOk());
  EXPECT_EQ(back.Count(), outline.Count());
  EXPECT_EQ(FormatOutline(back), bytes);
}

}  // namespace
}  // namespace veltrane
