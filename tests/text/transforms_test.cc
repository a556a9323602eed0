/*
 * Tests the transforms on stored GB18030 bytes: dropping spaces after multi-byte characters,
 * removing line breaks and breaking lines at a width. Tables of hand-made cases come first. Then
 * random text is run through the real functions and through plain reference versions, and the
 * results must agree. The reference versions for splitting and compressing rest on Walk, which
 * marks where characters end; the one for merging is a short loop in the test itself.
 */
#include "text/transforms.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace veltrane::text {
namespace {

using namespace std::string_literals;

const std::string kZhong = "\xD6\xD0";         // 中 in GBK
const std::string kWen = "\xCE\xC4";           // 文
const std::string kFour = "\x81\x30\x81\x30";  // U+0080, a GB18030 four-byte character

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// In the row with D6 before the four-byte pattern, D6 takes 81 as its trail. What is left, 30 81
// 30, is no four-byte character, and the byte before the space is ASCII, so the space stays.
TEST(CompressSpacesTest, DropsOnlyTheFirstSpaceAfterAMultiByteCharacter) {
  const Case cases[] = {
      {"space between letters kept", "a b", "a b"},
      {"leading space kept", " " + kZhong, " " + kZhong},
      {"leading space after nothing kept", "  a", "  a"},
      {"run after Chinese loses one", kZhong + "   " + kWen, kZhong + "  " + kWen},
      {"single space after Chinese goes", kZhong + " a " + kWen + " ", kZhong + "a " + kWen},
      {"trail byte below 0x80 counts as ASCII", "\x81\x40 x", "\x81\x40 x"},
      {"any high byte counts", "\x80 \xFF ", "\x80\xFF"},
      {"after a four-byte character", kFour + "  x", kFour + " x"},
      {"four-byte pattern inside a pair is no character", "\xD6" + kFour + " ",
       "\xD6" + kFour + " "},
      {"digits after ASCII", "a0 1 ", "a0 1 "},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompressSpaces(c.input), c.expected);
  }
}

TEST(MergeLinesTest, DropsEveryCrAndLf) {
  const Case cases[] = {
      {"three CR LF lines", "ab\r\n" + kZhong + "\r\ncd", "ab" + kZhong + "cd"},
      {"lone CR and LF", "a\rb\nc\n\r", "abc"},
      {"long runs", "0123456789abcdef\r\n0123456789abcdef\n\n\r\r", "0123456789abcdef0123456789abcdef"},
      {"only breaks", "\r\n\r\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MergeLines(c.input), c.expected);
  }
}

// A break comes at the first character end where the count exceeds the width, so lines of letters
// hold 71 bytes at width 70. Chinese lines hold 36 characters: 35 make exactly 70, which is not
// over. Line breaks already in the text count as two bytes and do not restart the count.
TEST(SplitLinesTest, BreaksAfterTheCharacterThatPassesTheWidth) {
  const std::string a70(70, 'a');
  const std::string crlf = "\r\n";
  const Case cases[] = {
      {"200 letters", std::string(200, 'x'),
       std::string(71, 'x') + crlf + std::string(71, 'x') + crlf + std::string(58, 'x')},
      {"lead byte at the limit", a70 + kZhong + "bc", a70 + kZhong + crlf + "bc"},
      {"exactly width + 1", a70 + "b", a70 + "b" + crlf},
      {"exactly width", a70, a70},
      {"CR LF counts two", std::string(69, 'a') + crlf + "bcd", std::string(69, 'a') + crlf + crlf + "bcd"},
      {"four-byte character not cut", std::string(69, 'a') + kFour + "b",
       std::string(69, 'a') + kFour + crlf + "b"},
      {"pairs of any high bytes", a70 + "\x80\xFF" + "b", a70 + "\x80\xFF" + crlf + "b"},
      {"lone lead byte at the end", a70 + "\xD6", a70 + "\xD6"},
      {"Chinese only", Repeat(kZhong, 40), Repeat(kZhong, 36) + crlf + Repeat(kZhong, 4)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitLines(c.input, 70), c.expected);
  }
}

TEST(SplitLinesTest, WidthBelowOneIsOne) {
  for (int32_t width : {1, 0, -5, INT32_MIN}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(EffectiveLineWidth(width), 1);
    EXPECT_EQ(SplitLines("abcde", width), "ab\r\ncd\r\ne");
    EXPECT_EQ(SplitLines(kZhong + kWen, width), kZhong + "\r\n" + kWen + "\r\n");
  }
  // At this width, width + 1 does not fit in int32_t, yet the text must come back unbroken.
  EXPECT_EQ(SplitLines("abc", INT32_MAX), "abc");
}

// The rules of the transforms written out byte by byte, as plainly as possible, to check the
// word-at-a-time loops against.
bool FourByteAt(const std::string& s, size_t i) {
  auto u = [&](size_t k) { return uint8_t(s[k]); };
  // The bounds test stands first, so the bytes after it are read just when all four exist.
  return i + 3 < s.size() && u(i) >= 0x81 && u(i) <= 0xFE && u(i + 1) >= 0x30 && u(i + 1) <= 0x39 &&
         u(i + 2) >= 0x81 && u(i + 2) <= 0xFE && u(i + 3) >= 0x30 && u(i + 3) <= 0x39;
}

// after[i]: the bytes s[0, i] end on a character boundary; four_end[i]: a four-byte character
// ends with s[i].
void Walk(const std::string& s, std::vector<bool>& after, std::vector<bool>& four_end) {
  after.assign(s.size(), false);
  four_end.assign(s.size(), false);
  // b says whether the bytes so far end on a character boundary; rest is how many bytes of a
  // four-byte character are still to come.
  bool b = true;
  int rest = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (rest > 0) {
      b = --rest == 0;
      four_end[i] = b;
    } else if (b && FourByteAt(s, i)) {
      // Recognised at a boundary alone. For 81 30 81 30, rest goes 3, 2, 1, 0, and b turns true
      // with the last byte, which is also marked in four_end.
      rest = 3;
      b = false;
    } else {
      // An ASCII byte ends a character even after a lead. High bytes pair up: the first turns b
      // false, the second true again, whatever their values.
      b = uint8_t(s[i]) < 0x80 ? true : !b;
    }
    after[i] = b;
  }
}

std::string ReferenceSplit(const std::string& s, int32_t w) {
  std::vector<bool> after, four_end;
  Walk(s, after, four_end);
  std::string out;
  int64_t c = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    // Counts the bytes of the input, old line breaks included. The inserted CR LF is not counted,
    // and a width passed inside a character waits for its end.
    if (++c > w && after[i]) {
      out += "\r\n";
      c = 0;
    }
  }
  return out;
}

std::string ReferenceCompress(const std::string& s) {
  std::vector<bool> after, four_end;
  Walk(s, after, four_end);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Looks at the previous byte of the input, not of the output. After 中 and three spaces, the
    // first has a high byte before it and goes; the others have a space before them and stay.
    // four_end is needed because a four-byte character ends in an ASCII digit.
    if (i > 0 && s[i] == ' ' && (uint8_t(s[i - 1]) >= 0x80 || four_end[i - 1])) continue;
    out += s[i];
  }
  return out;
}

TEST(TransformsTest, AgreeWithByteByByteRulesOnRandomText) {
  // A fixed seed, so that the round and width named in a failure can be run again.
  std::mt19937 rng(7);
  // Lone leads, digits and stray high bytes are among the pieces so that neighbours join into
  // characters nobody wrote down, or break the ones after them.
  const std::string pieces[] = {kZhong, kWen, kFour, "\x94\x39\xFC\x36", " ", "  ", "\r\n",
                                "a",    "7",  "\x81", "\x30", "\x80",    "\xFF", "\n"};
  // Kept across rounds, so each call finds the longer or shorter result of the round before in it.
  std::string reused;
  for (int round = 0; round < 500; ++round) {
    std::string s;
    const size_t length = rng() % 300;
    while (s.size() < length) s += pieces[rng() % std::size(pieces)];
    const int32_t w = int32_t(1 + rng() % 80);
    SCOPED_TRACE("round " + std::to_string(round) + " width " + std::to_string(w));
    ASSERT_EQ(SplitLines(s, w), ReferenceSplit(s, w));
    ASSERT_EQ(CompressSpaces(s), ReferenceCompress(s));
    std::string merged;
    for (char ch : s) {
      if (ch != '\r' && ch != '\n') merged += ch;
    }
    ASSERT_EQ(MergeLines(s), merged);
    // The buffer-reusing forms replace whatever was there before.
    SplitLines(s, w, reused);
    ASSERT_EQ(reused, ReferenceSplit(s, w));
  }
}

}  // namespace
}  // namespace veltrane::text
