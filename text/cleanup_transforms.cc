#include "text/cleanup_transforms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>  // the AVX2 scan, chosen at run time
#endif

#include "text/chapter_headings.h"

namespace veltrane::text {
namespace {

constexpr uint8_t kFullSpace = 0xA1;  // 　 is A1 A1

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool IsAsciiAlnum(uint8_t b) {
  return IsDigit(b) || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Bytes of the character starting at s[i] (i < n): a byte below 0x80 alone, a four-byte pattern,
// else two (possibly reaching one past the end for a lone lead byte).
inline size_t CharLength(const uint8_t* s, size_t n, size_t i) {
  if (s[i] < 0x80) return 1;
  if (i + 3 < n && IsDigit(s[i + 1]) && IsLead(s[i]) && IsLead(s[i + 2]) && IsDigit(s[i + 3])) {
    return 4;
  }
  return 2;
}

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The ASCII character a full-width form stands for, or 0. Row A3 of GB2312 holds the forms
// U+FF01..FF5E in ASCII order, except that A3 A4 is ￥ and A3 FE is ￣; ＄ and ～ live in row A1,
// and the ideographic space (A1 A1) stands for the space.
[[gnu::always_inline]] inline char HalfOf(uint8_t lead, uint8_t trail) {
  if (lead == 0xA3) {
    if (trail < 0xA1 || trail == 0xA4 || trail >= 0xFE) return 0;  // FF is no trail byte
    return char(trail - 0x80);
  }
  if (lead == 0xA1) {
    if (trail == 0xE7) return '$';
    if (trail == 0xAB) return '~';
    if (trail == kFullSpace) return ' ';
  }
  return 0;
}

// Punctuation (and the space) keeps its full width beside Chinese, as Chinese typesetting has it:
// its full-width form becomes ASCII only between Latin letters, digits or ASCII. Letters, digits
// and the other signs become ASCII wherever they are.
bool IsContextForm(char ascii) {
  switch (ascii) {
    case ' ': case '!': case '"': case '\'': case '(': case ')': case ',': case '.': case ':':
    case ';': case '?': case '[': case ']': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// The two bytes of the full-width form of an ASCII character (space to ~), or false.
bool FullOf(uint8_t c, char* form) {
  if (c < 0x20 || c > 0x7E) return false;
  if (c == ' ') {
    form[0] = char(kFullSpace), form[1] = char(kFullSpace);
  } else if (c == '$') {
    form[0] = char(0xA1), form[1] = char(0xE7);
  } else if (c == '~') {
    form[0] = char(0xA1), form[1] = char(0xAB);
  } else {
    form[0] = char(0xA3), form[1] = char(c + 0x80);
  }
  return true;
}

// One line: its bytes without the line break, and the line break (CR LF, LF or none).
struct Line {
  std::string_view text;
  std::string_view lineBreak;
  size_t next;  // where the following line starts
};

// Bytes of indentation a line begins with: spaces, tabs and full-width spaces.
[[gnu::always_inline]] inline size_t IndentLength(std::string_view line) {
  const uint8_t* s = Bytes(line);
  size_t i = 0;
  while (i < line.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
    } else if (s[i] == kFullSpace && i + 1 < line.size() && s[i + 1] == kFullSpace) {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

bool IsBlank(std::string_view line) { return IndentLength(line) == line.size(); }

// The line without the spaces, tabs and full-width spaces it ends with. A trailing A1 A1 is taken
// as a full-width space: in valid text an A1 cannot end a line as a lead byte.
[[gnu::always_inline]] inline std::string_view TrimEnd(std::string_view line) {
  const uint8_t* s = Bytes(line);
  size_t n = line.size();
  for (;;) {
    if (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) {
      --n;
    } else if (n > 1 && s[n - 1] == kFullSpace && s[n - 2] == kFullSpace) {
      n -= 2;
    } else {
      return line.substr(0, n);
    }
  }
}

// Whether the line's last character is the single byte it ends with (not the trail of a pair or
// the end of a four-byte character).
bool EndsInSingleByte(std::string_view line) {
  const uint8_t* s = Bytes(line);
  size_t i = 0, last = 0;
  while (i < line.size()) {
    last = i;
    i += CharLength(s, line.size(), i);
  }
  return i == line.size() && last == line.size() - 1 && s[last] < 0x80;
}

// Calls emit(line) for each line in order. Line ends are found 32 bytes at a time (one compare
// and mask per block), which costs less than a memchr call per line on short lines.
template <typename Emit>
void ForEachLine(std::string_view text, Emit emit) {
  const char* d = text.data();
  const size_t n = text.size();
  size_t lineStart = 0;
  auto lineEndingAt = [&](size_t lf) {
    size_t length = lf - lineStart;
    size_t breakLength = 1;
    if (length > 0 && d[lf - 1] == '\r') --length, ++breakLength;
    emit(Line{std::string_view(d + lineStart, length), std::string_view(d + lineStart + length, breakLength), lf + 1});
    lineStart = lf + 1;
  };
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 16));
    uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf))) |
                    uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf))) << 16;
    for (; mask != 0; mask &= mask - 1) lineEndingAt(i + size_t(__builtin_ctz(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (d[i] == '\n') lineEndingAt(i);
  }
  if (lineStart < n) emit(Line{std::string_view(d + lineStart, n - lineStart), {}, n});
}

// The output of a transform whose result is at most `bound` bytes, written through a pointer:
// `out` is sized once (kept from an earlier call, it is not filled again) and cut at the end.
class Output {
 public:
  // Room past the bound, so that short pieces can be copied in whole 16-byte blocks.
  static constexpr size_t kSlack = 128;

  Output(std::string& out, size_t bound) : FOut(out) {
    if (FOut.size() < bound + kSlack) FOut.resize(bound + kSlack);
    FAt = FOut.data();
  }
  void Put(const char* p, size_t n) {
    std::memcpy(FAt, p, n);
    FAt += n;
  }
  // The same for a piece of input that has at least kSlack readable bytes after p + n is not
  // needed: the piece is short (below kSlack) and inputEnd - p >= kSlack. Copies whole 16-byte
  // blocks, writing past the piece's end into room the next piece overwrites; much cheaper than
  // a call of memcpy for the short runs between full-width forms.
  void PutShort(const char* p, size_t n, const char* inputEnd) {
    if (n >= kSlack || size_t(inputEnd - p) < kSlack) {
      Put(p, n);
      return;
    }
    for (size_t i = 0; i < n; i += 16) std::memcpy(FAt + i, p + i, 16);
    FAt += n;
  }
  void Put(char c) { *FAt++ = c; }
  void Finish() { FOut.resize(size_t(FAt - FOut.data())); }

 private:
  std::string& FOut;
  char* FAt;
};

// The line transforms copy runs of lines they leave alone in one piece: Flush(to) writes the
// input from the end of the last piece up to `to`, Skip(to) drops it.
class RunCopier {
 public:
  RunCopier(std::string_view text, Output& out) : FText(text), FOut(out) {}
  void Flush(size_t to) {
    FOut.PutShort(FText.data() + FFrom, to - FFrom, FText.data() + FText.size());
    FFrom = to;
  }
  void Skip(size_t to) { FFrom = to; }

 private:
  std::string_view FText;
  Output& FOut;
  size_t FFrom = 0;
};

size_t OffsetOf(std::string_view text, std::string_view part) {
  return size_t(part.data() - text.data());
}

}  // namespace

namespace {

// Finds the character starts among candidate bytes without walking every character. A byte
// below 0x80 that is not a digit always ends a character (it is one, or the second byte of a
// pair; only digits occur inside four-byte characters), and between it and the next byte below
// 0x80 every character is a pair. So a candidate t whose last byte below 0x80 before it, L, is
// not a digit starts a character exactly when t - (L + 1) is even. After a digit (rare in
// Chinese text) the characters are walked from the last start known.
class StartFinder {
 public:
  StartFinder(const uint8_t* s, size_t n) : FS(s), FN(n) {}

  // Tells the finder about the byte below 0x80 at position low (in increasing order of blocks;
  // only the last one before each candidate matters).
  void SawLow(size_t low) { FLastLow = int64_t(low); }
  int64_t LastLow() const { return FLastLow; }

  // Whether t is a character start, given lastLow (the last byte below 0x80 before t, -1 for
  // none).
  [[gnu::always_inline]] bool IsStart(size_t t, int64_t lastLow) {
    if (lastLow < 0 || !IsDigit(FS[lastLow])) {
      const size_t runStart = size_t(lastLow + 1);
      if (runStart > FKnown) FKnown = runStart;
      return ((t - runStart) & 1) == 0;
    }
    size_t pos = FKnown;
    while (pos < t) pos += CharLength(FS, FN, pos);
    FKnown = pos;
    return pos == t;
  }
  // t was found to be a character start.
  void Known(size_t t) {
    if (t > FKnown) FKnown = t;
  }

 private:
  const uint8_t* FS;
  size_t FN;
  int64_t FLastLow = -1;
  size_t FKnown = 0;  // a character start at or before the next candidate
};

// Walks the candidates of text in order: candidates(p) gives the bit mask of candidate bytes
// among the 16 at p (may read p[16]), isCandidate(i) the same for one byte (i + 1 < n or not);
// visit(i) is called for each candidate that starts a character.
template <typename Candidates, typename IsCandidate, typename Visit>
void ForEachCandidateStart(std::string_view text, Candidates candidates, IsCandidate isCandidate,
                           Visit visit) {
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  StartFinder starts(s, n);
  size_t i = 0;
#if defined(__SSE2__)
  // 32 bytes a step: bit j of the masks stands for byte i + j.
  for (; i + 33 <= n; i += 32) {
    const uint32_t high =
        uint32_t(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)))) |
        uint32_t(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16))))
            << 16;
    const uint32_t low = ~high;
    uint32_t mask = candidates(s + i) | candidates(s + i + 16) << 16;
    for (; mask != 0; mask &= mask - 1) {
      const uint32_t j = uint32_t(__builtin_ctz(mask));
      const uint32_t before = low & ((1u << j) - 1);
      const int64_t lastLow = before != 0 ? int64_t(i + 31 - uint32_t(__builtin_clz(before)))
                                          : starts.LastLow();
      if (starts.IsStart(i + j, lastLow)) {
        starts.Known(i + j);
        visit(i + j);
      }
    }
    if (low != 0) starts.SawLow(i + 31 - uint32_t(__builtin_clz(low)));
  }
#endif
  for (; i < n; ++i) {
    if (isCandidate(i) && starts.IsStart(i, starts.LastLow())) {
      starts.Known(i);
      visit(i);
    }
    if (s[i] < 0x80) starts.SawLow(i);
  }
}

#if defined(__SSE2__)
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Eq(__m128i v, uint8_t c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(char(c))); }
inline uint32_t Mask(__m128i v) { return uint32_t(_mm_movemask_epi8(v)); }
#endif


// The full-width forms: row A3 with trail A1..FD but ￥ A4, and ＄ A1 E7, ～ A1 AB, the
// ideographic space A1 A1. Bit j of the mask stands for a pair starting at p[j] (reads p[16]).
[[gnu::always_inline]] inline uint32_t HalfCandidates(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i v = Load(p), next = Load(p + 1);
  const __m128i trail = _mm_and_si128(
      _mm_cmpeq_epi8(_mm_max_epu8(next, _mm_set1_epi8(char(0xA1))), next),
      _mm_cmpeq_epi8(_mm_min_epu8(next, _mm_set1_epi8(char(0xFD))), next));
  const __m128i rowA3 = _mm_andnot_si128(Eq(next, 0xA4), _mm_and_si128(Eq(v, 0xA3), trail));
  const __m128i rowA1 = _mm_and_si128(
      Eq(v, 0xA1), _mm_or_si128(_mm_or_si128(Eq(next, 0xE7), Eq(next, 0xAB)), Eq(next, kFullSpace)));
  return Mask(_mm_or_si128(rowA3, rowA1));
#else
  (void)p;
  return 0;
#endif
}

// The commas and the like of a Chinese text, which stay as they are (ContextRuns::SurelyKept):
// ，！？：；（） in row A3 after a pair of high bytes whose first is no A1 or A3. Bit j stands for
// a pair at p[j] (reads p[-2] .. p[16]). Only a filter: what it leaves is decided one by one.
[[gnu::always_inline]] inline uint32_t SurelyKeptPunctuation(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i v = Load(p), next = Load(p + 1), prev1 = Load(p - 1), prev2 = Load(p - 2);
  const __m128i zero = _mm_setzero_si128();
  const __m128i common = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(Eq(next, 0xAC), Eq(next, 0xA1)), _mm_or_si128(Eq(next, 0xBF), Eq(next, 0xBA))),
      _mm_or_si128(Eq(next, 0xBB), _mm_or_si128(Eq(next, 0xA8), Eq(next, 0xA9))));
  const __m128i afterPair = _mm_andnot_si128(
      _mm_or_si128(Eq(prev2, 0xA1), Eq(prev2, 0xA3)),
      _mm_and_si128(_mm_cmplt_epi8(prev1, zero), _mm_cmplt_epi8(prev2, zero)));
  return Mask(_mm_and_si128(_mm_and_si128(Eq(v, 0xA3), common), afterPair));
#else
  (void)p;
  return 0;
#endif
}

// The masks of a run of 32-byte blocks: candidates[b] for the forms starting in block b (as
// HalfCandidates, less the surely kept punctuation), high[b] for its bytes of 0x80 and above.
// Reads 33 bytes past each block start, and 2 before it but for the first block at the text's
// start (atStart).
using HalfMaskScan = void (*)(const uint8_t* p, size_t blocks, bool atStart, uint32_t* candidates,
                              uint32_t* high);

#if defined(__SSE2__)
void HalfMasksSse2(const uint8_t* p, size_t blocks, bool atStart, uint32_t* candidates,
                   uint32_t* high) {
  for (size_t b = 0; b < blocks; ++b, p += 32) {
    high[b] = Mask(Load(p)) | Mask(Load(p + 16)) << 16;
    candidates[b] = HalfCandidates(p) | HalfCandidates(p + 16) << 16;
    if (b > 0 || !atStart) {
      candidates[b] &= ~(SurelyKeptPunctuation(p) | SurelyKeptPunctuation(p + 16) << 16);
    }
  }
}
#endif

// AVX2 does a block in one step with three-operand instructions, a third of the instructions of
// the SSE2 scan. Chosen at run time. Not on Windows, where GCC does not align the stack for
// spilled 32-byte registers.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define VELTRANE_HALF_WIDTH_AVX2 1
__attribute__((target("avx2"))) void HalfMasksAvx2(const uint8_t* p, size_t blocks, bool atStart,
                                                   uint32_t* candidates, uint32_t* high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i commas[7] = {_mm256_set1_epi8(char(0xAC)), _mm256_set1_epi8(char(0xA1)),
                             _mm256_set1_epi8(char(0xBF)), _mm256_set1_epi8(char(0xBA)),
                             _mm256_set1_epi8(char(0xBB)), _mm256_set1_epi8(char(0xA8)),
                             _mm256_set1_epi8(char(0xA9))};
  const __m256i a1 = _mm256_set1_epi8(char(0xA1)), a3 = _mm256_set1_epi8(char(0xA3));
  const __m256i fd = _mm256_set1_epi8(char(0xFD)), a4 = _mm256_set1_epi8(char(0xA4));
  const __m256i e7 = _mm256_set1_epi8(char(0xE7)), ab = _mm256_set1_epi8(char(0xAB));
  for (size_t b = 0; b < blocks; ++b, p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i trail = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(next, a1), next),
                                           _mm256_cmpeq_epi8(_mm256_min_epu8(next, fd), next));
    const __m256i rowA3 = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, a4),
                                              _mm256_and_si256(_mm256_cmpeq_epi8(v, a3), trail));
    const __m256i rowA1 = _mm256_and_si256(
        _mm256_cmpeq_epi8(v, a1),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, e7), _mm256_cmpeq_epi8(next, ab)),
                        _mm256_cmpeq_epi8(next, a1)));
    high[b] = uint32_t(_mm256_movemask_epi8(v));
    candidates[b] = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(rowA3, rowA1)));
    if (b > 0 || !atStart) {
      const __m256i prev1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
      const __m256i prev2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
      __m256i common = _mm256_cmpeq_epi8(next, commas[0]);
      for (int k = 1; k < 7; ++k) common = _mm256_or_si256(common, _mm256_cmpeq_epi8(next, commas[k]));
      const __m256i afterPair = _mm256_andnot_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(prev2, a1), _mm256_cmpeq_epi8(prev2, a3)),
          _mm256_and_si256(_mm256_cmpgt_epi8(zero, prev1), _mm256_cmpgt_epi8(zero, prev2)));
      const __m256i kept = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v, a3), common), afterPair);
      candidates[b] &= ~uint32_t(_mm256_movemask_epi8(kept));
    }
  }
}
#endif

// Decides which full-width forms become ASCII. Letters, digits and signs always do. Punctuation
// and the ideographic space come in runs (consecutive forms of them): a run becomes ASCII when
// the characters on both sides of it are Latin (ASCII, or a form that always becomes ASCII). A
// run of punctuation alone may also stand at a line end or the text's end; a run with an
// ideographic space needs Latin on both sides, so indentation before a Latin word stays.
class ContextRuns {
  // Trail bytes of the punctuation forms: [0] after A1, [1] after A3.
  static constexpr auto kContext = [] {
    std::array<std::array<bool, 256>, 2> table{};
    table[0][0xA1] = table[0][0xAB] = true;  // 　 ～
    for (const char c : std::string_view("!\"'(),.:;?[]{}")) table[1][uint8_t(c) + 0x80] = true;
    return table;
  }();

 public:
  ContextRuns(const uint8_t* s, size_t n) : FS(s), FN(n) {}

  // Whether the form starting at t (a character start; HalfOf is not 0 there) becomes ASCII.
  // Forms are asked about in increasing order.
  bool Converts(size_t t) {
    if (!IsContextForm(HalfOf(FS[t], FS[t + 1]))) return true;
    if (t < FRunEnd) return FConvert;
    // A character before the run that is not Latin decides it at once; the run's other forms
    // then have a form of the run before them, which is no Latin either.
    const Side before = t == 0 ? kEdge : Of(PreviousStart(t), t);
    if (before == kOther) return false;
    size_t end = t;
    bool space = false;
    while (end + 1 < FN) {
      const char c = HalfOf(FS[end], FS[end + 1]);
      if (c == 0 || !IsContextForm(c)) break;
      space |= c == ' ';
      end += 2;
    }
    const Side after = end == FN ? kEdge : Of(end, end + CharLength(FS, FN, end));
    FRunEnd = end;
    FConvert = space ? before == kLatin && after == kLatin : before != kOther && after != kOther;
    return FConvert;
  }

  // Whether the form at t (t + 1 < n) surely stays as it is: it is punctuation and the byte pair
  // before it can be no Latin character (both bytes high, the first no A1 or A3). Cheap enough
  // to ask before anything else about the commas of a Chinese text.
  [[gnu::always_inline]] bool SurelyKept(size_t t) const {
    return t >= 2 && FS[t - 1] >= 0x80 && FS[t - 2] != 0xA3 && FS[t - 2] != 0xA1 &&
           kContext[FS[t] == 0xA3][FS[t + 1]];
  }

 private:
  enum Side { kLatin, kEdge, kOther };

  // A character [from, to): Latin (printable ASCII, or a form that always becomes ASCII), an
  // edge (a line break, a tab or another control character), or anything else.
  Side Of(size_t from, size_t to) const {
    if (to - from == 1) {
      if (FS[from] >= 0x80) return kOther;
      return FS[from] >= 0x20 && FS[from] < 0x7F ? kLatin : kEdge;
    }
    if (to - from != 2 || to > FN) return kOther;
    const char c = HalfOf(FS[from], FS[from + 1]);
    return c != 0 && !IsContextForm(c) ? kLatin : kOther;
  }

  // Start of the character that ends just before t (t > 0, a character start).
  size_t PreviousStart(size_t t) const {
    if (FS[t - 1] >= 0x80) return t - 2;  // a pair: a four-byte character ends in a digit
    // A byte below 0x80 that is not a digit ends a character, so the characters from just after
    // the last one before t - 1 are walked; high bytes there pair up unless a digit comes in.
    size_t q = t - 1;
    bool digits = false;
    while (q > 0 && (FS[q - 1] >= 0x80 || IsDigit(FS[q - 1]))) digits |= FS[--q] < 0x80;
    if (!digits) return ((t - 1 - q) & 1) == 0 ? t - 1 : t - 2;
    size_t pos = q, last = q;
    while (pos < t) last = pos, pos += CharLength(FS, FN, pos);
    return last;
  }

  const uint8_t* FS;
  size_t FN;
  size_t FRunEnd = 0;  // the last run decided: where it ends and whether it converts
  bool FConvert = false;
};

// The output is written as a stream: input byte k goes to out[k - removed], where removed counts
// the forms converted before k. Each 32-byte block is stored whole from the first byte not yet
// stored, and after each conversion the 32 bytes that follow it are stored again one place
// further left; so there is no copy loop whose length depends on the text. The masks are found
// for 4 KB at a time first, so the scan is one tight loop.
void HalfWidthWith(HalfMaskScan scan, std::string_view text, std::string& out) {
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  if (out.size() < n + Output::kSlack) out.resize(n + Output::kSlack);
  char* const o = out.data();
  size_t removed = 0;
  size_t stored = 0;  // input bytes below this one are in the output (or converted)
  StartFinder starts(s, n);
  ContextRuns runs(s, n);
  size_t i = 0;
  auto store32 = [&](size_t from) { std::memcpy(o + from - removed, s + from, 32); };
  constexpr size_t kChunkBlocks = 128;
  uint32_t candidateMasks[kChunkBlocks], highMasks[kChunkBlocks];
  // A block reads up to 33 bytes past its start, a conversion at its end 34 past itself.
  while (scan != nullptr && i + 66 <= n) {
    const size_t blocks = std::min(kChunkBlocks, (n - 66 - i) / 32 + 1);
    scan(s + i, blocks, i == 0, candidateMasks, highMasks);
    for (size_t b = 0; b < blocks; ++b, i += 32) {
      // The next chunk's input and this chunk's output are fetched while the conversions run:
      // without it the scan waits for memory and the loop here for nothing.
      __builtin_prefetch(s + i + 32 * kChunkBlocks);
      __builtin_prefetch(o + i - removed + 1024, 1);
      store32(stored > i ? stored : i);
      const uint32_t low = ~highMasks[b];
      for (uint32_t mask = candidateMasks[b]; mask != 0; mask &= mask - 1) {
        const uint32_t j = uint32_t(__builtin_ctz(mask));
        const uint32_t before = low & ((1u << j) - 1);
        const int64_t lastLow = before != 0 ? int64_t(i + 31 - uint32_t(__builtin_clz(before)))
                                            : starts.LastLow();
        const size_t t = i + j;
        if (!starts.IsStart(t, lastLow)) continue;
        starts.Known(t);
        if (!runs.Converts(t)) continue;
        o[t - removed] = HalfOf(s[t], s[t + 1]);
        ++removed;
        stored = t + 2;
        store32(stored);
      }
      if (low != 0) starts.SawLow(i + 31 - uint32_t(__builtin_clz(low)));
    }
  }
  if (stored < i) stored = i;
  for (; i < n; ++i) {
    if (i >= stored && i + 1 < n && HalfOf(s[i], s[i + 1]) != 0 &&
        starts.IsStart(i, starts.LastLow())) {
      starts.Known(i);
      if (runs.Converts(i)) {
        std::memmove(o + stored - removed, s + stored, i - stored);
        o[i - removed] = HalfOf(s[i], s[i + 1]);
        ++removed;
        stored = i + 2;
      }
    }
    if (s[i] < 0x80) starts.SawLow(i);
  }
  if (stored < n) std::memmove(o + stored - removed, s + stored, n - stored);
  out.resize(n - removed);
}

HalfMaskScan PortableHalfMaskScan() {
#if defined(__SSE2__)
  return HalfMasksSse2;
#else
  return nullptr;
#endif
}

}  // namespace

void ToHalfWidth(std::string_view text, std::string& out) {
#if defined(VELTRANE_HALF_WIDTH_AVX2)
  static const HalfMaskScan scan =
      __builtin_cpu_supports("avx2") ? HalfMasksAvx2 : PortableHalfMaskScan();
#else
  static const HalfMaskScan scan = PortableHalfMaskScan();
#endif
  HalfWidthWith(scan, text, out);
}

void ToHalfWidthPortable(std::string_view text, std::string& out) {
  HalfWidthWith(PortableHalfMaskScan(), text, out);
}

void ToHalfWidthBytewise(std::string_view text, std::string& out) {
  HalfWidthWith(nullptr, text, out);
}

void ToFullWidth(std::string_view text, std::string& out) {
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  Output output(out, 2 * n);
  size_t copied = 0;
  auto candidates = [](const uint8_t* p) -> uint32_t {
#if defined(__SSE2__)
    // 20..7E (signed compares: bytes of 0x80 and above are negative)
    const __m128i v = Load(p);
    return Mask(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                              _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F))));
#else
    (void)p;
    return 0;
#endif
  };
  char form[2];
  auto isCandidate = [&](size_t i) { return FullOf(s[i], form); };
  ForEachCandidateStart(text, candidates, isCandidate, [&](size_t i) {
    FullOf(s[i], form);
    output.PutShort(text.data() + copied, i - copied, text.data() + n);
    output.Put(form, 2);
    copied = i + 1;
  });
  output.Put(text.data() + copied, n - copied);
  output.Finish();
}

void RemoveBlankLines(std::string_view text, std::string& out) {
  Output output(out, text.size());
  RunCopier copy(text, output);
  ForEachLine(text, [&](const Line& line) {
    if (!IsBlank(line.text)) return;
    copy.Flush(OffsetOf(text, line.text));
    copy.Skip(line.next);
  });
  copy.Flush(text.size());
  output.Finish();
}

void CollapseBlankLines(std::string_view text, std::string& out) {
  Output output(out, text.size());
  RunCopier copy(text, output);
  bool afterBlank = false;
  ForEachLine(text, [&](const Line& line) {
    const bool blank = IsBlank(line.text);
    if (blank && afterBlank) {
      copy.Flush(OffsetOf(text, line.text));
      copy.Skip(line.next);
    }
    afterBlank = blank;
  });
  copy.Flush(text.size());
  output.Finish();
}

namespace {

// Whether the line (without trailing spaces) ends with sentence-final punctuation: 。！？…」』”
// or ASCII . ! ?
bool EndsSentence(std::string_view line) {
  if (line.empty()) return false;
  const uint8_t last = uint8_t(line.back());
  // ASCII . ! ? lie below every trail byte, so they are characters of their own.
  if (last == '.' || last == '!' || last == '?') return true;
  if (line.size() < 2) return false;
  const uint8_t lead = uint8_t(line[line.size() - 2]);
  // 。… ” 」』 in row A1, ！？ in row A3.
  if (lead == 0xA1) {
    return last == 0xA3 || last == 0xAD || last == 0xB1 || last == 0xB9 || last == 0xBB;
  }
  return lead == 0xA3 && (last == 0xA1 || last == 0xBF);
}

// Whether the line begins with punctuation that no line begins with (，。、；：？！）」』”》…’):
// the line break before it was made by wrapping.
bool StartsAsContinuation(std::string_view line) {
  if (line.size() < 2) return false;
  const uint8_t lead = uint8_t(line[0]), trail = uint8_t(line[1]);
  if (lead == 0xA3) {
    return trail == 0xAC || trail == 0xBB || trail == 0xBA || trail == 0xBF || trail == 0xA1 ||
           trail == 0xA9;
  }
  return lead == 0xA1 && (trail == 0xA3 || trail == 0xA2 || trail == 0xB9 || trail == 0xBB ||
                          trail == 0xB1 || trail == 0xB7 || trail == 0xAD || trail == 0xAF);
}

// Bytes the next line's first word takes (a run of ASCII letters and digits, else its first
// character): what did not fit on the line before when the text was wrapped at a width.
size_t FirstWordBytes(std::string_view line) {
  const uint8_t* s = Bytes(line);
  size_t n = 0;
  while (n < line.size() && IsAsciiAlnum(s[n])) ++n;
  return n > 0 ? n : CharLength(s, line.size(), 0);
}

// Characters of the line, near enough: a byte below 0x80 is one, two bytes of 0x80 and above
// are one (a four-byte character counts as two). A loop the compiler does 32 bytes at a time.
size_t CharCount(std::string_view line) {
  size_t high = 0;
  for (const char c : line) high += uint8_t(c) >> 7;
  return line.size() - high + high / 2;
}

constexpr size_t kLongLineChars = 18;  // shorter lines (a poem's, a heading) are never wrapped
constexpr size_t kMaxWrapWidth = 4096;

// The width (bytes, trailing spaces left out) most long lines share: the largest width w of a
// long line with the most long lines of widths w - 2 .. w, as a wrapped text has lines of its
// width and of one or two bytes less (a character that would have straddled it). 0 when no
// line is long.
size_t CommonWidth(const std::vector<size_t>& longWidths) {
  std::vector<uint32_t> count(kMaxWrapWidth + 1, 0);
  for (const size_t w : longWidths) ++count[std::min(w, kMaxWrapWidth)];
  size_t best = 0;
  uint32_t bestCount = 0;
  for (size_t w = 1; w <= kMaxWrapWidth; ++w) {
    if (count[w] == 0) continue;
    const uint32_t around = count[w] + count[w - 1] + (w >= 2 ? count[w - 2] : 0);
    if (around >= bestCount) best = w, bestCount = around;
  }
  return best;
}

}  // namespace

// Two passes: the first finds the lines and the width most long lines share, the second
// decides each line break and copies the lines.
void ReflowParagraphs(std::string_view text, std::string& out) {
  std::vector<Line> lines;
  lines.reserve(text.size() / 32 + 16);
  ForEachLine(text, [&](const Line& line) { lines.push_back(line); });
  std::vector<size_t> widths(lines.size()), longWidths;
  std::vector<uint8_t> isLong(lines.size());
  longWidths.reserve(lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const size_t width = TrimEnd(lines[k].text).size();
    widths[k] = width;
    // A character takes one or two bytes here: count only where that matters.
    isLong[k] = width >= 2 * kLongLineChars ||
                (width >= kLongLineChars && CharCount(lines[k].text) >= kLongLineChars);
    if (isLong[k]) longWidths.push_back(width);
  }
  const size_t common = CommonWidth(longWidths);
  const size_t tolerance = std::max<size_t>(4, common / 10);
  const auto wrapped = [&](size_t k, std::string_view next) {
    if (!isLong[k] || common == 0 || widths[k] > common + tolerance) return false;
    return widths[k] + tolerance >= common || widths[k] + 1 + FirstWordBytes(next) > common;
  };
  const auto joins = [&](size_t k) {
    const std::string_view line = lines[k].text, next = lines[k + 1].text;
    if (IsBlank(line) || next.empty() || IndentLength(next) > 0) return false;
    const std::string_view trimmed = TrimEnd(line);
    if (EndsSentence(trimmed)) return false;
    if (StartsAsContinuation(next)) return true;
    return wrapped(k, next) && !IsBuiltInHeading(TrimEnd(next)) &&
           !IsBuiltInHeading(trimmed.substr(IndentLength(trimmed)));
  };

  // A join drops a line break of one or two bytes and puts at most one space in its place, so
  // the output is never longer than the text; the lines between joins are copied in one piece.
  Output output(out, text.size());
  RunCopier copy(text, output);
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    if (!joins(k)) continue;
    const Line& line = lines[k];
    copy.Flush(OffsetOf(text, line.lineBreak));
    copy.Skip(line.next);
    // English words stay apart: a space where two ASCII letters or digits meet.
    const std::string_view next = lines[k + 1].text;
    if (IsAsciiAlnum(uint8_t(next[0])) && !line.text.empty() &&
        IsAsciiAlnum(uint8_t(line.text.back())) && EndsInSingleByte(line.text)) {
      output.Put(' ');
    }
  }
  copy.Flush(text.size());
  output.Finish();
}

void IndentParagraphs(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 16);
  size_t from = 0;
  ForEachLine(text, [&](const Line& line) {
    const size_t indent = IndentLength(line.text);
    if (indent == line.text.size()) return;  // blank lines stay as they are
    if (indent == 4 && line.text.starts_with("\xA1\xA1\xA1\xA1")) return;
    const size_t start = OffsetOf(text, line.text);
    out.append(text.data() + from, start - from);
    out.append("\xA1\xA1\xA1\xA1");
    from = start + indent;
  });
  out.append(text.data() + from, text.size() - from);
}

void RemoveIndentation(std::string_view text, std::string& out) {
  Output output(out, text.size());
  RunCopier copy(text, output);
  ForEachLine(text, [&](const Line& line) {
    const size_t indent = IndentLength(line.text);
    if (indent == 0) return;
    const size_t start = OffsetOf(text, line.text);
    copy.Flush(start);
    copy.Skip(start + indent);
  });
  copy.Flush(text.size());
  output.Finish();
}

}  // namespace veltrane::text
