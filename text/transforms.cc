#include "text/transforms.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrane::text {
namespace {

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }

inline bool FourByteAt(const uint8_t* s, size_t n, size_t i) {
  return i + 3 < n && IsLead(s[i]) && IsDigit(s[i + 1]) && IsLead(s[i + 2]) && IsDigit(s[i + 3]);
}

// Sixteen bytes at a time: bit j of a mask stands for byte j of the block.
constexpr size_t kBlock = 16;

#if defined(__SSE2__)
uint32_t EqualMask(const uint8_t* p, uint8_t c) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(c)))));
}
uint32_t HighMask(const uint8_t* p) {
  return uint32_t(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
#else
uint32_t EqualMask(const uint8_t* p, uint8_t c) {
  uint32_t m = 0;
  for (size_t j = 0; j < kBlock; ++j) m |= uint32_t(p[j] == c) << j;
  return m;
}
uint32_t HighMask(const uint8_t* p) {
  uint32_t m = 0;
  for (size_t j = 0; j < kBlock; ++j) m |= uint32_t(p[j] >> 7) << j;
  return m;
}
#endif

// Copies the block at p to o without the bytes whose bit is set in drop; returns the new end.
// Each dropped byte costs one more 16-byte copy: the rest of the block, moved left. The first one
// is made without a branch (with nothing to drop it lands past the block), since whether a block
// holds a dropped byte is as good as random. Reads 33 bytes from p and writes up to 32 bytes at
// o; what lies past the returned end is scratch that the next block overwrites.
[[gnu::always_inline]] inline uint8_t* CopyBlockExcept(uint8_t* o, const uint8_t* p, uint32_t drop) {
  std::memcpy(o, p, kBlock);
  size_t j = size_t(__builtin_ctz(drop | 1u << kBlock));
  std::memcpy(o + j, p + j + 1, kBlock);
  size_t dropped = drop != 0;
  for (drop &= drop - 1; drop != 0; drop &= drop - 1) {
    j = size_t(__builtin_ctz(drop));
    ++dropped;
    std::memcpy(o + j + 1 - dropped, p + j + 1, kBlock);
  }
  return o + kBlock - dropped;
}

// Character starts. A character starting at a byte below 0x80 is that byte; one starting at a
// four-byte pattern is four bytes; any other starting at 0x80 or above is two bytes, whatever the
// second byte is (the high-bit rule of GBK text). Where characters start is settled by walking
// from the front, but it can be picked up anywhere after a byte below 0x80 that is not a digit:
// such a byte always ends its character (it is a character of its own or the second byte of a
// pair; the only bytes below 0x80 inside a four-byte character are digits).
class CharStarts {
 public:
  CharStarts(const uint8_t* s, size_t n) : FS(s), FN(n) {}

  // Walks from `from`, which must be a character start, to the first character start at or after
  // target (at most FN + 1: a lone lead byte at the very end reaches past it).
  size_t Walk(size_t from, size_t target) const {
    size_t pos = from;
    while (pos < target) {
      if (FS[pos] < 0x80) {
        pos += 1;
      } else {
        pos += FourByteAt(FS, FN, pos) ? 4 : 2;
      }
    }
    return pos;
  }

  // The first character start at or after target (from < target <= FN), given that `from` is
  // one. Looks back from target for the nearest byte below 0x80; the bytes after it are all
  // 0x80 or above and so pair up.
  size_t NextStart(size_t from, size_t target) const {
    const size_t k = AfterLastLowByte(from, target);
    if (k > from && !EndsCharacter(from, k - 1)) return Walk(from, target);
    // Computed rather than branched on: which way it goes is as good as random in Chinese text.
    const size_t odd = (target - k) & 1;
    return target + odd * (FourByteAt(FS, FN, target - 1) ? 3 : 1);
  }

 private:
  // The position after the last byte below 0x80 in [from, target), or from when there is none.
  size_t AfterLastLowByte(size_t from, size_t target) const {
    size_t k = target;
    for (; k >= from + 8; k -= 8) {
      uint64_t v;
      std::memcpy(&v, FS + k - 8, 8);
      // Bit 7 of each byte that is below 0x80.
      const uint64_t low = ~v & 0x8080808080808080ull;
      if (low != 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return k - 8 + size_t(63 - __builtin_clzll(low)) / 8 + 1;
#else
        return k - 8 + (7 - size_t(__builtin_ctzll(low)) / 8) + 1;
#endif
      }
    }
    while (k > from && FS[k - 1] >= 0x80) --k;
    return k;
  }

  // Whether the byte at j (below 0x80, after the character start `from`) surely ends a character.
  bool EndsCharacter(size_t from, size_t j) const {
    return !IsDigit(FS[j]) || j == from || !FourByteAt(FS, FN, j - 1);
  }

  const uint8_t* FS;
  size_t FN;
};

// Sizes out for at most `bound` bytes and returns where to write.
uint8_t* Prepare(std::string& out, size_t bound) {
  out.resize(bound);
  return reinterpret_cast<uint8_t*>(out.data());
}

void Finish(std::string& out, const uint8_t* end) {
  out.resize(size_t(end - reinterpret_cast<const uint8_t*>(out.data())));
}

// A space at i (i >= 1) of the input that Compress spaces drops.
class SpaceRule {
 public:
  SpaceRule(const uint8_t* s, size_t n) : FS(s), FN(n), FStarts(s, n) {}

  bool Drops(size_t i) {
    const uint8_t before = FS[i - 1];
    if (before >= 0x80) return true;
    // After a four-byte character? Only if one really starts at i - 4: walk there from the
    // last character start known so far (always forward, so the walks add up to one pass).
    if (!IsDigit(before) || i < 4 || !FourByteAt(FS, FN, i - 4)) return false;
    if (FKnownStart < i - 4) FKnownStart = FStarts.Walk(FKnownStart, i - 4);
    return FKnownStart == i - 4;
  }

 private:
  const uint8_t* FS;
  size_t FN;
  CharStarts FStarts;
  size_t FKnownStart = 0;
};

}  // namespace

int32_t EffectiveLineWidth(int32_t width) { return width < 1 ? 1 : width; }

// Compress spaces and Merge work in blocks while more than 32 bytes of input are left; the output never
// runs ahead of the input, so a block's writes stay inside the n bytes prepared.
void CompressSpaces(std::string_view selection, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(selection.data());
  const size_t n = selection.size();
  uint8_t* o = Prepare(out, n);
  SpaceRule rule(s, n);
  size_t i = 0;
  uint32_t high_before = 0;  // the last byte of the previous block is 0x80 or above
  for (; i + 2 * kBlock < n; i += kBlock) {
    const uint32_t spaces = EqualMask(s + i, ' ');
    const uint32_t high = HighMask(s + i);
    uint32_t drop = spaces & ((high << 1) | high_before);
    if (i == 0) drop &= ~1u;  // the first byte has no predecessor and is always kept
    high_before = (high >> (kBlock - 1)) & 1;
    // Spaces after a byte below 0x80 go only after a four-byte character.
    for (uint32_t rest = spaces & ~drop & ~uint32_t(i == 0); rest != 0; rest &= rest - 1) {
      const size_t j = size_t(__builtin_ctz(rest));
      if (rule.Drops(i + j)) drop |= 1u << j;
    }
    o = CopyBlockExcept(o, s + i, drop);
  }
  for (; i < n; ++i) {
    *o = s[i];
    o += !(i > 0 && s[i] == ' ' && rule.Drops(i));
  }
  Finish(out, o);
}

void MergeLines(std::string_view selection, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(selection.data());
  const size_t n = selection.size();
  uint8_t* o = Prepare(out, n);
  size_t i = 0;
  for (; i + 2 * kBlock < n; i += kBlock) {
    o = CopyBlockExcept(o, s + i, EqualMask(s + i, '\r') | EqualMask(s + i, '\n'));
  }
  for (; i < n; ++i) {
    *o = s[i];
    o += (s[i] != '\r') & (s[i] != '\n');
  }
  Finish(out, o);
}

void SplitLines(std::string_view selection, int32_t width, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(selection.data());
  const size_t n = selection.size();
  const size_t w = size_t(EffectiveLineWidth(width));
  // Every line but the last has at least w + 1 bytes before its CR LF.
  uint8_t* o = Prepare(out, n + 2 * (n / (w + 1)) + 2);
  const CharStarts starts(s, n);
  size_t start = 0;
  while (start < n) {
    if (n - start <= w) break;  // the rest is shorter than a line
    const size_t end = starts.NextStart(start, start + w + 1);
    if (end > n) break;  // the rest ends inside a character: no break after it
    if (end + kBlock <= n) {
      // Fixed-size copies are cheaper than a call for lines this short. They may run up to 15
      // bytes past the line, which the next line overwrites; with that much input left, that is
      // still inside the output prepared.
      for (size_t k = 0; k < end - start; k += kBlock) std::memcpy(o + k, s + start + k, kBlock);
    } else {
      std::memcpy(o, s + start, end - start);
    }
    o += end - start;
    *o++ = '\r';
    *o++ = '\n';
    start = end;
  }
  std::memcpy(o, s + start, n - start);
  Finish(out, o + (n - start));
}

std::string CompressSpaces(std::string_view selection) {
  std::string out;
  CompressSpaces(selection, out);
  return out;
}

std::string MergeLines(std::string_view selection) {
  std::string out;
  MergeLines(selection, out);
  return out;
}

std::string SplitLines(std::string_view selection, int32_t width) {
  std::string out;
  SplitLines(selection, width, out);
  return out;
}

}  // namespace veltrane::text
