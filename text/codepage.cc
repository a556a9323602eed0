#include "text/codepage.h"

#include <cstring>
#include <memory>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

#include "text/editor_form.h"

namespace veltrane::text {
namespace {

// GB18030 four-byte codes b1 b2 b3 b4 are numbered linearly:
// (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30).
// Numbers 0..39419 (81 30 81 30 .. 84 31 A4 39) are the BMP characters that have no one- or
// two-byte code, in a table-defined order; numbers from 189000 (90 30 81 30) are U+10000.. in
// order. Everything else is unassigned.
constexpr uint32_t kFourByteBmpCount = 39420;
constexpr uint32_t kFourByteSupplementaryFirst = 189000;
constexpr uint32_t kFourByteSupplementaryCount = 0x100000;

constexpr char16_t kEscapeBase = 0xDC00;

struct Tables {
  // (lead << 8 | trail) -> character, 0 when the code is not a round-tripping character.
  char16_t FTwo[65536];
  // Four-byte BMP number -> character, 0 when not a round-tripping character.
  char16_t FFour[kFourByteBmpCount];
  // BMP character -> its bytes, first byte in the lowest 8 bits; FLength gives how many.
  // Surrogates are not in these tables (the loops handle them).
  uint32_t FBytes[65536];
  uint8_t FLength[65536];
};

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool IsSurrogate(char16_t c) { return (c & 0xF800) == 0xD800; }
bool IsHighSurrogate(char16_t c) { return (c & 0xFC00) == 0xD800; }
bool IsLowSurrogate(char16_t c) { return (c & 0xFC00) == 0xDC00; }
bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// A line break in the editor's form: besides "\n" and a stray CR, the paragraph and line
// separators a text document holds in place of "\n" (Shift+Enter makes the latter).
bool IsEditorBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x2028; }

uint32_t FourByteNumber(const uint8_t* p) {
  return ((uint32_t(p[0] - 0x81) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
}

uint32_t FourBytesOf(uint32_t number) {
  uint8_t b4 = 0x30 + number % 10;
  number /= 10;
  uint8_t b3 = 0x81 + number % 126;
  number /= 126;
  uint8_t b2 = 0x30 + number % 10;
  uint8_t b1 = 0x81 + number / 10;
  return uint32_t(b1) | uint32_t(b2) << 8 | uint32_t(b3) << 16 | uint32_t(b4) << 24;
}

// Length of the structurally valid sequence at bytes[pos], 0 when there is none.
int SequenceLength(const QByteArray& bytes, qsizetype pos) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + pos;
  qsizetype left = bytes.size() - pos;
  if (left < 1) return 0;
  if (p[0] < 0x80) return 1;
  if (!IsLead(p[0]) || left < 2) return 0;
  if (IsDigit(p[1])) return left >= 4 && IsLead(p[2]) && IsDigit(p[3]) ? 4 : 0;
  return p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF ? 2 : 0;
}

uint32_t PackBytes(const QByteArray& bytes, qsizetype pos, int length) {
  uint32_t packed = 0;
  for (int i = 0; i < length; ++i) packed |= uint32_t(uint8_t(bytes[pos + i])) << (8 * i);
  return packed;
}

void FillEncoder(Tables& t) {
  for (char16_t c = 0; c < 0x80; ++c) {
    t.FBytes[c] = c;
    t.FLength[c] = 1;
  }
  QString all;
  all.reserve(65536);
  for (uint32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (!IsSurrogate(char16_t(c))) all.append(QChar(char16_t(c)));
  }
  QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
  QByteArray bytes = encoder.encode(all);
  // Read the batch back character by character; if the converter's output does not line up
  // (a substitution of unexpected length), encode one character at a time instead.
  qsizetype pos = 0;
  bool aligned = true;
  for (QChar ch : all) {
    int length = SequenceLength(bytes, pos);
    if (length == 0) {
      aligned = false;
      break;
    }
    t.FBytes[ch.unicode()] = PackBytes(bytes, pos, length);
    t.FLength[ch.unicode()] = uint8_t(length);
    pos += length;
  }
  if (!aligned || pos != bytes.size()) {
    for (QChar ch : all) {
      QStringEncoder one("GB18030", QStringConverter::Flag::Stateless);
      QByteArray b = one.encode(QStringView(&ch, 1));
      int length = one.hasError() ? 0 : SequenceLength(b, 0);
      t.FBytes[ch.unicode()] = length == int(b.size()) ? PackBytes(b, 0, length) : 0;
      t.FLength[ch.unicode()] = uint8_t(length == int(b.size()) ? length : 0);
    }
  }
  // A character the converter cannot encode (or only as a one-byte substitute) is stored as '?'.
  for (QChar ch : all) {
    if (t.FLength[ch.unicode()] <= 1) {
      t.FBytes[ch.unicode()] = '?';
      t.FLength[ch.unicode()] = 1;
    }
  }
}

// Decodes codes (each `width` bytes, back to back) and keeps, in out[i], the character of code i
// when it encodes back to the same bytes.
void FillDecoder(const Tables& t, const QByteArray& codes, int width, char16_t* out) {
  const qsizetype count = codes.size() / width;
  QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
  QString chars = decoder.decode(codes);
  const bool aligned = chars.size() == count;
  for (qsizetype i = 0; i < count; ++i) {
    char16_t c;
    if (aligned) {
      c = chars[i].unicode();
    } else {
      QStringDecoder one("GB18030", QStringConverter::Flag::Stateless);
      QString s = one.decode(QByteArrayView(codes.constData() + i * width, width));
      c = s.size() == 1 && !one.hasError() ? s[0].unicode() : 0;
    }
    bool round_trip = c >= 0x80 && !IsSurrogate(c) && t.FLength[c] == width &&
                      t.FBytes[c] == PackBytes(codes, i * width, width);
    out[i] = round_trip ? c : 0;
  }
}

std::unique_ptr<Tables> BuildTables() {
  auto t = std::make_unique<Tables>();
  FillEncoder(*t);

  QByteArray two;
  two.reserve(2 * 126 * 190);
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      two.append(char(lead));
      two.append(char(trail));
    }
  }
  std::unique_ptr<char16_t[]> decoded(new char16_t[two.size() / 2]);
  FillDecoder(*t, two, 2, decoded.get());
  for (qsizetype i = 0; i < two.size() / 2; ++i) {
    t->FTwo[uint8_t(two[2 * i]) << 8 | uint8_t(two[2 * i + 1])] = decoded[i];
  }

  QByteArray four;
  four.reserve(4 * kFourByteBmpCount);
  for (uint32_t n = 0; n < kFourByteBmpCount; ++n) {
    uint32_t packed = FourBytesOf(n);
    for (int i = 0; i < 4; ++i) four.append(char(packed >> (8 * i)));
  }
  FillDecoder(*t, four, 4, t->FFour);
  return t;
}

const Tables& GetTables() {
  static const std::unique_ptr<Tables> tables = BuildTables();
  return *tables;
}

template <bool kEditor>
int64_t LengthOf(QStringView text) {
  const Tables& t = GetTables();
  const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  int64_t length = 0;
  for (qsizetype i = 0; i < n; ++i) {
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
      } else {
        length += 1;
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
template <bool kEditor>
std::string Encode(QStringView text, std::span<const LineEndAt> ends = {}) {
  const Tables& t = GetTables();
  const auto size = size_t(LengthOf<kEditor>(text));
  // Three bytes of slack: every character is written as four bytes, the unused ones overwritten
  // by the next character or cut off at the end. A line end of ends is shorter than the CR LF
  // counted for it.
  std::string out(size + 3, '\0');
  auto* const first = reinterpret_cast<uint8_t*>(out.data());
  size_t nextEnd = 0;
  int64_t line = 0;
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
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
    } else {
      p = Put(p, IsEscape(c) ? c - kEscapeBase : '?', 1);
    }
  }
  out.resize(size_t(p - first));
  return out;
}

// ends: receives the line ends other than CR LF (kEditor only; may be nullptr).
template <bool kEditor>
QString Decode(std::string_view bytes, LineEnds* ends = nullptr) {
  const Tables& t = GetTables();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  // One byte never yields more than one UTF-16 unit (a four-byte character yields two).
  QString result(qsizetype(bytes.size()), Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(result.data());
  auto* const first = out;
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
  result.truncate(out - first);
  // Two-byte characters fill only half of what was reserved; give the rest back.
  if (result.capacity() > result.size() + result.size() / 4 + 64) result.squeeze();
  return result;
}

}  // namespace

QString DecodeStored(std::string_view bytes) { return Decode<false>(bytes); }
std::string EncodeStored(QStringView text) { return Encode<false>(text); }
int64_t StoredLength(QStringView text) { return LengthOf<false>(text); }

QStringView StoredPrefix(QStringView text, int64_t maxBytes) {
  int64_t bytes = 0;
  qsizetype kept = 0;
  while (kept < text.size()) {
    const qsizetype units = IsHighSurrogate(text[kept].unicode()) && kept + 1 < text.size() &&
                                    IsLowSurrogate(text[kept + 1].unicode())
                                ? 2
                                : 1;
    bytes += StoredLength(text.mid(kept, units));
    if (bytes > maxBytes) break;
    kept += units;
  }
  return text.left(kept);
}

QString StoredToEditor(std::string_view bytes) { return Decode<true>(bytes); }
std::string EditorToStored(QStringView text) { return Encode<true>(text); }
QString StoredToEditor(std::string_view bytes, LineEnds* ends) { return Decode<true>(bytes, ends); }
std::string EditorToStored(QStringView text, std::span<const LineEndAt> ends) {
  return Encode<true>(text, ends);
}
int64_t EditorStoredLength(QStringView text) { return LengthOf<true>(text); }

}  // namespace veltrane::text
