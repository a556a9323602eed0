// The search and the code page agree on what the characters of any byte string are: random
// bytes, with the decoder (text/gb18030.h) as the reference for character boundaries and for
// what a match is, under every option that changes how characters compare.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/gb18030_chars.h"
#include "search/pattern_matcher.h"
#include "text/gb18030.h"

namespace veltrane::search {
namespace {

// One character as the decoder sees it: where its bytes start and the code point it stands for
// (an undecodable byte: its escape, U+DC80 + byte).
struct DecodedChar {
  size_t start;
  uint32_t code;
};

std::vector<DecodedChar> DecoderChars(const std::string& bytes) {
  const std::u16string units = text::gb18030::Decode(bytes);
  std::vector<DecodedChar> chars;
  size_t at = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const size_t first = i;
    uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    chars.push_back({at, code});
    at += size_t(text::gb18030::EncodedLength(std::u16string_view(units).substr(first, i + 1 - first)));
  }
  EXPECT_EQ(at, bytes.size()) << "decoding is not lossless";
  return chars;
}

// The key a character compares by under the options, in code points: full-width forms
// U+FF01..FF5E and the ideographic space as ASCII when widths are ignored, Latin letters of
// both widths in lower case when case is ignored.
uint32_t Key(uint32_t c, const MatchOptions& options) {
  if (options.ignoreWidth) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000) c = ' ';
  }
  if (!options.matchCase && ((c >= 'A' && c <= 'Z') || (c >= 0xFF21 && c <= 0xFF3A))) c += 0x20;
  return c;
}

// Every match from the text's start, each search going on after the last match: (start, length).
std::vector<std::pair<size_t, size_t>> ReferenceMatches(const std::string& text,
                                                        const std::string& pattern,
                                                        const MatchOptions& options) {
  const std::vector<DecodedChar> t = DecoderChars(text);
  const std::vector<DecodedChar> p = DecoderChars(pattern);
  std::vector<std::pair<size_t, size_t>> found;
  if (p.empty()) return found;
  for (size_t k = 0; k + p.size() <= t.size();) {
    size_t m = 0;
    while (m < p.size() && Key(t[k + m].code, options) == Key(p[m].code, options)) ++m;
    if (m == p.size()) {
      const size_t end = k + m < t.size() ? t[k + m].start : text.size();
      found.push_back({t[k].start, end - t[k].start});
      k += m;
    } else {
      ++k;
    }
  }
  return found;
}

std::vector<std::pair<size_t, size_t>> MatcherMatches(const std::string& text,
                                                      const PatternMatcher& matcher) {
  std::vector<std::pair<size_t, size_t>> found;
  for (size_t from = 0; auto match = matcher.Find(text, from);) {
    found.push_back({match->start, match->length});
    from = match->start + match->length;
  }
  return found;
}

// Random bytes built from pieces that make every kind of character and every way to be none:
// four-byte codes assigned and unassigned (between the BMP block and the supplementary planes,
// and past them), lone leads, digits, trails, full-width forms, letters.
std::string RandomBytes(std::mt19937& random, size_t pieces) {
  const std::string kPieces[] = {
      "\x81\x30\x81\x30",  // U+0080, the first four-byte code
      "\x84\x31\xA4\x39",  // the last BMP four-byte code
      "\x84\x31\xA5\x30",  // unassigned: just past the BMP block
      "\x8F\x39\xFE\x39",  // unassigned: just before the supplementary planes
      "\x90\x30\x81\x30",  // U+10000
      "\xE3\x32\x9A\x35",  // U+10FFFF
      "\xE3\x32\x9A\x36",  // unassigned: past the last plane
      "\xFE\x39\xFE\x39",  // unassigned
      "\xD6\xD0",          // 中
      "\x81\x40",          // a trail byte that is a letter
      "\xA3\xC1",          // Ａ
      "\xA3\xE1",          // ａ
      "\xA3\xA4",          // ￥, a full-width sign that is no ASCII form
      "\xA1\xE7",          // ＄
      "\xA1\xAB",          // ～
      "\xA1\xA1",          // the ideographic space
      "\xA3\xFE",          // ￣
  };
  const unsigned char kBytes[] = {0x81, 0x84, 0x90, 0xE3, 0xFE, 0x30, 0x31, 0x39, 0x40, 0x7F,
                                  0x80, 0xA1, 0xA3, 0xFF, 'a', 'A', '$', '~', ' ', '\r', '\n'};
  std::string bytes;
  for (size_t k = 0; k < pieces; ++k) {
    if (random() % 3 == 0) {
      bytes += kPieces[random() % std::size(kPieces)];
    } else {
      bytes += char(kBytes[random() % sizeof kBytes]);
    }
  }
  return bytes;
}

// Under every option that changes how characters compare, with each way of finding candidates
// (the vectors this processor has, 16-byte vectors, a byte at a time).
void ExpectEveryScanMatchesAsDecoded(const std::string& text, const std::string& pattern, int round) {
  const MatchOptions options[] = {
      {true, false, false}, {false, false, false}, {true, false, true}, {false, false, true}};
  for (const MatchOptions& o : options) {
    const auto expected = ReferenceMatches(text, pattern, o);
    for (const ByteScan scan : {ByteScan::kBest, ByteScan::kPortable, ByteScan::kBytewise}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " matchCase " << o.matchCase
                                      << " ignoreWidth " << o.ignoreWidth << " scan " << int(scan));
      ASSERT_EQ(MatcherMatches(text, PatternMatcher(pattern, o, scan)), expected);
    }
  }
}

TEST(SearchDecoderAgreementTest, CharacterBoundariesAreTheDecodersOnRandomBytes) {
  std::mt19937 random(2026);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = RandomBytes(random, 1 + random() % 40);
    SCOPED_TRACE(round);
    std::vector<bool> boundary(text.size() + 1, false);
    for (const DecodedChar& c : DecoderChars(text)) boundary[c.start] = true;
    boundary[text.size()] = true;
    for (size_t at = 0; at < text.size(); ++at) {
      SCOPED_TRACE(at);
      ASSERT_EQ(CharStartAtOrBefore(text, at) == at, bool(boundary[at]));
      size_t start = 0;
      ASSERT_EQ(IsCharBoundary(text, at, 0, &start), bool(boundary[at]));
      if (boundary[at]) {
        ASSERT_TRUE(boundary[at + CharLength(text, at)]);
      }
    }
  }
}

TEST(SearchDecoderAgreementTest, MatchesAreTheDecodedTextsUnderEveryOption) {
  std::mt19937 random(18030);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomBytes(random, 1 + random() % 60);
    // Mostly a piece of the text cut at any byte, sometimes bytes of their own.
    std::string pattern;
    if (random() % 4 != 0) {
      const size_t at = random() % text.size();
      pattern = text.substr(at, 1 + random() % 8);
    } else {
      pattern = RandomBytes(random, 1 + random() % 3);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectEveryScanMatchesAsDecoded(text, pattern, round));
  }
}

// The same on texts long enough for the byte search's wide steps (64 places at a time, the last
// byte up to 40 places further on), with patterns as long as that: matches that cross a step's
// end, candidates whose first and last bytes fit but not the middle, and trail bytes that equal
// a pattern's byte all come up.
TEST(SearchDecoderAgreementTest, LongTextsAndPatternsMatchAsDecoded) {
  std::mt19937 random(6400);
  for (int round = 0; round < 600; ++round) {
    const std::string text = RandomBytes(random, 40 + random() % 400);
    const size_t at = random() % text.size();
    std::string pattern = text.substr(at, 1 + random() % 40);
    // Now and then one byte changed: the first and last still fit where the piece stood.
    if (pattern.size() > 2 && random() % 3 == 0) pattern[1 + random() % (pattern.size() - 2)] ^= 1;
    ASSERT_NO_FATAL_FAILURE(ExpectEveryScanMatchesAsDecoded(text, pattern, round));
  }
}

// A search for ئۇيغۇر found a place where the window shows "?1", two undecodable bytes and more:
// the bytes 84 31 A5 30 are a four-byte pattern that no character is assigned to.
TEST(SearchDecoderAgreementTest, UnassignedFourByteCodeIsNoCharacter) {
  const std::string text = "\x84\x31\xA5\x30" "0";
  EXPECT_EQ(CharLength(text, 0), 1u);
  // The decoder shows the 30 inside it as a character of its own, so the search finds it.
  const auto match = PatternMatcher("0", {}).Find(text);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->start, 3u);
}

}  // namespace
}  // namespace veltrane::search
