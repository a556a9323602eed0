#include "text/gb18030.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "text/gb18030_layout.h"
#include "text/gb18030_tables.h"
#include "text/stand_ins.h"

namespace veltrane::text::gb18030 {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The generated data laid out for the conversion loops, built once on first use.
struct Tables {
  // (lead << 8 | trail) -> character, 0 when the code is not a character.
  char16_t FTwo[65536];
  // Four-byte BMP number -> character, 0 when not a character.
  char16_t FFour[kFourByteBmpCount];
  // BMP character -> its bytes, first byte in the lowest 8 bits; FLength gives how many.
  // Surrogates are not in these tables (the loops handle them).
  uint32_t FBytes[65536];
  uint8_t FLength[65536];
};

bool IsSurrogate(char16_t c) { return (c & 0xF800) == 0xD800; }
bool IsHighSurrogate(char16_t c) { return (c & 0xFC00) == 0xD800; }
bool IsLowSurrogate(char16_t c) { return (c & 0xFC00) == 0xDC00; }
bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// A line break in the editor's form: besides "\n" and a stray CR, the paragraph and line
// separators a text document holds in place of "\n" (Shift+Enter makes the latter).
bool IsEditorBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x2028; }

std::unique_ptr<Tables> BuildTables() {
  auto t = std::make_unique<Tables>();
  std::memset(t->FTwo, 0, sizeof t->FTwo);
  std::memset(t->FFour, 0, sizeof t->FFour);
  for (uint32_t c = 0; c < 0x10000; ++c) {
    t->FBytes[c] = c < 0x80 ? c : '?';
    t->FLength[c] = 1;
  }
  for (uint32_t i = 0; i < kTwoByteCount; ++i) {
    const uint16_t code = TwoByteCodeOf(i);
    const char16_t c = kTwoByte[i];
    t->FTwo[code] = c;
    if (c == 0) continue;
    t->FBytes[c] = uint32_t(code >> 8) | uint32_t(code & 0xFF) << 8;
    t->FLength[c] = 2;
  }
  for (size_t r = 0; r < kFourByteRunCount; ++r) {
    const FourByteRun& run = kFourByteRuns[r];
    for (uint32_t k = 0; k < run.count; ++k) {
      const char16_t c = char16_t(run.first + k);
      t->FFour[run.number + k] = c;
      t->FBytes[c] = FourBytesOf(run.number + k);
      t->FLength[c] = 4;
    }
  }
  for (size_t e = 0; e < kEncodeExceptionCount; ++e) {
    t->FBytes[kEncodeExceptions[e].ch] = kEncodeExceptions[e].packed;
    t->FLength[kEncodeExceptions[e].ch] = kEncodeExceptions[e].length;
  }
  return t;
}

const Tables& GetTables() {
  static const std::unique_ptr<Tables> tables = BuildTables();
  return *tables;
}

// U+FFFD, what a character that cannot be stored as it is becomes.
constexpr uint32_t kReplacementBytes = 0x84 | 0x31 << 8 | 0xA4 << 16 | 0x37 << 24;

// Whether the decoder reads a character (not a lone byte) at p: a byte 80-FF there that starts
// a two-byte or four-byte code the tables assign. Mirrors DecodeT.
bool StartsCharacter(const Tables& t, const uint8_t* p, size_t n) {
  if (n < 2 || !IsLead(p[0])) return false;
  if (!IsDigit(p[1])) return IsTwoByteTrail(p[1]) && t.FTwo[p[0] << 8 | p[1]] != 0;
  if (n < 4 || !IsLead(p[2]) || !IsDigit(p[3])) return false;
  const uint32_t number = FourByteNumber(p);
  if (number < kFourByteBmpCount) return t.FFour[number] != 0;
  return number >= kFourByteSupplementaryFirst &&
         number < kFourByteSupplementaryFirst + kFourByteSupplementaryCount;
}

// The bytes of a text before the escapes are checked (see StandAloneEscapes): every character
// in its code, an escape as its byte, any other lone surrogate as U+FFFD. *leadEscapes tells
// whether an escape of a lead byte (the only ones that can pair with what follows) was seen.
template <bool kEditor>
int64_t RawLengthOf(std::u16string_view text, bool* leadEscapes) {
  const Tables& t = GetTables();
  const char16_t* s = text.data();
  const size_t n = text.size();
  int64_t length = 0;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (kEditor && IsEditorBreak(c)) {
      if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
      length += 2;
    } else if (IsSurrogate(c)) {
      if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
        ++i;
        length += 4;
      } else if (const char16_t original = kEditor ? StandInOriginal(c) : 0) {
        length += t.FLength[original];
      } else if (IsEscape(c)) {
        *leadEscapes |= IsLead(uint8_t(c - kEscapeBase));
        length += 1;
      } else {
        length += 4;
      }
    } else {
      length += t.FLength[c];
    }
  }
  return length;
}

// Writes the four bytes of packed (first byte lowest) and moves on by length of them.
inline uint8_t* Put(uint8_t* p, uint32_t packed, int length) {
  const uint8_t b[4] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16),
                        uint8_t(packed >> 24)};
  std::memcpy(p, b, 4);
  return p + length;
}

// ends: the line ends other than CR LF of the text's lines (kEditor only), by line number.
// A byte kept from a stored text stays a byte only while it stands alone: where it would pair
// with the bytes after it into a character the text never had (an edit removed what stood
// between them, or put it beside them), it is written as U+FFFD instead. Going from the last
// escape to the first, each one sees the bytes that will really follow it.
// escapes: (where the byte went, which unit it came from), in order; the units written as U+FFFD
// are added to *replacedUnits (may be null).
struct EscapeAt {
  size_t out, unit;
};
void StandAloneEscapes(const Tables& t, std::string& out, const std::vector<EscapeAt>& escapes,
                       std::vector<size_t>* replacedUnits) {
  std::vector<bool> replaced(escapes.size(), false);
  size_t count = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
  for (size_t j = escapes.size(); j-- > 0;) {
    const size_t q = escapes[j].out;
    uint8_t window[5] = {bytes[q]};
    size_t n = 1;
    size_t m = j + 1;
    for (size_t pos = q + 1; n < 4 && pos < out.size(); ++pos) {
      while (m < escapes.size() && escapes[m].out < pos) ++m;
      if (m < escapes.size() && escapes[m].out == pos && replaced[m]) {
        for (int k = 0; k < 4 && n < 4; ++k) window[n++] = uint8_t(kReplacementBytes >> (8 * k));
      } else {
        window[n++] = bytes[pos];
      }
    }
    if (StartsCharacter(t, window, n)) {
      replaced[j] = true;
      ++count;
    }
  }
  if (count == 0) return;
  if (replacedUnits != nullptr) {
    for (size_t j = 0; j < escapes.size(); ++j) {
      if (replaced[j]) replacedUnits->push_back(escapes[j].unit);
    }
  }
  std::string result;
  result.reserve(out.size() + 3 * count);
  size_t from = 0;
  for (size_t j = 0; j < escapes.size(); ++j) {
    if (!replaced[j]) continue;
    result.append(out, from, escapes[j].out - from);
    for (int k = 0; k < 4; ++k) result += char(uint8_t(kReplacementBytes >> (8 * k)));
    from = escapes[j].out + 1;
  }
  result.append(out, from, std::string::npos);
  out = std::move(result);
}

// replacedUnits (may be null): receives the units written as U+FFFD, in no particular order.
template <bool kEditor>
std::string EncodeT(std::u16string_view text, std::span<const LineEndAt> ends,
                    std::vector<size_t>* replacedUnits = nullptr) {
  const Tables& t = GetTables();
  bool leadEscapes = false;
  const auto size = size_t(RawLengthOf<kEditor>(text, &leadEscapes));
  std::vector<EscapeAt> escapes;  // lead-byte escapes
  // Three bytes of slack: every character is written as four bytes, the unused ones overwritten
  // by the next character or cut off at the end. A line end of ends is shorter than the CR LF
  // counted for it.
  std::string out(size + 3, '\0');
  auto* const first = reinterpret_cast<uint8_t*>(out.data());
  size_t nextEnd = 0;
  int64_t line = 0;
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  const char16_t* s = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (kEditor && IsEditorBreak(c)) {
      if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
      // U+2028 breaks the line within a block (Shift+Enter): a line the user made.
      LineEnd lineEnd = LineEnd::kCrLf;
      if (c != 0x2028) {
        while (nextEnd < ends.size() && ends[nextEnd].line < line) ++nextEnd;
        if (nextEnd < ends.size() && ends[nextEnd].line == line) lineEnd = ends[nextEnd].end;
        ++line;
      }
      switch (lineEnd) {
        case LineEnd::kCrLf: p = Put(p, '\r' | '\n' << 8, 2); break;
        case LineEnd::kCr: p = Put(p, '\r', 1); break;
        case LineEnd::kLf: p = Put(p, '\n', 1); break;
      }
    } else if (!IsSurrogate(c)) {
      p = Put(p, t.FBytes[c], t.FLength[c]);
    } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(s[i + 1])) {
      const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      p = Put(p, FourBytesOf(kFourByteSupplementaryFirst + cp - 0x10000), 4);
    } else if (const char16_t original = kEditor ? StandInOriginal(c) : 0) {
      p = Put(p, t.FBytes[original], t.FLength[original]);
    } else if (IsEscape(c)) {
      if (leadEscapes && IsLead(uint8_t(c - kEscapeBase))) escapes.push_back({size_t(p - first), i});
      p = Put(p, c - kEscapeBase, 1);
    } else {
      // Half of a character: no byte of it may be stored, or it would pair with a neighbour.
      p = Put(p, kReplacementBytes, 4);
      if (replacedUnits != nullptr) replacedUnits->push_back(i);
    }
  }
  out.resize(size_t(p - first));
  if (!escapes.empty()) StandAloneEscapes(t, out, escapes, replacedUnits);
  return out;
}

template <bool kEditor>
int64_t LengthOf(std::u16string_view text) {
  bool leadEscapes = false;
  const int64_t length = RawLengthOf<kEditor>(text, &leadEscapes);
  // Escapes that would pair are rare: then the exact count is the one encoding gives.
  if (leadEscapes) return int64_t(EncodeT<kEditor>(text, {}).size());
  return length;
}

// ends: receives the line ends other than CR LF (kEditor only; may be nullptr).
template <bool kEditor>
size_t DecodeT(std::string_view bytes, char16_t* out, LineEnds* ends) {
  const Tables& t = GetTables();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  char16_t* const first = out;
  int64_t line = 0;
  while (p < end) {
    const uint8_t b = *p;
    if (b < 0x80) {
      if (kEditor && (b == '\r' || b == '\n')) {
        if (b == '\r' && p + 1 < end && p[1] == '\n') {
          ++p;
        } else if (ends != nullptr) {
          ends->push_back({line, b == '\r' ? LineEnd::kCr : LineEnd::kLf});
        }
        ++line;
        *out++ = u'\n';
      } else {
        *out++ = b;
      }
      ++p;
      continue;
    }
    if (IsLead(b) && end - p >= 2) {
      const uint8_t trail = p[1];
      if (!IsDigit(trail)) {
        if (char16_t c = t.FTwo[b << 8 | trail]) {
          *out++ = c;
          p += 2;
          continue;
        }
      } else if (end - p >= 4 && IsLead(p[2]) && IsDigit(p[3])) {
        const uint32_t number = FourByteNumber(p);
        if (number < kFourByteBmpCount) {
          if (char16_t c = t.FFour[number]) {
            // The characters a text document takes for structure all have four-byte codes.
            if (kEditor) {
              if (const char16_t standIn = StandInFor(c)) c = standIn;
            }
            *out++ = c;
            p += 4;
            continue;
          }
        } else if (number >= kFourByteSupplementaryFirst &&
                   number < kFourByteSupplementaryFirst + kFourByteSupplementaryCount) {
          const uint32_t v = number - kFourByteSupplementaryFirst;
          *out++ = char16_t(0xD800 + (v >> 10));
          *out++ = char16_t(0xDC00 + (v & 0x3FF));
          p += 4;
          continue;
        }
      }
    }
    *out++ = char16_t(kEscapeBase + b);
    ++p;
  }
  return size_t(out - first);
}

}  // namespace

size_t Decode(std::string_view bytes, bool editor, char16_t* out, LineEnds* ends) {
  return editor ? DecodeT<true>(bytes, out, ends) : DecodeT<false>(bytes, out, nullptr);
}

std::u16string Decode(std::string_view bytes, bool editor) {
  std::u16string text(bytes.size(), u'\0');
  text.resize(Decode(bytes, editor, text.data()));
  return text;
}

std::string Encode(std::u16string_view text, bool editor, std::span<const LineEndAt> ends) {
  return editor ? EncodeT<true>(text, ends) : EncodeT<false>(text, {});
}

std::vector<size_t> ReplacedUnits(std::u16string_view text, bool editor) {
  std::vector<size_t> units;
  if (editor) {
    (void)EncodeT<true>(text, {}, &units);
  } else {
    (void)EncodeT<false>(text, {}, &units);
  }
  std::sort(units.begin(), units.end());
  return units;
}

int64_t EncodedLength(std::u16string_view text, bool editor) {
  return editor ? LengthOf<true>(text) : LengthOf<false>(text);
}

std::string StoredToUtf8(std::string_view bytes) {
  const std::u16string text = Decode(bytes);
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (IsSurrogate(char16_t(c))) {
      if (!(IsHighSurrogate(char16_t(c)) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))) {
        out += '?';  // an escaped byte has no character to show
        continue;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace veltrane::text::gb18030
