#include "search/pattern_matcher.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "search/gb18030_chars.h"
#include "text/codepage.h"

namespace veltrane::search {
namespace {

std::string Gb(const char* utf8) { return text::EncodeStored(QString::fromUtf8(utf8)); }

// Where the first match starts, in characters of the text, or -1.
int FirstMatch(const char* text, const char* pattern, MatchOptions options) {
  const std::string bytes = Gb(text);
  const PatternMatcher matcher(Gb(pattern), options);
  const auto match = matcher.Find(bytes);
  if (!match) return -1;
  return int(text::DecodeStored(std::string_view(bytes).substr(0, match->start)).size());
}

struct Case {
  const char* name;
  const char* text;
  const char* pattern;
  MatchOptions options;
  int expected;  // character position of the first match, -1 for none
};

constexpr MatchOptions kExact{true, false, false};
constexpr MatchOptions kFold{false, false, false};
constexpr MatchOptions kWhole{true, true, false};
constexpr MatchOptions kWidth{true, false, true};
constexpr MatchOptions kFoldWidth{false, false, true};

TEST(PatternMatcherTest, Table_FindsWholeCharactersOnly) {
  const Case cases[] = {
      {"Chinese substring", "三国演义：诸葛亮出师", "诸葛亮", kExact, 5},
      {"Chinese miss", "三国演义：诸葛亮出师", "曹操", kExact, -1},
      // D6D0 CEC4: the bytes D0 CE in the middle spell 形.
      {"trail and lead of two characters", "中文", "形", kExact, -1},
      {"trail and lead, then the real one", "中文形", "形", kExact, 2},
      // 诸葛亮 is D6EE B8F0 C1C1; EE B8 is no character but F0 C1 spells 罡.
      {"cross-boundary inside a name", "诸葛亮", "罡", kExact, -1},
      // 丄 is 81 41: its trail byte is the letter A.
      {"letter as a trail byte", "丄", "A", kExact, -1},
      {"letter as a trail byte, folded", "丄", "a", kFold, -1},
      // 𠀀 is the four-byte 95 32 82 36.
      {"digit inside a four-byte character", "𠀀", "2", kExact, -1},
      {"four-byte character whole", "甲𠀀乙", "𠀀乙", kExact, 1},
      {"case kept", "Hello 世界", "hello", kExact, -1},
      {"case folded", "Hello 世界", "hELLO", kFold, 0},
      {"full-width letters fold among themselves", "ＡＢＣ", "ａｂｃ", kFold, 0},
      {"full-width differs from half-width", "ＡＢＣ１", "ABC1", kExact, -1},
      {"full-width equals half-width when ignored", "价格ＡＢＣ１", "ABC1", kWidth, 2},
      {"half-width finds full-width with folding", "ｐｒｉｃｅ", "PRICE", kFoldWidth, 0},
      {"ideographic space as a space", "甲　乙", "甲 乙", kWidth, 0},
      {"full-width dollar sign as a dollar sign", "价＄5", "$5", kWidth, 1},
      {"yen sign is no dollar sign", "价￥5", "$5", kWidth, -1},
      {"whole word refused inside a word", "hello_world", "hello", kWhole, -1},
      {"whole word between punctuation", "say hello.", "hello", kWhole, 4},
      {"whole word next to Chinese", "我说hello了", "hello", kWhole, 2},
      {"Chinese is always a whole word", "我爱中国人", "中国", kWhole, 2},
      {"later whole word after a refused one", "helloX hello", "hello", kWhole, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstMatch(c.text, c.pattern, c.options), c.expected);
  }
}

TEST(PatternMatcherTest, ByteSearchHitIsSkippedAndTheNextRealOneFound) {
  // A byte search finds 形 first at offset 1 (inside 中文), the matcher only the real one.
  const std::string text = Gb("中文中文形");
  ASSERT_NE(text.find(Gb("形")), std::string::npos);
  EXPECT_EQ(text.find(Gb("形")), 1u);
  const PatternMatcher matcher(Gb("形"), kExact);
  const auto match = matcher.Find(text);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->start, 8u);
  EXPECT_EQ(match->length, 2u);
}

TEST(PatternMatcherTest, FoldedMatchReportsTheTextsBytes) {
  const std::string text = Gb("ＡＢ and ab");
  const PatternMatcher matcher("ab", kFoldWidth);
  auto match = matcher.Find(text);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->start, 0u);
  EXPECT_EQ(match->length, 4u);  // two full-width letters
  match = matcher.Find(text, match->start + match->length);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->length, 2u);
}

TEST(PatternMatcherTest, FindsPatternsOfEveryLengthAtEveryPlace) {
  // The byte search compares 16 places at a time: matches at the start, across and after its
  // blocks and at the very end, for patterns shorter and longer than a block.
  const std::string abc = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t length : {1u, 2u, 3u, 15u, 16u, 17u, 40u}) {
    for (size_t at = 0; at + length <= abc.size(); ++at) {
      SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(at));
      const auto match = PatternMatcher(abc.substr(at, length), kExact).Find(abc);
      ASSERT_TRUE(match.has_value());
      EXPECT_EQ(match->start, at);
    }
  }
  EXPECT_FALSE(PatternMatcher("9A", kExact).Find(abc.substr(0, 36)).has_value());
}

// The byte scans take 64 places a step (32-byte or 16-byte vectors), then 16, then one: each
// must give the first place std::search gives, wherever the place lies against the steps, for
// patterns shorter and longer than a step, on texts of few byte values (many candidates whose
// first and last bytes fit) that start at any alignment.
TEST(ByteScanTest, EveryScanFindsTheFirstPlaceStdSearchFinds) {
  const ByteScan scans[] = {ByteScan::kBest, ByteScan::kPortable, ByteScan::kBytewise};
  const char alphabet[] = {'a', 'b', '\x81', '\xA3'};
  std::mt19937 random(64);
  const auto check = [&](const std::string& buffer, size_t skip, const std::string& pattern) {
    const char* begin = buffer.data() + skip;
    const char* end = buffer.data() + buffer.size();
    const char* expected = std::search(begin, end, pattern.begin(), pattern.end());
    if (expected == end || pattern.empty()) expected = nullptr;
    for (const ByteScan scan : scans) {
      SCOPED_TRACE(testing::Message() << "scan " << int(scan) << " text " << buffer.size() - skip
                                      << " bytes from " << skip << ", pattern " << pattern.size());
      ASSERT_EQ(FindBytesIn(begin, end, pattern, scan), expected);
    }
  };
  for (int round = 0; round < 4000; ++round) {
    std::string buffer(random() % 400, 'a');
    for (char& c : buffer) c = alphabet[random() % 4];
    const size_t skip = buffer.empty() ? 0 : random() % std::min<size_t>(buffer.size(), 64);
    std::string pattern;
    if (random() % 4 != 0 && buffer.size() > skip) {
      const size_t at = skip + random() % (buffer.size() - skip);
      pattern = buffer.substr(at, 1 + random() % 80);
      if (pattern.size() > 2 && random() % 2 == 0) pattern[1 + random() % (pattern.size() - 2)] ^= 1;
    } else {
      pattern.resize(random() % 6);
      for (char& c : pattern) c = alphabet[random() % 4];
    }
    check(buffer, skip, pattern);
  }
  // One pattern at every place of a text without another, and one that differs only in the
  // middle from what stands there.
  for (const size_t length : {2u, 3u, 8u, 31u, 32u, 33u, 63u, 64u, 65u}) {
    std::string pattern(length, 'x');
    pattern.front() = 'F';
    pattern.back() = 'L';
    std::string nearMiss = pattern;
    nearMiss[length / 2] = length > 2 ? 'y' : nearMiss[length / 2];
    for (size_t at = 0; at + length <= 260; ++at) {
      std::string text(260, 'x');
      text.replace(at, length, pattern);
      check(text, 0, pattern);
      if (length > 2) check(text, 0, nearMiss);
    }
  }
}

// Every match, as a walk over the text's characters from its start finds them.
std::vector<size_t> ReferenceMatches(const std::string& text, const std::string& pattern) {
  std::vector<bool> boundary(text.size() + 1, false);
  for (size_t at = 0; at < text.size(); at += CharLength(text, at)) boundary[at] = true;
  boundary[text.size()] = true;
  std::vector<size_t> found;
  for (size_t at = 0; at + pattern.size() <= text.size();) {
    if (boundary[at] && boundary[at + pattern.size()] && text.compare(at, pattern.size(), pattern) == 0) {
      found.push_back(at);
      at += pattern.size();
    } else {
      ++at;
    }
  }
  return found;
}

std::vector<size_t> MatcherMatches(const std::string& text, const PatternMatcher& matcher) {
  std::vector<size_t> found;
  for (size_t from = 0; auto match = matcher.Find(text, from);) {
    found.push_back(match->start);
    from = match->start + match->length;
  }
  return found;
}

TEST(PatternMatcherTest, RandomTextsAgreeWithAWalkOverTheirCharacters) {
  // Bytes that make every kind of character and every kind of trouble: lead bytes, both kinds of
  // trail, the digits of four-byte characters, line breaks, a few letters.
  const unsigned char kBytes[] = {0x81, 0x82, 0xB0, 0xB5, 0xC4, 0xD6, 0xFE, 0x40, 0x7E, 0x80,
                                  0xA1, 0x30, 0x35, 0x39, 0x0D, 0x0A, 'a', 'Z', ' ', 0xFF};
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text(size_t(next() % 120), '\0');
    for (char& c : text) c = char(kBytes[(next() >> 8) % sizeof kBytes]);
    if (text.size() < 2) continue;
    // Mostly patterns cut out of the text (at any byte, so often across characters).
    const size_t length = 1 + (next() >> 8) % 5;
    const size_t at = (next() >> 8) % text.size();
    const std::string pattern = text.substr(at, length);
    SCOPED_TRACE(round);
    const std::vector<size_t> expected = ReferenceMatches(text, pattern);
    EXPECT_EQ(MatcherMatches(text, PatternMatcher(pattern, kExact)), expected);
    // The character path, with options under which no key of these bytes changes.
    if (pattern.find_first_of("aZ ") == std::string::npos && text.find('\xA1') == std::string::npos) {
      EXPECT_EQ(MatcherMatches(text, PatternMatcher(pattern, kWidth)), expected);
    }
  }
}

TEST(PatternMatcherTest, EmptyPatternFindsNothing) {
  EXPECT_FALSE(PatternMatcher("", kExact).Find("abc").has_value());
}

TEST(Gb18030CharsTest, BoundariesFoundBackwardsAgreeWithAWalkFromTheStart) {
  const std::string text = Gb("第一章　丄𠀀A中文形\r\n诸葛亮abc") + "\x81\xFF" + Gb("乙") + "\x81" "5" +
                           Gb("中文𠀀𠀀12丄丄");
  std::vector<bool> boundary(text.size() + 1, false);
  for (size_t at = 0; at < text.size(); at += CharLength(text, at)) boundary[at] = true;
  boundary[text.size()] = true;
  for (size_t at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(CharStartAtOrBefore(text, at) == at, bool(boundary[at]));
    if (at < text.size()) {
      size_t start = 0;
      EXPECT_EQ(IsCharBoundary(text, at, 0, &start), bool(boundary[at]));
      EXPECT_EQ(start, CharStartAtOrBefore(text, at));
    }
  }
}

}  // namespace
}  // namespace veltrane::search
