#include "text/transforms.h"

#include <cstring>

namespace veltrane::text {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Nonzero when some byte of v equals b.
uint64_t HasByte(uint64_t v, uint8_t b) {
  uint64_t x = v ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// Walks the input character by character. A character starting at a byte below 0x80 is that
// byte; one starting at a four-byte pattern is four bytes; any other starting at 0x80 or above
// is two bytes, whatever the second byte is (the high-bit rule of GBK text). The walker only moves
// forward, from one character start to the next.
class CharWalker {
 public:
  CharWalker(const uint8_t* s, size_t n) : FS(s), FN(n) {}

  bool FourByteAt(size_t i) const {
    return i + 3 < FN && IsLead(FS[i]) && IsDigit(FS[i + 1]) && IsLead(FS[i + 2]) &&
           IsDigit(FS[i + 3]);
  }

  // Moves to the first character start at or after target (or to where the input ends, which can
  // be one byte past it when the last character is a lone lead byte) and returns that position.
  size_t AdvanceTo(size_t target) {
    size_t pos = FPos;
    if (target > FN) target = FN;
    // Eight bytes that are all below 0x80, or all 0x80 and above, starting at a character start
    // end at one too: single bytes, or four byte pairs (a four-byte character needs a digit).
    while (pos + 8 <= target) {
      uint64_t high = Load8(FS + pos) & kHighs;
      if (high != 0 && high != kHighs) break;
      pos += 8;
    }
    while (pos < target) {
      uint8_t b = FS[pos];
      if (b < 0x80) {
        pos += 1;
      } else if (IsDigit(pos + 1 < FN ? FS[pos + 1] : 0) && FourByteAt(pos)) {
        pos += 4;
      } else {
        pos += 2;
      }
    }
    FPos = pos;
    return pos;
  }

 private:
  const uint8_t* FS;
  size_t FN;
  size_t FPos = 0;
};

// Sizes out for at most `bound` bytes and returns where to write.
uint8_t* Prepare(std::string& out, size_t bound) {
  out.resize(bound);
  return reinterpret_cast<uint8_t*>(out.data());
}

void Finish(std::string& out, const uint8_t* end) {
  out.resize(size_t(end - reinterpret_cast<const uint8_t*>(out.data())));
}

}  // namespace

int32_t EffectiveLineWidth(int32_t width) { return width < 1 ? 1 : width; }

void CompressSpaces(std::string_view selection, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(selection.data());
  const size_t n = selection.size();
  uint8_t* o = Prepare(out, n);
  CharWalker walker(s, n);
  size_t copied = 0;  // s[0, copied) is dealt with
  size_t i = 1;       // the first byte is always kept
  while (i < n) {
    const void* hit = std::memchr(s + i, ' ', n - i);
    if (hit == nullptr) break;
    i = size_t(static_cast<const uint8_t*>(hit) - s);
    const uint8_t before = s[i - 1];
    bool drop = before >= 0x80;
    if (!drop && IsDigit(before) && i >= 4 && walker.FourByteAt(i - 4)) {
      drop = walker.AdvanceTo(i - 4) == i - 4;
    }
    if (drop) {
      std::memcpy(o, s + copied, i - copied);
      o += i - copied;
      copied = i + 1;
    }
    ++i;
  }
  std::memcpy(o, s + copied, n - copied);
  Finish(out, o + (n - copied));
}

void MergeLines(std::string_view selection, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(selection.data());
  const size_t n = selection.size();
  uint8_t* o = Prepare(out, n);
  size_t i = 0;
  while (i < n) {
    // Eight bytes at a time while they hold no line break. The output never runs ahead of the
    // input, so every write below stays inside the n bytes prepared.
    while (i + 8 <= n) {
      uint64_t v = Load8(s + i);
      if (HasByte(v, '\r') | HasByte(v, '\n')) break;
      std::memcpy(o, &v, 8);
      o += 8;
      i += 8;
    }
    const size_t stop = i + 8 <= n ? i + 8 : n;
    for (; i < stop; ++i) {
      const uint8_t b = s[i];
      *o = b;  // written always, kept only when it is no line break
      o += (b != '\r') & (b != '\n');
    }
  }
  Finish(out, o);
}

void SplitLines(std::string_view selection, int32_t width, std::string& out) {
  const auto* s = reinterpret_cast<const uint8_t*>(selection.data());
  const size_t n = selection.size();
  const size_t w = size_t(EffectiveLineWidth(width));
  // Every line but the last has at least w + 1 bytes before its CR LF.
  uint8_t* o = Prepare(out, n + 2 * (n / (w + 1)) + 2);
  CharWalker walker(s, n);
  size_t start = 0;
  while (start < n) {
    const size_t end = walker.AdvanceTo(start + w + 1);
    if (end > n || end - start <= w) {
      // The rest is shorter than a line, or ends inside a character: no break after it.
      std::memcpy(o, s + start, n - start);
      o += n - start;
      break;
    }
    std::memcpy(o, s + start, end - start);
    o += end - start;
    *o++ = '\r';
    *o++ = '\n';
    start = end;
  }
  Finish(out, o);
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
