#include "text/cleanup_transforms.h"

#include <string>

#include <gtest/gtest.h>

namespace veltrane::text {
namespace {

const std::string kZhong = "\xD6\xD0";         // 中
const std::string kWen = "\xCE\xC4";           // 文
const std::string kSpace = "\xA1\xA1";         // 　 (full-width space)
const std::string kIndent = kSpace + kSpace;   // 　　
const std::string kStop = "\xA1\xA3";          // 。
const std::string kComma = "\xA3\xAC";         // ，
const std::string kFour = "\x81\x30\x81\x30";  // a four-byte character
const std::string kTrailA = "\x81\x41";        // a pair whose trail byte is 'A'

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

template <typename Transform>
void ExpectCases(Transform transform, std::initializer_list<Case> cases) {
  std::string out = "left over from an earlier call";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transform(c.input, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(WidthTest, FullWidthFormsBecomeAsciiAndBack) {
  const std::string full = "\xA3\xC1\xA3\xB1\xA3\xA1\xA1\xE7\xA1\xAB";  // Ａ１！＄～
  ExpectCases(ToHalfWidth, {
      {"letters digits punctuation", full, "A1!$~"},
      {"mixed with Chinese", kZhong + "\xA3\xC1" + kWen, kZhong + "A" + kWen},
      {"Chinese punctuation kept", kComma + "\xA3\xBA\xA3\xBB" + kStop, kComma + "\xA3\xBA\xA3\xBB" + kStop},
      {"yen, macron and ideographic space kept", "\xA3\xA4\xA3\xFE" + kSpace, "\xA3\xA4\xA3\xFE" + kSpace},
      {"A3 as a trail byte is no form", "\xB0\xA3\xC1\xCB", "\xB0\xA3\xC1\xCB"},
      {"four-byte character and CR LF", kFour + "\r\n\xA3\xC1", kFour + "\r\nA"},
      {"invalid bytes kept", "\xFF\x80\xA3", "\xFF\x80\xA3"},
      {"empty", "", ""},
  });
  ExpectCases(ToFullWidth, {
      {"letters digits punctuation", "A1!$~", full},
      {"space, comma, colon, semicolon kept", "a ,:;", "\xA3\xE1 ,:;"},
      {"trail byte below 0x80 is no letter", kTrailA + "A", kTrailA + "\xA3\xC1"},
      {"digits of a four-byte character kept", kFour + "1", kFour + "\xA3\xB1"},
      {"CR LF kept", "a\r\nb", "\xA3\xE1\r\n\xA3\xE2"},
      {"invalid byte swallows what follows as a pair", "\xFF" "A", "\xFF" "A"},
      {"empty", "", ""},
  });
}

TEST(WidthTest, EachDirectionUndoesTheOther) {
  const std::string text = "Hello, " + kZhong + " 123 (x) $5 ~ " + kTrailA + kFour + "z\r\n";
  std::string full, back;
  ToFullWidth(text, full);
  ToHalfWidth(full, back);
  EXPECT_EQ(back, text);
}

TEST(BlankLinesTest, RemoveAndCollapse) {
  const std::string text = "a\r\n\r\n  \r\n" + kSpace + "\t\r\nb\r\n\r\n";
  ExpectCases(RemoveBlankLines, {
      {"spaces, tabs and full-width spaces are blank", text, "a\r\nb\r\n"},
      {"LF alone", "a\n\nb\n", "a\nb\n"},
      {"blank last line without break", "a\r\n  ", "a\r\n"},
      {"four-byte and invalid bytes are text", kFour + "\r\n\r\n\xFF\r\n", kFour + "\r\n\xFF\r\n"},
      {"only blank", "\r\n \r\n", ""},
      {"empty", "", ""},
  });
  ExpectCases(CollapseBlankLines, {
      {"run keeps its first line as it stands", text, "a\r\n\r\nb\r\n\r\n"},
      {"run starting with spaces", "a\r\n  \r\n\r\nb", "a\r\n  \r\nb"},
      {"single blank lines stay", "a\r\n\r\nb\r\n\r\nc", "a\r\n\r\nb\r\n\r\nc"},
      {"empty", "", ""},
  });
}

TEST(ReflowTest, JoinsLinesBrokenInsideASentence) {
  ExpectCases(ReflowParagraphs, {
      {"broken sentence joined", kZhong + "\r\n" + kWen + kStop, kZhong + kWen + kStop},
      {"sentence end keeps the break", kZhong + kStop + "\r\n" + kWen, kZhong + kStop + "\r\n" + kWen},
      {"sentence end before trailing spaces", kZhong + kStop + " " + kSpace + "\r\n" + kWen,
       kZhong + kStop + " " + kSpace + "\r\n" + kWen},
      {"closing quote, question mark, ellipsis", "\xA1\xB1\r\na\xA3\xBF\r\nb\xA1\xAD\r\nc",
       "\xA1\xB1\r\na\xA3\xBF\r\nb\xA1\xAD\r\nc"},
      {"indented next line starts a paragraph", kZhong + "\r\n" + kIndent + kWen,
       kZhong + "\r\n" + kIndent + kWen},
      {"blank line starts a paragraph", kZhong + "\r\n\r\n" + kWen, kZhong + "\r\n\r\n" + kWen},
      {"English words kept apart", "one\r\ntwo.", "one two."},
      {"trail byte 'A' is no letter", kTrailA + "\r\nb", kTrailA + "b"},
      {"digits of a four-byte character are no letter", kFour + "\r\n1", kFour + "1"},
      {"invalid bytes kept", "\xFF\r\n\x80", "\xFF\x80"},
      {"LF alone", "a\nb", "a b"},
      {"last break kept", kZhong + "\r\n", kZhong + "\r\n"},
      {"empty", "", ""},
  });
}

TEST(IndentTest, IndentAndRemoveIndentation) {
  ExpectCases(IndentParagraphs, {
      {"old indentation replaced", "  \t" + kSpace + kZhong + "\r\n" + kWen,
       kIndent + kZhong + "\r\n" + kIndent + kWen},
      {"blank lines untouched", "a\r\n  \r\n\r\nb", kIndent + "a\r\n  \r\n\r\n" + kIndent + "b"},
      {"already indented stays", kIndent + kZhong, kIndent + kZhong},
      {"four-byte and invalid", kFour + "\n\xFF", kIndent + kFour + "\n" + kIndent + "\xFF"},
      {"empty", "", ""},
  });
  ExpectCases(RemoveIndentation, {
      {"every kind of indentation", kIndent + kZhong + "\r\n \t" + kWen, kZhong + "\r\n" + kWen},
      {"blank line emptied", "  \r\na", "\r\na"},
      {"empty", "", ""},
  });
}

}  // namespace
}  // namespace veltrane::text
