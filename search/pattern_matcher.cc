#include "search/pattern_matcher.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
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

// Candidates are the places where the pattern's first and last bytes both fit; only they are
// compared in full. A plain byte-at-a-time search (glibc's memmem for short patterns) stops at
// every lead byte of Chinese text and is several times slower than reading the file.

// The remaining bytes of a candidate at `at` (its first and last are known to fit).
bool RestFits(const char* at, std::string_view pattern) {
  return std::memcmp(at + 1, pattern.data() + 1, pattern.size() - 2) == 0;
}

// The first place of pattern (two bytes or more) in [at, stop + n - 1), a byte at a time.
const char* FindBytewise(const char* at, const char* stop, std::string_view pattern) {
  const size_t n = pattern.size();
  const char first = pattern.front();
  const char last = pattern.back();
  for (; at < stop; ++at) {
    if (at[0] == first && at[n - 1] == last && RestFits(at, pattern)) return at;
  }
  return nullptr;
}

#if defined(__SSE2__)
// The candidates of a 64-place block, lowest bit first, tried in order.
const char* FirstInBlock(const char* at, uint64_t mask, std::string_view pattern) {
  for (; mask != 0; mask &= mask - 1) {
    const char* candidate = at + __builtin_ctzll(mask);
    if (RestFits(candidate, pattern)) return candidate;
  }
  return nullptr;
}

// 64 places a step: the first bytes compared at the places, the last bytes n - 1 further on,
// four 16-byte vectors and one test of them all for a step without a candidate.
const char* FindBytesSse2(const char* at, const char* stop, std::string_view pattern) {
  const size_t n = pattern.size();
  const __m128i firsts = _mm_set1_epi8(pattern.front());
  const __m128i lasts = _mm_set1_epi8(pattern.back());
  const auto fits = [&](const char* p) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
    return _mm_and_si128(_mm_cmpeq_epi8(head, firsts), _mm_cmpeq_epi8(tail, lasts));
  };
  const auto block = [&](const char* p) {
    const __m128i a = fits(p), b = fits(p + 16), c = fits(p + 32), d = fits(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
      return static_cast<const char*>(nullptr);
    }
    const uint64_t mask = uint64_t(unsigned(_mm_movemask_epi8(a))) |
                          uint64_t(unsigned(_mm_movemask_epi8(b))) << 16 |
                          uint64_t(unsigned(_mm_movemask_epi8(c))) << 32 |
                          uint64_t(unsigned(_mm_movemask_epi8(d))) << 48;
    return FirstInBlock(p, mask, pattern);
  };
  const char* const start = at;
  for (; at + 64 <= stop; at += 64) {
    if (const char* hit = block(at)) return hit;
  }
  // The rest as one block that ends at stop: the places it takes again held no match.
  if (at < stop && stop - start >= 64) return block(stop - 64);
  for (; at + 16 <= stop; at += 16) {
    const uint64_t mask = unsigned(_mm_movemask_epi8(fits(at)));
    if (const char* hit = FirstInBlock(at, mask, pattern)) return hit;
  }
  return FindBytewise(at, stop, pattern);
}
#endif

// The same with 32-byte vectors, half the instructions. Chosen at run time. Not on Windows, where
// GCC does not align the stack for spilled 32-byte registers.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define VELTRANE_FIND_BYTES_AVX2 1
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) __m256i FitsAvx2(const char* p, size_t n, __m256i firsts,
                                                  __m256i lasts) {
  const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 1));
  return _mm256_and_si256(_mm256_cmpeq_epi8(head, firsts), _mm256_cmpeq_epi8(tail, lasts));
}

__attribute__((target("avx2"))) const char* FindBytesAvx2(const char* at, const char* stop,
                                                          std::string_view pattern) {
  const size_t n = pattern.size();
  const __m256i firsts = _mm256_set1_epi8(pattern.front());
  const __m256i lasts = _mm256_set1_epi8(pattern.back());
  const char* const start = at;
  for (;; at += 64) {
    // The rest as one block that ends at stop: the places it takes again held no match.
    if (at + 64 > stop) {
      if (at >= stop || stop - start < 64) break;
      at = stop - 64;
    }
    const __m256i a = FitsAvx2(at, n, firsts, lasts), b = FitsAvx2(at + 32, n, firsts, lasts);
    if (!_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) {
      const uint64_t mask = uint64_t(unsigned(_mm256_movemask_epi8(a))) |
                            uint64_t(unsigned(_mm256_movemask_epi8(b))) << 32;
      if (const char* hit = FirstInBlock(at, mask, pattern)) return hit;
    }
    if (at + 64 == stop) return nullptr;
  }
  return FindBytesSse2(at, stop, pattern);
}
#endif

using ByteScanFunction = const char* (*)(const char*, const char*, std::string_view);

ByteScanFunction ScanOf(ByteScan scan) {
#if defined(VELTRANE_FIND_BYTES_AVX2)
  if (scan == ByteScan::kBest && HasAvx2()) return FindBytesAvx2;
#endif
#if defined(__SSE2__)
  if (scan != ByteScan::kBytewise) return FindBytesSse2;
#endif
  return FindBytewise;
}

}  // namespace

const char* FindBytesIn(const char* begin, const char* end, std::string_view pattern,
                        ByteScan scan) {
  const size_t n = pattern.size();
  if (n == 0 || size_t(end - begin) < n) return nullptr;
  if (n == 1) return static_cast<const char*>(std::memchr(begin, pattern[0], size_t(end - begin)));
  return ScanOf(scan)(begin, end - n + 1, pattern);
}

bool IsWordChar(std::string_view text, size_t at) {
  const size_t length = CharLength(text, at);
  const unsigned b0 = Byte(text, at);
  if (length == 1) return b0 == '_' || (b0 >= '0' && b0 <= '9') || IsAsciiLetter(b0);
  if (length != 2 || b0 != 0xA3) return false;
  const unsigned b1 = Byte(text, at + 1);
  return b1 == 0xDF || (b1 >= 0xB0 && b1 <= 0xB9) || (b1 >= 0xC1 && b1 <= 0xDA) ||
         (b1 >= 0xE1 && b1 <= 0xFA);
}

PatternMatcher::PatternMatcher(std::string pattern, MatchOptions options, ByteScan scan)
    : FPattern(std::move(pattern)), FOptions(options), FScan(scan) {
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
    const char* hit = FindBytesIn(begin + at, end, FPattern, FScan);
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

// The first place at or after at in text where one of forms stands, or npos: each form's first
// byte, and its second where it has one, compared at 16 places a step (32-byte vectors: 64),
// then a byte at a time.
template <typename Form>
size_t FindFirstFormBytewise(std::string_view text, size_t at, const std::vector<Form>& forms) {
  const char* const p = text.data();
  const size_t n = text.size();
  for (; at < n; ++at) {
    for (const Form& f : forms) {
      if (static_cast<unsigned char>(p[at]) != f.first) continue;
      if (f.length == 1) return at;
      if (at + 1 < n && static_cast<unsigned char>(p[at + 1]) == f.second) return at;
    }
  }
  return std::string_view::npos;
}

constexpr size_t kMostVectorForms = 8;  // more forms (none that CharKey makes) go a byte at a time

template <typename Form>
size_t FindFirstFormSse2(std::string_view text, size_t at, const std::vector<Form>& forms) {
#if defined(__SSE2__)
  const char* const p = text.data();
  const size_t n = text.size();
  if (forms.size() <= kMostVectorForms) {
    __m128i firsts[kMostVectorForms], seconds[kMostVectorForms];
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
  return FindFirstFormBytewise(text, at, forms);
}

#if defined(VELTRANE_FIND_BYTES_AVX2)
template <typename Form>
__attribute__((target("avx2"))) size_t FindFirstFormAvx2(std::string_view text, size_t at,
                                                         const std::vector<Form>& forms) {
  const char* const p = text.data();
  const size_t n = text.size();
  if (forms.size() <= kMostVectorForms) {
    __m256i firsts[kMostVectorForms], seconds[kMostVectorForms];
    for (size_t k = 0; k < forms.size(); ++k) {
      firsts[k] = _mm256_set1_epi8(char(forms[k].first));
      seconds[k] = _mm256_set1_epi8(char(forms[k].second));
    }
    for (; at + 65 <= n; at += 64) {
      const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
      const __m256i lowNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
      const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32));
      const __m256i highNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 33));
      __m256i anyLow = _mm256_setzero_si256(), anyHigh = _mm256_setzero_si256();
      for (size_t k = 0; k < forms.size(); ++k) {
        __m256i hitLow = _mm256_cmpeq_epi8(low, firsts[k]);
        __m256i hitHigh = _mm256_cmpeq_epi8(high, firsts[k]);
        if (forms[k].length == 2) {
          hitLow = _mm256_and_si256(hitLow, _mm256_cmpeq_epi8(lowNext, seconds[k]));
          hitHigh = _mm256_and_si256(hitHigh, _mm256_cmpeq_epi8(highNext, seconds[k]));
        }
        anyLow = _mm256_or_si256(anyLow, hitLow);
        anyHigh = _mm256_or_si256(anyHigh, hitHigh);
      }
      const uint64_t mask = uint64_t(unsigned(_mm256_movemask_epi8(anyLow))) |
                            uint64_t(unsigned(_mm256_movemask_epi8(anyHigh))) << 32;
      if (mask != 0) return at + size_t(__builtin_ctzll(mask));
    }
  }
  return FindFirstFormSse2(text, at, forms);
}
#endif

template <typename Form>
size_t FindFirstForm(std::string_view text, size_t at, const std::vector<Form>& forms,
                     ByteScan scan) {
#if defined(VELTRANE_FIND_BYTES_AVX2)
  if (scan == ByteScan::kBest && HasAvx2()) return FindFirstFormAvx2(text, at, forms);
#endif
  if (scan != ByteScan::kBytewise) return FindFirstFormSse2(text, at, forms);
  return FindFirstFormBytewise(text, at, forms);
}

}  // namespace

// Candidates from the first character's forms; each is compared key by key and then checked
// for a boundary (the quick test from the last boundary known).
std::optional<Match> PatternMatcher::FindChars(std::string_view text, size_t from) const {
  size_t known = from;  // a character boundary at or before every candidate still to come
  for (size_t at = from; at < text.size();) {
    const size_t candidate = FindFirstForm(text, at, FFirstForms, FScan);
    if (candidate == std::string_view::npos) return std::nullopt;
    // The keys first: most candidates are a trail byte that looks like the first character
    // (a letter), and the boundary test may look back over many lead bytes. A candidate
    // skipped unasked leaves the known boundary where it was, still before every later one.
    const size_t end = KeysMatchAt(text, candidate);
    if (end != std::string_view::npos) {
      size_t start = 0;
      const bool boundary = IsCharBoundary(text, candidate, known, &start);
      const size_t floor = known;
      known = start;
      if (boundary && WholeWordAt(text, candidate, end, floor)) return Match{candidate, end - candidate};
    }
    at = candidate + 1;
  }
  return std::nullopt;
}

}  // namespace veltrane::search
