#include "text/cleanup_transforms.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// U+FF01..FF5E in ASCII order, except that A3 A4 is ￥ and A3 FE is ￣; ＄ and ～ live in row A1.
[[gnu::always_inline]] inline char HalfOf(uint8_t lead, uint8_t trail) {
  if (lead == 0xA3) {
    if (trail < 0xA1 || trail == 0xA4 || trail >= 0xFE) return 0;  // FF is no trail byte
    const char c = char(trail - 0x80);
    return (c == ',' || c == ':' || c == ';') ? 0 : c;
  }
  if (lead == 0xA1) {
    if (trail == 0xE7) return '$';
    if (trail == 0xAB) return '~';
  }
  return 0;
}

// The two bytes of the full-width form of an ASCII character, or false.
bool FullOf(uint8_t c, char* form) {
  if (c < 0x21 || c > 0x7E || c == ',' || c == ':' || c == ';') return false;
  if (c == '$') {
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
size_t IndentLength(std::string_view line) {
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
std::string_view TrimEnd(std::string_view line) {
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

bool EndsSentence(std::string_view line) {
  line = TrimEnd(line);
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

}  // namespace

void ToHalfWidth(std::string_view text, std::string& out) {
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  Output output(out, n);
  size_t copied = 0;
  auto candidates = [](const uint8_t* p) -> uint32_t {
#if defined(__SSE2__)
    // A3 followed by a trail of A1..FE other than ，(the frequent one), or A1 followed by E7 /
    // AB. The rare kept forms (￥ ： ； ￣) are left to the visit.
    const __m128i v = Load(p), next = Load(p + 1);
    const __m128i trail = _mm_cmpeq_epi8(_mm_max_epu8(next, _mm_set1_epi8(char(0xA1))), next);
    const __m128i rowA3 = _mm_andnot_si128(Eq(next, 0xAC), _mm_and_si128(Eq(v, 0xA3), trail));
    const __m128i rowA1 = _mm_and_si128(Eq(v, 0xA1), _mm_or_si128(Eq(next, 0xE7), Eq(next, 0xAB)));
    return Mask(_mm_or_si128(rowA3, rowA1));
#else
    (void)p;
    return 0;
#endif
  };
  auto isCandidate = [&](size_t i) { return i + 1 < n && HalfOf(s[i], s[i + 1]) != 0; };
  ForEachCandidateStart(text, candidates, isCandidate, [&](size_t i) {
    const char half = i + 1 < n ? HalfOf(s[i], s[i + 1]) : 0;
    if (half == 0) return;
    output.PutShort(text.data() + copied, i - copied, text.data() + n);
    output.Put(half);
    copied = i + 2;
  });
  output.Put(text.data() + copied, n - copied);
  output.Finish();
}

void ToFullWidth(std::string_view text, std::string& out) {
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  Output output(out, 2 * n);
  size_t copied = 0;
  auto candidates = [](const uint8_t* p) -> uint32_t {
#if defined(__SSE2__)
    // 21..7E (signed compares: bytes of 0x80 and above are negative), not , : ;
    const __m128i v = Load(p);
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)),
                                            _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i kept = _mm_or_si128(Eq(v, ','), _mm_or_si128(Eq(v, ':'), Eq(v, ';')));
    return Mask(_mm_andnot_si128(kept, printable));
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

void ReflowParagraphs(std::string_view text, std::string& out) {
  Output output(out, text.size());
  RunCopier copy(text, output);
  // Whether the break after a line goes is decided when the next line is known; what the next
  // decision needs of the line before is kept, so each line is looked at once.
  bool previousJoins = false;  // the line before is text that does not end a sentence
  Line previous{};
  ForEachLine(text, [&](const Line& line) {
    const size_t indent = IndentLength(line.text);
    if (previousJoins && indent == 0 && !line.text.empty()) {
      copy.Flush(OffsetOf(text, previous.lineBreak));
      copy.Skip(previous.next);
      if (IsAsciiAlnum(uint8_t(previous.text.back())) && IsAsciiAlnum(uint8_t(line.text[0])) &&
          EndsInSingleByte(previous.text)) {
        output.Put(' ');
      }
    }
    previousJoins = indent != line.text.size() && !EndsSentence(line.text);
    previous = line;
  });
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
