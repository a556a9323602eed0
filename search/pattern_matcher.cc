#include "search/pattern_matcher.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search/gb18030_chars.h"

namespace veltrane::search {
namespace {

unsigned Byte(std::string_view text, size_t at) { return static_cast<unsigned char>(text[at]); }

bool IsAsciiLetter(unsigned b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

// The key a character is compared by. Folding and width mapping happen here, so the character
// search compares keys only.
uint64_t CharKey(std::string_view text, size_t at, size_t length, const MatchOptions& options) {
  const unsigned b0 = Byte(text, at);
  if (length == 1) {
    if (!options.matchCase && b0 >= 'A' && b0 <= 'Z') return b0 | 0x20;
    return b0;
  }
  if (length == 2) {
    unsigned b1 = Byte(text, at + 1);
    // Row A3 holds the full-width forms of ! to } in ASCII order, but A3 A4 is ￥ and A3 FE is
    // ￣; ＄ and ～ are A1 E7 and A1 AB.
    if (b0 == 0xA3 && b1 >= 0xA1 && b1 <= 0xFD && b1 != 0xA4) {
      if (!options.matchCase && b1 >= 0xC1 && b1 <= 0xDA) b1 += 0x20;
      if (options.ignoreWidth) return b1 - 0x80;
    }
    if (options.ignoreWidth && b0 == 0xA1) {
      if (b1 == 0xA1) return ' ';  // ideographic space
      if (b1 == 0xE7) return '$';
      if (b1 == 0xAB) return '~';
    }
    return (uint64_t{2} << 32) | (b0 << 8) | b1;
  }
  uint64_t bytes = 0;
  for (size_t i = 0; i < length; ++i) bytes = (bytes << 8) | Byte(text, at + i);
  return (uint64_t{length} << 32) | bytes;
}

// The first place of pattern in [begin, end), or nullptr. Candidates are the places where the
// pattern's first and last bytes both fit, 16 at a time; only they are compared in full. A
// plain byte-at-a-time search (glibc's memmem for short patterns) stops at every lead byte of
// Chinese text and is several times slower than reading the file.
const char* FindBytesIn(const char* begin, const char* end, std::string_view pattern) {
  const size_t n = pattern.size();
  if (size_t(end - begin) < n) return nullptr;
  if (n == 1) return static_cast<const char*>(std::memchr(begin, pattern[0], size_t(end - begin)));
  const char first = pattern.front();
  const char last = pattern.back();
  const char* at = begin;
  const char* const stop = end - n + 1;  // a match starts before this
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  for (; at + 16 <= stop; at += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + n - 1));
    unsigned mask = unsigned(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(head, firsts), _mm_cmpeq_epi8(tail, lasts))));
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      if (std::memcmp(at + bit + 1, pattern.data() + 1, n - 2) == 0) return at + bit;
      mask &= mask - 1;
    }
  }
#endif
  for (; at < stop; ++at) {
    if (at[0] == first && at[n - 1] == last && std::memcmp(at + 1, pattern.data() + 1, n - 2) == 0) {
      return at;
    }
  }
  return nullptr;
}

}  // namespace

bool IsWordChar(std::string_view text, size_t at) {
  const size_t length = CharLength(text, at);
  const unsigned b0 = Byte(text, at);
  if (length == 1) return b0 == '_' || (b0 >= '0' && b0 <= '9') || IsAsciiLetter(b0);
  if (length != 2 || b0 != 0xA3) return false;
  const unsigned b1 = Byte(text, at + 1);
  return b1 == 0xDF || (b1 >= 0xB0 && b1 <= 0xB9) || (b1 >= 0xC1 && b1 <= 0xDA) ||
         (b1 >= 0xE1 && b1 <= 0xFA);
}

PatternMatcher::PatternMatcher(std::string pattern, MatchOptions options)
    : FPattern(std::move(pattern)), FOptions(options) {
  bool folds = false;
  for (size_t at = 0; at < FPattern.size();) {
    const size_t length = CharLength(FPattern, at);
    const unsigned b0 = Byte(FPattern, at);
    if (length == 1 && IsAsciiLetter(b0)) folds = true;
    if (length == 2 && b0 == 0xA3) folds = true;  // full-width letters fold, all forms map
    FKeys.push_back(CharKey(FPattern, at, length, FOptions));
    at += length;
  }
  // Ignoring widths maps characters of any pattern (even a space, to the ideographic space), so
  // only an exact comparison can use the byte search.
  FByteSearch = !FOptions.ignoreWidth && (FOptions.matchCase || !folds);
  if (!FPattern.empty()) {
    FWordFirst = IsWordChar(FPattern, 0);
    FWordLast = IsWordChar(FPattern, PreviousCharStart(FPattern, FPattern.size()));
  }
}

std::optional<Match> PatternMatcher::Find(std::string_view text, size_t from) const {
  if (FPattern.empty() || from > text.size()) return std::nullopt;
  return FByteSearch ? FindBytes(text, from) : FindChars(text, from);
}

bool PatternMatcher::WholeWordAt(std::string_view text, size_t start, size_t end,
                                 size_t floor) const {
  if (!FOptions.wholeWord) return true;
  if (FWordFirst && start > 0) {
    const size_t before = CharStartAtOrBefore(text, start - 1, floor < start ? floor : 0);
    if (IsWordChar(text, before)) return false;
  }
  if (FWordLast && end < text.size() && IsWordChar(text, end)) return false;
  return true;
}

std::optional<Match> PatternMatcher::FindBytes(std::string_view text, size_t from) const {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  size_t known = from;  // a character boundary at or before every candidate still to come
  for (size_t at = from; at + FPattern.size() <= text.size();) {
    const char* hit = FindBytesIn(begin + at, end, FPattern);
    if (hit == nullptr) return std::nullopt;
    const size_t candidate = size_t(hit - begin);
    size_t start = 0;
    const bool boundary = IsCharBoundary(text, candidate, known, &start);
    const size_t floor = known;
    known = start;
    if (boundary) {
      // The bytes after the start are the pattern's, so they fall into its characters, except
      // where the pattern's last character could reach past its end (an escaped lone byte).
      size_t pos = candidate;
      const size_t stop = candidate + FPattern.size();
      while (pos < stop) pos += CharLength(text, pos);
      if (pos == stop && WholeWordAt(text, candidate, stop, floor)) {
        return Match{candidate, FPattern.size()};
      }
    }
    at = candidate + 1;
  }
  return std::nullopt;
}

std::optional<Match> PatternMatcher::FindChars(std::string_view text, size_t from) const {
  const uint64_t first = FKeys.front();
  for (size_t at = from; at < text.size();) {
    const size_t length = CharLength(text, at);
    if (CharKey(text, at, length, FOptions) == first) {
      size_t pos = at + length;
      size_t k = 1;
      for (; k < FKeys.size() && pos < text.size(); ++k) {
        const size_t n = CharLength(text, pos);
        if (CharKey(text, pos, n, FOptions) != FKeys[k]) break;
        pos += n;
      }
      if (k == FKeys.size() && WholeWordAt(text, at, pos, from)) return Match{at, pos - at};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace veltrane::search
