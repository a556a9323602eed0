#include "text/cleanup_transforms.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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

namespace veltrane::text {
namespace {

// The rules character by character and line by line, for long random texts that go through the
// block code paths (the cases above are mostly shorter than a block).
size_t ReferenceCharLength(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return uint8_t(s[k]); };
  if (b(i) < 0x80) return 1;
  if (i + 3 < s.size() && b(i) >= 0x81 && b(i) <= 0xFE && b(i + 1) >= '0' && b(i + 1) <= '9' &&
      b(i + 2) >= 0x81 && b(i + 2) <= 0xFE && b(i + 3) >= '0' && b(i + 3) <= '9') {
    return 4;
  }
  return 2;
}

std::string ReferenceHalfWidth(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t length = ReferenceCharLength(s, i);
    if (length == 2 && i + 1 < s.size()) {
      const uint8_t lead = uint8_t(s[i]), trail = uint8_t(s[i + 1]);
      const char c = char(trail - 0x80);
      if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xA4 && c != ',' && c != ':' &&
          c != ';') {
        out += c;
        i += 2;
        continue;
      }
      if (lead == 0xA1 && (trail == 0xE7 || trail == 0xAB)) {
        out += trail == 0xE7 ? '$' : '~';
        i += 2;
        continue;
      }
    }
    out.append(s, i, std::min(length, s.size() - i));
    i += length;
  }
  return out;
}

std::string ReferenceFullWidth(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t length = ReferenceCharLength(s, i);
    const char c = s[i];
    if (length == 1 && c > ' ' && c < 0x7F && c != ',' && c != ':' && c != ';') {
      out += c == '$' ? "\xA1\xE7" : c == '~' ? "\xA1\xAB" : std::string{char(0xA3), char(c + 0x80)};
    } else {
      out.append(s, i, std::min(length, s.size() - i));
    }
    i += length;
  }
  return out;
}

struct RefLine {
  std::string text, lineBreak;
};

std::vector<RefLine> Lines(const std::string& s) {
  std::vector<RefLine> lines;
  size_t at = 0;
  while (at < s.size()) {
    const size_t lf = s.find('\n', at);
    if (lf == std::string::npos) {
      lines.push_back({s.substr(at), ""});
      break;
    }
    std::string text = s.substr(at, lf - at);
    std::string lineBreak = "\n";
    if (!text.empty() && text.back() == '\r') text.pop_back(), lineBreak = "\r\n";
    lines.push_back({text, lineBreak});
    at = lf + 1;
  }
  return lines;
}

size_t ReferenceIndent(const std::string& line) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (line.compare(i, 2, kSpace) == 0) {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

TEST(CleanupTransformsTest, AgreeWithTheRulesOnLongRandomText) {
  std::mt19937 random(7);
  // Pieces that meet at every offset of a block: forms, pairs with low trails, four-byte
  // characters, indentation, blank lines, sentence ends, invalid bytes.
  const std::string pieces[] = {kZhong, kWen, kStop, kComma, kSpace, kFour, kTrailA, "\r\n", "\n",
                                " ", "\t", "a", "7", ",", "$", "~", "\xA3\xC1", "\xA3\xA1",
                                "\xA1\xE7", "\xA3\xBA", "\xA3\xA4", "\xFF", "\x80", "\xA3",
                                "\xA1", "\r\n\r\n", "\r\n  \r\n"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const int count = 50 + int(random() % 400);
    for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(round);
    std::string out;
    ToHalfWidth(text, out);
    EXPECT_EQ(out, ReferenceHalfWidth(text));
    ToFullWidth(text, out);
    EXPECT_EQ(out, ReferenceFullWidth(text));

    const std::vector<RefLine> lines = Lines(text);
    std::string removed, collapsed, unindented, indented, reflowed;
    bool afterBlank = false;
    for (size_t k = 0; k < lines.size(); ++k) {
      const RefLine& line = lines[k];
      const size_t indent = ReferenceIndent(line.text);
      const bool blank = indent == line.text.size();
      if (!blank) removed += line.text + line.lineBreak;
      if (!(blank && afterBlank)) collapsed += line.text + line.lineBreak;
      afterBlank = blank;
      unindented += line.text.substr(indent) + line.lineBreak;
      if (blank || (indent == 4 && line.text.compare(0, 4, kIndent) == 0)) {
        indented += line.text + line.lineBreak;
      } else {
        indented += kIndent + line.text.substr(indent) + line.lineBreak;
      }
    }
    RemoveBlankLines(text, out);
    EXPECT_EQ(out, removed);
    CollapseBlankLines(text, out);
    EXPECT_EQ(out, collapsed);
    RemoveIndentation(text, out);
    EXPECT_EQ(out, unindented);
    IndentParagraphs(text, out);
    EXPECT_EQ(out, indented);
    // Re-flow only ever drops line breaks (and may put a space in one's place).
    ReflowParagraphs(text, out);
    std::string withoutBreaks, outWithoutBreaks;
    for (char c : text) if (c != '\r' && c != '\n' && c != ' ') withoutBreaks += c;
    for (char c : out) if (c != '\r' && c != '\n' && c != ' ') outWithoutBreaks += c;
    EXPECT_EQ(outWithoutBreaks, withoutBreaks);
  }
}

}  // namespace
}  // namespace veltrane::text
