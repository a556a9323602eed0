// Finds a pattern in GB18030 text, character by character.
//
// Both pattern and text are bytes in the stored code page. A match starts and ends on character
// boundaries (gb18030_chars.h): a pattern never matches the trail byte of one character and the
// lead byte of the next, and a four-byte character only matches whole.
//
// Options:
//   matchCase    off: Latin letters fold (A-Z as a-z, and the full-width Ａ-Ｚ as ａ-ｚ); no other
//                character has case.
//   wholeWord    a match that begins (ends) with a word character (ASCII or full-width letter,
//                digit, underscore) must not have one just before (after) it. Chinese characters
//                are no word characters, so a Chinese pattern is always a whole word.
//   ignoreWidth  full-width ASCII forms (Ａ, １, ！, the ideographic space) match their half-width
//                forms; off, they are different characters.
//
// Speed: unless letters fold or widths are ignored, candidates come from a plain byte search
// (the places where the pattern's first and last bytes both stand, 64 places a step) and only
// they are checked for boundaries, so a search costs about what grep's does. Folding or
// ignoring widths, candidates are the places where one of the few byte forms of the pattern's
// first character stands (found 64 places a step with 32-byte vectors, else 16), and only they
// are compared by character.
// Thread-safe for concurrent Find calls on one matcher.
#ifndef VELTRANE_SEARCH_PATTERN_MATCHER_H_
#define VELTRANE_SEARCH_PATTERN_MATCHER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::search {

struct MatchOptions {
  bool matchCase = true;
  bool wholeWord = false;
  bool ignoreWidth = false;
};

// How the matcher and FindBytesIn look for candidates: the fastest this processor has (32-byte vectors where
// there are, else 16-byte), the 16-byte vectors every x86-64 has, or a byte at a time. All give
// the same place; the choice is there for tests and benchmarks.
enum class ByteScan { kBest, kPortable, kBytewise };

struct Match {
  size_t start = 0;   // byte offset in the text
  size_t length = 0;  // bytes of the matched text (may differ from the pattern's when folding)
};

class PatternMatcher {
 public:
  PatternMatcher(std::string pattern, MatchOptions options, ByteScan scan = ByteScan::kBest);

  bool Empty() const { return FPattern.empty(); }
  const std::string& Pattern() const { return FPattern; }
  const MatchOptions& Options() const { return FOptions; }

  // The first match in text that starts at `from` or later; from must be a character boundary
  // (0, or the end of an earlier match or line). Nothing for an empty pattern.
  std::optional<Match> Find(std::string_view text, size_t from = 0) const;

 private:
  std::optional<Match> FindBytes(std::string_view text, size_t from) const;
  std::optional<Match> FindChars(std::string_view text, size_t from) const;
  // The keys of the pattern compared from `at`; the end of the match, or npos.
  size_t KeysMatchAt(std::string_view text, size_t at) const;
  bool WholeWordAt(std::string_view text, size_t start, size_t end, size_t floor) const;

  std::string FPattern;
  MatchOptions FOptions;
  ByteScan FScan;
  bool FByteSearch = true;
  std::vector<uint64_t> FKeys;  // the pattern's characters as compared (folded, widths mapped)
  // The forms a match's first character can take in the text, by its first two bytes (second
  // 0 with length 1 for a one-byte form): a byte filter in front of the key comparison.
  struct FirstForm {
    unsigned char first = 0, second = 0;
    int length = 1;
  };
  std::vector<FirstForm> FFirstForms;
  bool FWordFirst = false;      // the pattern begins / ends with a word character
  bool FWordLast = false;
};

// The first place in [begin, end) where the bytes of pattern stand, or nullptr (also for an
// empty pattern). Characters are not looked at: the matcher decides on the places it gives.
const char* FindBytesIn(const char* begin, const char* end, std::string_view pattern,
                        ByteScan scan = ByteScan::kBest);

// True for an ASCII or full-width letter, digit or underscore starting at text[at].
bool IsWordChar(std::string_view text, size_t at);

}  // namespace veltrane::search

#endif  // VELTRANE_SEARCH_PATTERN_MATCHER_H_
