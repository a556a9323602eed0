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
  if (!FByteSearch && !FPattern.empty()) {
    // Every one- and two-byte character whose key is the first key: at most a letter's two
    // cases in two widths. A four-byte character only matches itself.
    const uint64_t first = FKeys.front();
    const size_t firstLength = CharLength(FPattern, 0);
    if (firstLength == 4) {
      FFirstForms.push_back({static_cast<unsigned char>(FPattern[0]),
                             static_cast<unsigned char>(FPattern[1]), 2});
    } else {
      for (unsigned b = 0; b < 256; ++b) {
        const char one[1] = {char(b)};
        if (CharKey(std::string_view(one, 1), 0, 1, FOptions) == first) {
          FFirstForms.push_back({static_cast<unsigned char>(b), 0, 1});
        }
      }
      for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
          if (trail == 0x7F) continue;
          const char two[2] = {char(lead), char(trail)};
          if (CharKey(std::string_view(two, 2), 0, 2, FOptions) == first) {
            FFirstForms.push_back({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail), 2});
          }
        }
      }
    }
  }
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

size_t PatternMatcher::KeysMatchAt(std::string_view text, size_t at) const {
  size_t pos = at;
  for (const uint64_t key : FKeys) {
    if (pos >= text.size()) return std::string_view::npos;
    const size_t n = CharLength(text, pos);
    if (CharKey(text, pos, n, FOptions) != key) return std::string_view::npos;
    pos += n;
  }
  return pos;
}

namespace {

// The first place at or after at in text where one of forms stands, or npos. 16 places a step:
// each form's first byte, and its second where it has one, compared at once.
template <typename Form>
size_t FindFirstForm(std::string_view text, size_t at, const std::vector<Form>& forms) {
  const char* const p = text.data();
  const size_t n = text.size();
  const auto fits = [&](size_t i) {
    for (const Form& f : forms) {
      if (static_cast<unsigned char>(p[i]) != f.first) continue;
      if (f.length == 1) return true;
      if (i + 1 < n && static_cast<unsigned char>(p[i + 1]) == f.second) return true;
    }
    return false;
  };
#if defined(__SSE2__)
  if (forms.size() <= 8) {
    __m128i firsts[8], seconds[8];
    for (size_t k = 0; k < forms.size(); ++k) {
      firsts[k] = _mm_set1_epi8(char(forms[k].first));
      seconds[k] = _mm_set1_epi8(char(forms[k].second));
    }
    for (; at + 17 <= n; at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
      __m128i any = _mm_setzero_si128();
      for (size_t k = 0; k < forms.size(); ++k) {
        __m128i hit = _mm_cmpeq_epi8(v, firsts[k]);
        if (forms[k].length == 2) hit = _mm_and_si128(hit, _mm_cmpeq_epi8(next, seconds[k]));
        any = _mm_or_si128(any, hit);
      }
      const unsigned mask = unsigned(_mm_movemask_epi8(any));
      if (mask != 0) return at + size_t(__builtin_ctz(mask));
    }
  }
#endif
  for (; at < n; ++at) {
    if (fits(at)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

// Candidates from the first character's forms; each is checked for a boundary (the quick test
// from the last boundary known) and compared key by key.
std::optional<Match> PatternMatcher::FindChars(std::string_view text, size_t from) const {
  size_t known = from;  // a character boundary at or before every candidate still to come
  for (size_t at = from; at < text.size();) {
    const size_t candidate = FindFirstForm(text, at, FFirstForms);
    if (candidate == std::string_view::npos) return std::nullopt;
    size_t start = 0;
    const bool boundary = IsCharBoundary(text, candidate, known, &start);
    const size_t floor = known;
    known = start;
    if (boundary) {
      const size_t end = KeysMatchAt(text, candidate);
      if (end != std::string_view::npos && WholeWordAt(text, candidate, end, floor)) {
        return Match{candidate, end - candidate};
      }
    }
    at = candidate + 1;
  }
  return std::nullopt;
}

}  // namespace veltrane::search
