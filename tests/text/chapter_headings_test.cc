/*
 * Checks how chapter headings are recognised and located in text held in the stored encoding.
 * Literals are written in UTF-8 and go through Stored first, so the expected offsets and sizes
 * count encoded bytes, not characters. The tests start with the verdict on a single line, then
 * scan whole texts for offset, line number and title, and end with the shortening of long titles.
 * Line numbers count from 1, offsets from 0.
 */
#include "text/chapter_headings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace veltrane::text {
namespace {

// Test texts are written in UTF-8 here and stored as the library stores them.
std::string Stored(const char* utf8) { return EncodeStored(QString::fromUtf8(utf8)); }

// A right beginning is not enough: 第一回合他就输了。 opens with 第一回 and is still refused, because of what
// follows the unit. The word Chapter is matched with its case, while full-width digits and
// numerals such as 叁拾 count as numbers.
TEST(ChapterHeadingsTest, KindsOfHeadingLines) {
  const struct {
    const char* line;
    bool heading;
  } cases[] = {
      {"第一章", true},
      {"第12章", true},
      {"第一百二十三回 秋夜", true},
      {"第 3 卷：归来", true},
      {"第１２节", true},
      {"第十集", true},
      {"第二部 风暴", true},
      {"第五篇", true},
      {"第叁拾節", true},
      {"序", true},
      {"序言", true},
      {"前言", true},
      {"楔子", true},
      {"后记", true},
      {"尾声", true},
      {"Chapter 7", true},
      {"CHAPTER XII The End", true},
      {"Chapter 7b", false},
      {"chapter 7", false},
      {"第章", false},
      {"第一天", false},
      {"第一回合他就输了。", false},
      {"序幕拉开了", false},
      {"他读到第一章就睡了", false},
      {"尾声之后", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsBuiltInHeading(Stored(c.line)), c.heading);
  }
  // The filler alone fills the limit, so the six bytes of 第一章 push the line past it.
  EXPECT_FALSE(IsBuiltInHeading(Stored("第一章") + std::string(kMaxHeadingLineBytes, 'x')));
}

TEST(ChapterHeadingsTest, FindsHeadingLinesWithOffsetsLineNumbersAndTitles) {
  const std::string text = Stored(
      "书名\r\n"
      "\r\n"
      "　　第一章 开始  \r\n"
      "正文，说到第二章的事。\r\n"
      "\t第二章\r\n"
      "正文\r\n"
      "尾声\n"
      "完");
  const std::vector<ChapterHeading> headings = FindChapterHeadings(text);
  ASSERT_EQ(headings.size(), 3u);
  EXPECT_EQ(headings[0].line, 3);
  EXPECT_EQ(headings[0].title, Stored("第一章 开始"));
  // The offset is that of the line's first byte, before its indent, while the title has the blanks
  // at both ends removed. Here 书名 and two CR LF pairs give 4 + 2 + 2 = 8.
  EXPECT_EQ(headings[0].offset, Stored("书名\r\n\r\n").size());
  EXPECT_EQ(headings[1].line, 5);
  EXPECT_EQ(headings[1].title, Stored("第二章"));
  EXPECT_EQ(text.substr(headings[1].offset, 1), "\t");
  EXPECT_EQ(headings[2].line, 7);
  EXPECT_EQ(headings[2].title, Stored("尾声"));
}

// A text whose lines end in lone CRs (or a mix) splits where the editor shows its lines end.
TEST(ChapterHeadingsTest, HeadingsAfterEveryKindOfLineEnd) {
  const struct {
    const char* name;
    const char* breaks[4];  // after the four lines: 第一章 甲 / 正文一 / 第二章 乙 / 正文二
    int secondLine;         // the second heading's line number
  } cases[] = {
      {"lone CR", {"\r", "\r", "\r", "\r"}, 3},
      {"CR LF", {"\r\n", "\r\n", "\r\n", ""}, 3},
      {"lone LF", {"\n", "\n", "\n", "\n"}, 3},
      {"mixed", {"\r", "\r\n", "\n", "\r"}, 3},
      {"LF CR is two line ends", {"\n\r", "\r", "\r\n", ""}, 4},
      {"CR CR is two line ends", {"\r\r", "\n", "\r", ""}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = Stored("第一章 甲"), second = Stored("第二章 乙");
    const std::string text = first + c.breaks[0] + Stored("正文一") + c.breaks[1] + second +
                             c.breaks[2] + Stored("正文二") + c.breaks[3];
    const std::vector<ChapterHeading> headings = FindChapterHeadings(text);
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0].offset, 0u);
    EXPECT_EQ(headings[0].line, 1);
    EXPECT_EQ(headings[0].title, first);
    EXPECT_EQ(headings[1].offset, text.find(second));
    EXPECT_EQ(headings[1].line, c.secondLine);
    EXPECT_EQ(headings[1].title, second);
  }
  // A pattern's rule sees each line without its line end.
  std::vector<std::string> seen;
  // The rule only records and accepts nothing. The final CR ends line d and starts no empty fifth
  // line.
  FindChapterHeadings("a\rb\r\nc\nd\r", [&](std::string_view line) {
    seen.emplace_back(line);
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(ChapterHeadingsTest, ExtraRuleAddsHeadingsAndNoHeadingsGivesNone) {
  const std::string text = Stored("卷首\r\n一、出发\r\n文字\r\n二、到达\r\n文字");
  EXPECT_TRUE(FindChapterHeadings(text).empty());
  const auto headings = FindChapterHeadings(text, [](std::string_view line) {
    // The size test must come first, since substr throws when the line is shorter than 2 bytes.
    return line.size() > 3 && line.substr(2, 2) == "\xA1\xA2";  // a numeral and 、
  });
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(headings[0].line, 2);
  EXPECT_EQ(headings[1].line, 4);
  EXPECT_TRUE(FindChapterHeadings("").empty());
}

TEST(ChapterHeadingsTest, LongTitleCutAtACharacterBoundary) {
  const std::string zhong = "\xD6\xD0";
  std::string line;
  for (int i = 0; i < 200; ++i) line += zhong;
  const std::string cut = CutTitle(line);
  // The 400-byte line would be cut inside its 128th two-byte character, so the cut falls back to
  // 254.
  EXPECT_EQ(cut.size(), kMaxHeadingTitleBytes - 1);  // 127 whole characters
  // Five bytes would keep three of the four-byte character, so it is dropped whole.
  EXPECT_EQ(CutTitle("ab\x81\x30\x81\x30", 5), "ab");
}

}  // namespace
}  // namespace veltrane::text
