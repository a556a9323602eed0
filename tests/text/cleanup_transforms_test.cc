/*
 * Checks the clean-up transforms on stored bytes: width changes, blank lines, re-flow and
 * indentation. Tables of short cases run through ExpectCases and pin down single rules. The second
 * half holds plain reference versions that work character by character and line by line, and
 * compares the transforms with them on random texts long enough to reach the block code. Both
 * halves state the same rules, so a change of a rule has to be made in the transform, its cases
 * and its reference together.
 */
#include "text/cleanup_transforms.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/chapter_headings.h"

namespace veltrane::text {
namespace {

const std::string kZhong = "\xD6\xD0";         // 中
const std::string kWen = "\xCE\xC4";           // 文
const std::string kSpace = "\xA1\xA1";         // 　 (full-width space)
const std::string kIndent = kSpace + kSpace;   // 　　
const std::string kStop = "\xA1\xA3";          // 。
const std::string kComma = "\xA3\xAC";         // ，
// This and kTrailA hide ASCII values inside a character: 0x30 twice here, 0x41 in the pair below.
// Code that looks at bytes without walking whole characters would widen them or take them for
// Latin neighbours.
const std::string kFour = "\x81\x30\x81\x30";  // a four-byte character
const std::string kTrailA = "\x81\x41";        // a pair whose trail byte is 'A'

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// Runs each case through the same out string, so a transform that appends or returns early without
// clearing it fails on the next case, the empty input included.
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
  const std::string full = "\xA3\xC1\xA3\xB1\xA3\xA3\xA1\xE7\xA3\xA5";  // Ａ１＃＄％
  const std::string question = "\xA3\xBF", bang = "\xA3\xA1", open = "\xA3\xA8", close = "\xA3\xA9";
  const std::string ma = "\xC2\xF0";  // 吗
  // Letters, digits and signs change wherever they stand, but punctuation and the ideographic
  // space depend on what is beside them. That is why the full-width comma between a Chinese
  // character and a full-width A stays while the A becomes ASCII.
  ExpectCases(ToHalfWidth, {
      {"letters digits signs", full, "A1#$%"},
      {"letters mixed with Chinese", kZhong + "\xA3\xC1" + kWen, kZhong + "A" + kWen},
      {"punctuation after Chinese kept", "\xD5\xE6\xB5\xC4" + ma + question, "\xD5\xE6\xB5\xC4" + ma + question},
      {"punctuation between Chinese and Latin kept", kZhong + kComma + "\xA3\xC1", kZhong + kComma + "A"},
      {"punctuation between Latin", "\xA3\xC1" + kComma + "b" + open + "1" + close + "c",
       "A,b(1)c"},
      {"punctuation at the line end and the text end", "Hello" + bang + "\r\nOK" + question + bang,
       "Hello!\r\nOK?!"},
      {"a run of punctuation decided as one", "a" + question + bang + kZhong, "a" + question + bang + kZhong},
      {"ideographic space between Latin", "Windows" + kSpace + "10", "Windows 10"},
      {"ideographic space beside Chinese kept", kZhong + kSpace + "a", kZhong + kSpace + "a"},
      {"indentation before Latin kept", kIndent + "Hello\r\n" + kIndent + "x", kIndent + "Hello\r\n" + kIndent + "x"},
      {"Chinese punctuation alone kept", kComma + "\xA3\xBA\xA3\xBB" + kStop, kComma + "\xA3\xBA\xA3\xBB" + kStop},
      {"yen and macron kept", "\xA3\xA4\xA3\xFE", "\xA3\xA4\xA3\xFE"},
      {"A3 as a trail byte is no form", "\xB0\xA3\xC1\xCB", "\xB0\xA3\xC1\xCB"},
      {"a low trail byte is no Latin neighbour", kTrailA + kComma + "b", kTrailA + kComma + "b"},
      {"four-byte character is no Latin neighbour", "a" + kComma + kFour, "a" + kComma + kFour},
      {"four-byte character and CR LF", kFour + "\r\n\xA3\xC1", kFour + "\r\nA"},
      {"invalid bytes kept", "\xFF\x80\xA3", "\xFF\x80\xA3"},
      {"empty", "", ""},
  });
  // Widening looks at no neighbours: each ASCII character from space to '~' has one full-width
  // form, and control characters stay. The dollar sign becomes A1 E7, since A3 A4 is the yen sign.
  ExpectCases(ToFullWidth, {
      {"letters digits signs", "A1#$%", full},
      {"space, comma, colon, semicolon", "a ,:;", "\xA3\xE1" + kSpace + kComma + "\xA3\xBA\xA3\xBB"},
      {"trail byte below 0x80 is no letter", kTrailA + "A", kTrailA + "\xA3\xC1"},
      {"digits of a four-byte character kept", kFour + "1", kFour + "\xA3\xB1"},
      {"CR LF and tab kept", "a\r\n\tb", "\xA3\xE1\r\n\t\xA3\xE2"},
      {"invalid byte swallows what follows as a pair", "\xFF" "A", "\xFF" "A"},
      {"empty", "", ""},
  });
}

TEST(WidthTest, EachDirectionUndoesTheOther) {
  // Latin text made full width comes back (Chinese beside it keeps punctuation full width).
  const std::string text = "Hello, world! 123 (x) $5 ~z\r\n[OK]?";
  std::string full, back;
  ToFullWidth(text, full);
  ToHalfWidth(full, back);
  EXPECT_EQ(back, text);
  // Whatever ToHalfWidth changes in a text of full-width forms and Chinese, ToFullWidth restores.
  std::mt19937 random(3);
  // No piece holds a printable ASCII character of its own, because ToFullWidth would widen it and
  // the original could not come back. The yen sign is in the list because ToHalfWidth must leave
  // it: turned into '$' it would return as A1 E7.
  const std::string pieces[] = {kZhong, kStop, kComma, kSpace, kFour, kTrailA, "\r\n",
                                "\xA3\xC1", "\xA3\xA1", "\xA3\xA8", "\xA3\xBF", "\xA1\xE7",
                                "\xA1\xAB", "\xA3\xA4", "\xA3\xB0"};
  for (int round = 0; round < 200; ++round) {
    std::string original;
    for (int k = 0, count = 1 + int(random() % 30); k < count; ++k) original += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(round);
    ToHalfWidth(original, back);
    ToFullWidth(back, full);
    EXPECT_EQ(full, original);
  }
}

TEST(BlankLinesTest, RemoveAndCollapse) {
  // Three blank lines in a row, each blank in another way, and one at the end. Removing drops all
  // four; collapsing keeps the empty one after "a" and the one after "b".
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

// count Chinese characters (中文中文...), two bytes each.
std::string Chinese(int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += k % 2 ? kWen : kZhong;
  return out;
}

TEST(ReflowTest, JoinsOnlyLinesThatLookWrapped) {
  // With a common width of 40 bytes the tolerance is 4, so lines of up to 44 bytes can count as
  // wrapped: the 39-byte line is joined to the next, the 120-byte one is not. The 12-byte lines
  // keep their breaks, but the first of them still ends the paragraph of the full line before it.
  // A comma or closing bracket at the start of the next line joins whatever the width.
  const std::string line = Chinese(20);  // the text's wrap width: 40 bytes
  const std::string heading = "\xB5\xDA\xB6\xFE\xD5\xC2";  // 第二章
  ExpectCases(ReflowParagraphs, {
      {"wrapped paragraph joined", line + "\r\n" + line + "\r\n" + kWen + kStop,
       line + line + kWen + kStop},
      {"a character short of the width is wrapped too", line + "\r\n" + Chinese(19) + "a\r\n" + kWen,
       line + Chinese(19) + "a" + kWen},
      {"sentence end keeps the break", line + "\r\n" + Chinese(19) + kStop + "\r\n" + kWen,
       line + Chinese(19) + kStop + "\r\n" + kWen},
      {"sentence end before trailing spaces", line + "\r\n" + Chinese(19) + kStop + " " + kSpace + "\r\n" + kWen,
       line + Chinese(19) + kStop + " " + kSpace + "\r\n" + kWen},
      {"closing quote, question mark, ellipsis", line + "\r\n" + Chinese(19) + "\xA1\xB1\r\n" + line +
       "\r\n" + Chinese(19) + "\xA3\xBF\r\n" + line + "\r\n" + Chinese(19) + "\xA1\xAD\r\nc",
       line + Chinese(19) + "\xA1\xB1\r\n" + line + Chinese(19) + "\xA3\xBF\r\n" + line + Chinese(19) +
       "\xA1\xAD\r\nc"},
      {"indented next line starts a paragraph", line + "\r\n" + kIndent + line,
       line + "\r\n" + kIndent + line},
      {"blank line starts a paragraph", line + "\r\n\r\n" + line, line + "\r\n\r\n" + line},
      {"short lines stay apart", line + "\r\n" + Chinese(6) + "\r\n" + Chinese(6) + "\r\n" + line,
       line + Chinese(6) + "\r\n" + Chinese(6) + "\r\n" + line},
      {"a much longer line is no wrapped one", line + "\r\n" + line + "\r\n" + Chinese(60) + "\r\n" + kWen,
       line + line + Chinese(60) + "\r\n" + kWen},
      {"heading after a wrapped line", line + "\r\n" + line + "\r\n" + heading + "\r\n" + line,
       line + line + "\r\n" + heading + "\r\n" + line},
      {"a long heading is not joined to the text after it",
       line + "\r\n" + heading + Chinese(17) + "\r\n" + line,
       line + "\r\n" + heading + Chinese(17) + "\r\n" + line},
      {"line break before a comma goes", kZhong + "\r\n" + kComma + kWen, kZhong + kComma + kWen},
      {"line break before a closing bracket goes", kZhong + "\r\n\xA3\xA9" + kWen, kZhong + "\xA3\xA9" + kWen},
      {"digits of a four-byte character are no letter", Chinese(18) + kFour + "\r\n1" + line,
       Chinese(18) + kFour + "1" + line},
      {"trail byte 'A' is no letter", Chinese(19) + kTrailA + "\r\nb" + line, Chinese(19) + kTrailA + "b" + line},
      {"invalid bytes kept", Chinese(19) + "\xFF\r\n\x80", Chinese(19) + "\xFF\x80"},
      {"LF alone", line + "\n" + line, line + line},
      {"last break kept", line + "\r\n", line + "\r\n"},
      {"empty", "", ""},
  });
}

TEST(ReflowTest, PoemsStayAsTheyAre) {
  // 《感遇其一》作者：張九齡 / 蘭葉春葳蕤，桂華秋皎潔。 / 欣欣此生意，自爾為佳節。
  const std::string poem =
      "\xA1\xB6\xB8\xD0\xD3\xF6\xC6\xE4\xD2\xBB\xA1\xB7\xD7\xF7\xD5\xDF\xA3\xBA\x8F\x88\xBE\xC5\xEC\x67\r\n"
      "\xCC\x6D\xC8\x7E\xB4\xBA\xDD\xDA\xDE\xA8\xA3\xAC\xB9\xF0\xC8\x41\xC7\xEF\xF0\xA8\xDD\x95\xA1\xA3\r\n"
      "\xD0\xC0\xD0\xC0\xB4\xCB\xC9\xFA\xD2\xE2\xA3\xAC\xD7\xD4\xA0\x96\x9E\xE9\xBC\xD1\xB9\x9D\xA1\xA3";
  std::string out;
  // No line here has the 18 characters that ReferenceReflow asks of a wrapped line, so the title
  // keeps its break although no sentence end stands before it.
  ReflowParagraphs(poem, out);
  EXPECT_EQ(out, poem);
}

TEST(ReflowTest, EnglishWrappedAtWordsIsJoinedWithSpaces) {
  const std::string text =
      "The quick brown fox jumps over the\r\n"
      "lazy dog and runs far away from\r\n"
      "here, and never comes back again\r\n"
      "to the farm.\r\n"
      "Short line\r\n"
      "another";
  std::string out;
  // The long lines are 34, 31 and 32 bytes wide, close enough to count as one wrap width, and each
  // join puts a space between two words. "to the farm." keeps its break for its full stop, "Short
  // line" because 10 characters are too few to be wrapped.
  ReflowParagraphs(text, out);
  EXPECT_EQ(out,
            "The quick brown fox jumps over the lazy dog and runs far away from here, and never "
            "comes back again to the farm.\r\nShort line\r\nanother");
}

TEST(IndentTest, IndentAndRemoveIndentation) {
  // Whatever indentation a line has is replaced, not added to, so a second run changes nothing.
  // Blank lines keep their own spaces and get no indent.
  ExpectCases(IndentParagraphs, {
      {"old indentation replaced", "  \t" + kSpace + kZhong + "\r\n" + kWen,
       kIndent + kZhong + "\r\n" + kIndent + kWen},
      {"blank lines untouched", "a\r\n  \r\n\r\nb", kIndent + "a\r\n  \r\n\r\n" + kIndent + "b"},
      {"already indented stays", kIndent + kZhong, kIndent + kZhong},
      {"four-byte and invalid", kFour + "\n\xFF", kIndent + kFour + "\n" + kIndent + "\xFF"},
      {"empty", "", ""},
  });
  // Unlike IndentParagraphs, this also strips a line that is nothing but indentation; its line
  // break stays, so the number of lines does not change.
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
  // Gives 1 for ASCII, 4 for a complete four-byte code and 2 for anything else, bytes that start
  // no valid pair included: FF followed by 'A' counts as one pair. At a lone last byte the result
  // reaches past the end, so callers must clamp it before they copy.
  const auto b = [&](size_t k) { return uint8_t(s[k]); };
  if (b(i) < 0x80) return 1;
  if (i + 3 < s.size() && b(i) >= 0x81 && b(i) <= 0xFE && b(i + 1) >= '0' && b(i + 1) <= '9' &&
      b(i + 2) >= 0x81 && b(i + 2) <= 0xFE && b(i + 3) >= '0' && b(i + 3) <= '9') {
    return 4;
  }
  return 2;
}

// Half width as the rule reads, over the list of the text's characters: a character's ASCII
// form (0 for none) and whether it waits for its neighbours.
char ReferenceHalfOf(const std::string& s, size_t i, size_t length) {
  if (length != 2 || i + 1 >= s.size()) return 0;
  const uint8_t lead = uint8_t(s[i]), trail = uint8_t(s[i + 1]);
  // The trail minus 0x80 is the ASCII code: A3 C1 gives 0x41, 'A'. A3 A4 and A3 FE are left out
  // because they are the yen sign and the macron; '$' and '~' have their pairs in row A1, matched
  // below.
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFD && trail != 0xA4) return char(trail - 0x80);
  if (lead == 0xA1 && trail == 0xE7) return '$';
  if (lead == 0xA1 && trail == 0xAB) return '~';
  if (lead == 0xA1 && trail == 0xA1) return ' ';
  return 0;
}

// The space belongs to the set, so an ideographic space joins a run of punctuation and waits for
// its neighbours like a comma. '$', '%' and '#' are absent and convert at once.
bool ReferenceIsPunctuation(char c) { return std::string_view(" !\"'(),.:;?[]{}~").find(c) != std::string_view::npos; }

std::string ReferenceHalfWidth(const std::string& s) {
  struct Char {
    size_t at, length;
    char half;
  };
  std::vector<Char> chars;
  for (size_t i = 0; i < s.size();) {
    // Clamped, so a lead byte that ends the text becomes a character of length 1; its value of
    // 0x80 or more then makes it 'O' in side below.
    const size_t length = std::min(ReferenceCharLength(s, i), s.size() - i);
    chars.push_back({i, length, ReferenceHalfOf(s, i, length)});
    i += length;
  }
  const auto punctuation = [&](size_t k) { return chars[k].half != 0 && ReferenceIsPunctuation(chars[k].half); };
  // 'L' Latin, 'E' a line break, control character or the text's end, 'O' anything else.
  const auto side = [&](size_t k) {
    // A run that reaches the end of the text asks for the character after the last one, and gets
    // the same answer as for a line break.
    if (k >= chars.size()) return 'E';
    const Char& c = chars[k];
    if (c.length == 1) {
      const uint8_t b = uint8_t(s[c.at]);
      return b >= 0x80 ? 'O' : (b >= 0x20 && b < 0x7F) ? 'L' : 'E';
    }
    // A full-width letter, digit or sign counts as Latin because it will be ASCII in the result.
    // Full-width punctuation never decides for its neighbour; the whole run is judged by what
    // stands outside it.
    return c.half != 0 && !ReferenceIsPunctuation(c.half) ? 'L' : 'O';
  };
  std::string out;
  for (size_t k = 0; k < chars.size();) {
    if (!punctuation(k)) {
      if (chars[k].half != 0) {
        out += chars[k].half;
      } else {
        out.append(s, chars[k].at, chars[k].length);
      }
      ++k;
      continue;
    }
    size_t end = k;
    bool space = false;
    while (end < chars.size() && punctuation(end)) space |= chars[end++].half == ' ';
    const char before = k == 0 ? 'E' : side(k - 1), after = side(end);
    const bool convert = space ? before == 'L' && after == 'L' : before != 'O' && after != 'O';
    for (; k < end; ++k) {
      if (convert) {
        out += chars[k].half;
      } else {
        out.append(s, chars[k].at, chars[k].length);
      }
    }
  }
  return out;
}

std::string ReferenceFullWidth(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t length = ReferenceCharLength(s, i);
    const char c = s[i];
    // Other characters add 0x80 behind the lead A3, so 'A' (0x41) becomes A3 C1. Space, '$' and
    // '~' need their own pairs, since that sum would give A3 A0, the yen sign and the macron.
    if (length == 1 && c >= ' ' && c < 0x7F) {
      out += c == ' '   ? kSpace
             : c == '$' ? "\xA1\xE7"
             : c == '~' ? "\xA1\xAB"
                        : std::string{char(0xA3), char(c + 0x80)};
    } else {
      out.append(s, i, std::min(length, s.size() - i));
    }
    // May step past the end after a truncated last character, which the append above has already
    // clamped; the loop condition then ends the walk.
    i += length;
  }
  return out;
}

// A line and its own break are kept apart so that expected texts can be rebuilt with CR LF, LF or
// no break exactly as in the input.
struct RefLine {
  std::string text, lineBreak;
};

// Splits at LF bytes only. A CR belongs to the break just when it stands right before the LF, and
// any other CR stays in the text. A text that ends in a break gives no empty line after it, and an
// empty text gives no lines.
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

// Returns the indentation in bytes, so a full-width space counts 2. A result equal to the line's
// size means a blank line, which callers use as their test for blank; an empty line gives 0 and
// passes that test too.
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

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Re-flow as the rule reads: the common width first, then each line break decided on its own.
std::string ReferenceTrimEnd(std::string line) {
  // Takes off one space, tab or full-width space per round, so mixed endings go in whatever order
  // they come. A line of spaces alone ends up empty.
  for (;;) {
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    } else if (line.size() > 1 && line.compare(line.size() - 2, 2, kSpace) == 0) {
      line.resize(line.size() - 2);
    } else {
      return line;
    }
  }
}

bool ReferenceEndsSentence(const std::string& untrimmed) {
  // Trimmed first, because spaces after a full stop do not undo the end of the sentence.
  const std::string line = ReferenceTrimEnd(untrimmed);
  // Besides stops, question and exclamation marks, the list has the ellipsis and closing quotes.
  // The ASCII ends go up to 0x3F, below 0x40 where the trail bytes of pairs start, so none of them
  // can be the second half of a valid pair.
  for (const std::string& end : std::vector<std::string>{".", "!", "?", kStop, "\xA1\xAD", "\xA1\xB1", "\xA1\xB9", "\xA1\xBB",
                                "\xA3\xA1", "\xA3\xBF"}) {
    // An ASCII end is a character of its own; a pair's trail is its second byte.
    if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
  }
  return false;
}

bool ReferenceEndsInSingleByte(const std::string& line) {
  // Walks from the start, because the last byte alone does not tell: kTrailA ends in 'A', but its
  // last character starts two bytes before the end, so the answer is false. A truncated last
  // character steps past the size and gives false as well.
  size_t i = 0, last = 0;
  while (i < line.size()) last = i, i += ReferenceCharLength(line, i);
  return i == line.size() && last + 1 == line.size() && uint8_t(line[last]) < 0x80;
}

std::string ReferenceReflow(const std::string& s) {
  // Works in two passes: the first finds the common wrap width of the whole text, the second
  // decides each break from the original lines on its two sides. Earlier joins therefore never
  // change the width a later line is judged by.
  const std::vector<RefLine> lines = Lines(s);
  std::vector<size_t> width(lines.size());
  std::vector<bool> isLong(lines.size());
  std::map<size_t, int> count;
  for (size_t k = 0; k < lines.size(); ++k) {
    // Width is in bytes without trailing spaces, while the test for a long line counts characters
    // of the untrimmed text.
    width[k] = ReferenceTrimEnd(lines[k].text).size();
    // A byte below 0x80 is a character, two others are one.
    size_t high = 0;
    for (const char c : lines[k].text) high += uint8_t(c) >= 0x80;
    // Twenty Chinese characters give 40 - 40 + 20 = 20 and count as long; nineteen ASCII letters
    // give 19 and do too. A four-byte character has two bytes on each side of 0x80 and counts as
    // 3.
    isLong[k] = lines[k].text.size() - high + high / 2 >= 18;
    if (isLong[k]) ++count[width[k]];
  }
  size_t common = 0;
  int best = 0;
  for (const auto& [w, c] : count) {
    // Adds up the lines at w and up to two bytes narrower, since a wrapped line can fall a
    // character short. contains() keeps operator[] from adding entries to the map during the loop,
    // and makes a w - 1 that wraps below zero count as nothing.
    const int around = c + (count.contains(w - 1) ? count[w - 1] : 0) + (count.contains(w - 2) ? count[w - 2] : 0);
    // The map runs from narrow to wide, so with >= a tie goes to the wider width. For widths 31,
    // 32 and 34 with one line each, 32 and 34 both reach 2 and 34 wins.
    if (around >= best) common = w, best = around;
  }
  // A tenth of the width, but at least 4 bytes, which is two Chinese characters: 40 gives 4 and 90
  // gives 9.
  const size_t tolerance = std::max<size_t>(4, common / 10);
  std::string out;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k].text;
    out += line;
    if (k + 1 < lines.size()) {
      const std::string& next = lines[k + 1].text;
      // These conditions come before all others: a blank line on either side, a sentence end or an
      // indented next line keeps the break, even if the next line starts with a comma.
      bool join = ReferenceIndent(line) != line.size() && !ReferenceEndsSentence(line) &&
                  !next.empty() && ReferenceIndent(next) == 0;
      if (join) {
        const std::string start = next.substr(0, 2);
        // None of these marks can begin a line of its own, so a break before one was put there by
        // wrapping, and neither width nor headings are asked.
        const bool continuation = start == kComma || start == kStop || start == "\xA1\xA2" ||
                                  start == "\xA3\xBB" || start == "\xA3\xBA" || start == "\xA3\xBF" ||
                                  start == "\xA3\xA1" || start == "\xA3\xA9" || start == "\xA1\xB9" ||
                                  start == "\xA1\xBB" || start == "\xA1\xB1" || start == "\xA1\xB7" ||
                                  start == "\xA1\xAD" || start == "\xA1\xAF";
        size_t word = 0;
        while (word < next.size() && IsAsciiAlnum(next[word])) ++word;
        // A next line that starts with no ASCII letter or digit can be broken after its first
        // character, so that character is the "word" that had to fit.
        if (word == 0) word = ReferenceCharLength(next, 0);
        // A line can be well short of the common width and still be wrapped, if the next word did
        // not fit. With a common width of 34 and a tolerance of 4, a line of 20 is too short by
        // itself, but before a word of 15 letters 20 + 1 + 15 = 36 exceeds 34, so it counts.
        const bool wrapped = isLong[k] && common > 0 && width[k] <= common + tolerance &&
                             (width[k] + tolerance >= common || width[k] + 1 + word > common);
        const std::string trimmed = ReferenceTrimEnd(line);
        // A heading on either side keeps its break even at full width. IsBuiltInHeading is the
        // program's own function, so this reference does not check which lines are headings, only
        // that re-flow respects them.
        join = continuation || (wrapped && !IsBuiltInHeading(ReferenceTrimEnd(next)) &&
                                !IsBuiltInHeading(trimmed.substr(ReferenceIndent(trimmed))));
      }
      if (join) {
        // Only two ASCII letters or digits get a space between them; Chinese text is joined
        // directly. The last test excludes a pair whose trail byte looks like a letter. line is
        // not empty here, as a blank line never joins, so back() is valid.
        if (IsAsciiAlnum(line.back()) && IsAsciiAlnum(next[0]) && ReferenceEndsInSingleByte(line)) out += ' ';
        continue;
      }
    }
    out += lines[k].lineBreak;
  }
  return out;
}

TEST(CleanupTransformsTest, AgreeWithTheRulesOnLongRandomText) {
  // The fixed seed makes a failing round, named by SCOPED_TRACE, come out the same on the next
  // run.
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
    // The expected results of the four line transforms are built in one walk over the lines, all
    // from the same indent and blank values.
    std::string removed, collapsed, unindented, indented, reflowed;
    bool afterBlank = false;
    for (size_t k = 0; k < lines.size(); ++k) {
      const RefLine& line = lines[k];
      const size_t indent = ReferenceIndent(line.text);
      const bool blank = indent == line.text.size();
      if (!blank) removed += line.text + line.lineBreak;
      // The first line of a blank run goes through with its own spaces, and only those after it
      // are dropped, so afterBlank must be updated after this test.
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
    EXPECT_EQ(out, ReferenceReflow(text));
    // A second check that does not rely on ReferenceReflow: with breaks and spaces taken out of
    // both texts, every other byte must be there in the same order. Spaces have to go too, since a
    // join may add one.
    std::string withoutBreaks, outWithoutBreaks;
    for (char c : text) if (c != '\r' && c != '\n' && c != ' ') withoutBreaks += c;
    for (char c : out) if (c != '\r' && c != '\n' && c != ' ') outWithoutBreaks += c;
    EXPECT_EQ(outWithoutBreaks, withoutBreaks);
  }
}

// Book-like text: mostly Chinese lines wrapped at varying widths, with every row A3 form and its
// neighbours, so that forms and line ends fall at every offset of the 32-byte blocks and next to
// the end of the text.
TEST(CleanupTransformsTest, WidthAndReflowAgreeWithTheRulesOnBookLikeText) {
  std::mt19937 random(11);
  const std::string rare[] = {"\xA3\xA4", "\xA3\xAC", "\xA3\xBA", "\xA3\xBB", "\xA3\xFD", "\xA3\xFE",
                              "\xA3\xFF", "\xA1\xAB", "\xA1\xE7", "\xA1\xA1", kFour, kTrailA,
                              "\xA3\xA3", "\xA1\xA3", "\xA1\xB1", "\xA1\xAD", "\xA3\xBF", "a", "7", " ",
                              "\xFF", "\xA3"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const size_t size = 60 + random() % 3000;
    // Counted in pieces, not bytes, from 2 to 91. A piece has one, two or four bytes, so lines of
    // the same count differ in byte width and re-flow meets lines around its tolerance.
    const size_t width = 2 + random() % 90;
    size_t line = 0;
    while (text.size() < size) {
      const unsigned pick = random() % 16;
      if (pick < 9) {
        text += pick % 2 ? kZhong : kWen;
      } else if (pick < 11) {
        text += std::string{char(0xA3), char(0xA1 + random() % 0x5F)};  // A3 A1 .. A3 FF
      } else {
        text += rare[random() % std::size(rare)];
      }
      // Besides the regular wrap, about one piece in 64 ends the line early, which gives the short
      // last lines of paragraphs.
      if (++line >= width || random() % 64 == 0) {
        const unsigned kind = random() % 8;
        text += kind == 0 ? "\r\n\r\n" : kind == 1 ? "\r\n" + kIndent : kind == 2 ? "\n" : "\r\n";
        line = 0;
      }
    }
    SCOPED_TRACE(round);
    std::string out;
    // One expected text serves all three variants, so they are held to the rule and through it to
    // each other.
    const std::string half = ReferenceHalfWidth(text);
    ToHalfWidth(text, out);
    EXPECT_EQ(out, half);
    ToHalfWidthPortable(text, out);  // the SSE2 scan where ToHalfWidth took the AVX2 one
    EXPECT_EQ(out, half);
    ToHalfWidthBytewise(text, out);
    EXPECT_EQ(out, half);
    ReflowParagraphs(text, out);
    EXPECT_EQ(out, ReferenceReflow(text));
    // Every end of the text, short of a block and across one.
    for (size_t cut = text.size() > 80 ? text.size() - 80 : 0; cut < text.size(); cut += 7) {
      // Cuts fall 7 bytes apart over the last 80 bytes. As 7 shares no factor with 32, they end at
      // different offsets in a block, and they may split a character or a CR LF. A text of 80
      // bytes or less starts with the empty cut.
      const std::string part = text.substr(0, cut);
      ToHalfWidth(part, out);
      EXPECT_EQ(out, ReferenceHalfWidth(part));
      ReflowParagraphs(part, out);
      EXPECT_EQ(out, ReferenceReflow(part));
    }
  }
}

}  // namespace
}  // namespace veltrane::text
