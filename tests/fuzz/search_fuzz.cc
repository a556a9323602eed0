// Fuzzes the search against the code page's decoder, the reference for what the characters of
// any bytes are: the search's character boundaries are the decoder's at every byte of the text,
// every match starts and ends on them under every option, and a plain search (case and widths
// kept) finds exactly the places where the pattern's characters stand in the text, in turn.
//
// Input: a byte of options (bit 0 ignore case, bit 1 whole words, bit 2 ignore widths), a byte
// giving the pattern's length, the pattern, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "search/gb18030_chars.h"
#include "search/pattern_matcher.h"
#include "text/gb18030.h"

namespace {

using veltrane::search::Match;
using veltrane::search::MatchOptions;
using veltrane::search::PatternMatcher;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// boundary[i]: a character of the decoded text starts at byte i (and at the end).
std::vector<bool> DecoderBoundaries(std::string_view bytes) {
  const std::u16string units = veltrane::text::gb18030::Decode(bytes);
  std::vector<bool> boundary(bytes.size() + 1, false);
  size_t at = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const size_t first = i;
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) ++i;
    boundary[at] = true;
    at += size_t(veltrane::text::gb18030::EncodedLength(
        std::u16string_view(units).substr(first, i + 1 - first)));
  }
  Check(at == bytes.size(), "decoding is not lossless");
  boundary[bytes.size()] = true;
  return boundary;
}

std::vector<Match> Matches(const PatternMatcher& matcher, std::string_view text) {
  std::vector<Match> found;
  for (size_t from = 0; auto match = matcher.Find(text, from);) {
    Check(match->start >= from && match->length > 0 && match->start + match->length <= text.size(),
          "a match lies outside what was searched");
    found.push_back(*match);
    from = match->start + match->length;
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size < 2 + size_t(data[1])) return 0;
  MatchOptions options;
  options.matchCase = (data[0] & 1) == 0;
  options.wholeWord = (data[0] & 2) != 0;
  options.ignoreWidth = (data[0] & 4) != 0;
  const std::string pattern(reinterpret_cast<const char*>(data) + 2, data[1]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2 + data[1], size - 2 - data[1]);

  const std::vector<bool> boundary = DecoderBoundaries(text);
  for (size_t at = 0; at < text.size(); ++at) {
    Check((veltrane::search::CharStartAtOrBefore(text, at) == at) == boundary[at],
          "the search and the decoder disagree where a character starts");
    if (boundary[at]) {
      Check(boundary[at + veltrane::search::CharLength(text, at)],
            "the search and the decoder disagree how long a character is");
    }
  }

  const PatternMatcher matcher(pattern, options);
  const std::vector<Match> found = Matches(matcher, text);
  for (const Match& m : found) {
    Check(boundary[m.start] && boundary[m.start + m.length],
          "a match starts or ends inside a character");
  }
  if (options.matchCase && !options.wholeWord && !options.ignoreWidth && !pattern.empty()) {
    // The reference: the pattern's bytes where both their ends are character boundaries of the
    // text, each place searched for after the last one found.
    std::vector<Match> expected;
    for (size_t at = 0; at + pattern.size() <= text.size();) {
      if (boundary[at] && boundary[at + pattern.size()] &&
          text.compare(at, pattern.size(), pattern) == 0) {
        expected.push_back({at, pattern.size()});
        at += pattern.size();
      } else {
        ++at;
      }
    }
    Check(found.size() == expected.size(), "a plain search finds other places than the decoder's");
    for (size_t k = 0; k < found.size(); ++k) {
      Check(found[k].start == expected[k].start && found[k].length == expected[k].length,
            "a plain search finds other places than the decoder's");
    }
  }
  return 0;
}
