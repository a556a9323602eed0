#include "text/encoding_detect.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "text/big5.h"
#include "text/codepage.h"
#include "text/common_hanzi.h"

namespace veltrane::text {
namespace {

// Points per character of a reading. Real text earns a few points a character; what only a
// misreading yields costs points, a byte that does not decode costs most.
constexpr int kInvalidByte = -8;
constexpr int kUnmappedCode = -5;
constexpr int kCommonBonus = 3;

bool IsAsciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= 0x30 && b <= 0x39; }
bool IsBig5Trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }
bool IsPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }
bool IsHan(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Per two-byte code: does it map, and is its character one of the common ones.
struct CodeTables {
  std::bitset<65536> FGbMapped, FGbCommon, FBig5Common;
};

const CodeTables& Tables() {
  static const std::unique_ptr<CodeTables> tables = [] {
    auto t = std::make_unique<CodeTables>();
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const uint16_t code = uint16_t(lead << 8 | trail);
        const char pair[2] = {char(lead), char(trail)};
        const QString s = DecodeStored(std::string_view(pair, 2));
        if (s.size() == 1 && !s[0].isSurrogate()) {
          t->FGbMapped.set(code);
          if (IsCommonHanzi(s[0].unicode())) t->FGbCommon.set(code);
        }
        if (IsCommonHanzi(Big5Char(code))) t->FBig5Common.set(code);
      }
    }
    return t;
  }();
  return *tables;
}

// A Chinese character written right against an ASCII letter is rare in Chinese text and common
// in a misread Latin text ("caf茅" for "café").
int GluedPenalty(std::string_view w, size_t i, size_t length) {
  const bool before = i > 0 && IsAsciiLetter(uint8_t(w[i - 1]));
  const bool after = i + length < w.size() && IsAsciiLetter(uint8_t(w[i + length]));
  return before || after ? -1 : 0;
}

int GbCodeScore(uint8_t lead, uint8_t trail) {
  if (trail >= 0xA1) {
    if (lead >= 0xB0 && lead <= 0xD7) return 3;  // GB2312 first level: the common characters
    if (lead >= 0xD8 && lead <= 0xF7) return 1;  // second level
    if (lead == 0xA1 || lead == 0xA3) return 2;  // Chinese punctuation, full-width forms
    // Box drawing: tables in plain text, long runs of a few codes that Big5 reads as common
    // characters, so they need the weight of one.
    if (lead == 0xA9 && trail >= 0xA4 && trail <= 0xEF) return 5;
    if (lead == 0xA2 || (lead >= 0xA4 && lead <= 0xA9)) return 0;
    return -3;  // user-defined areas
  }
  if (lead >= 0xA1 && lead <= 0xA7) return -3;  // user-defined area
  return -1;                                     // GBK extension: rare characters
}

// A character cut by the end of the window or of the file costs nothing.
int ScoreGb(std::string_view w) {
  const CodeTables& t = Tables();
  const auto* p = reinterpret_cast<const uint8_t*>(w.data());
  const size_t n = w.size();
  int score = 0;
  uint16_t previous = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (IsLead(b) && i + 1 < n) {
      const uint8_t trail = p[i + 1];
      // A run of one character (a rule of box lines, "哈哈哈") tells no more than the first.
      if (uint16_t(b << 8 | trail) == previous) {
        i += 2;
        continue;
      }
      previous = uint16_t(b << 8 | trail);
      if (IsDigit(trail)) {
        if (i + 3 < n && IsLead(p[i + 2]) && IsDigit(p[i + 3])) {
          i += 4;
          continue;
        }
      } else if (trail >= 0x40 && trail != 0x7F && trail != 0xFF) {
        const uint16_t code = uint16_t(b << 8 | trail);
        if (!t.FGbMapped.test(code)) {
          score += kUnmappedCode;
        } else {
          score += GbCodeScore(b, trail) + (t.FGbCommon.test(code) ? kCommonBonus : 0);
          if (b >= 0xB0 || trail < 0xA1) score += GluedPenalty(w, i, 2);
        }
        i += 2;
        continue;
      }
    }
    if (i + 4 > n) break;  // a character cut off by the end
    score += kInvalidByte;
    ++i;
  }
  return score;
}

int Big5CodeScore(uint16_t code, char32_t c) {
  if (IsPrivateUse(c)) return -3;
  if (code >= 0xA140 && code <= 0xA1FE) return 2;  // punctuation
  if (code >= 0xA240 && code <= 0xA3FE) return 0;  // other symbols
  if (code >= 0xA440 && code <= 0xC67E) return 2;  // frequent characters
  if (code >= 0xC940 && code <= 0xF9D5) return 1;  // less frequent characters
  return -1;                                        // extensions
}

int ScoreBig5(std::string_view w) {
  const CodeTables& t = Tables();
  const auto* p = reinterpret_cast<const uint8_t*>(w.data());
  const size_t n = w.size();
  int score = 0;
  uint16_t previous = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (IsLead(b) && i + 1 < n && IsBig5Trail(p[i + 1])) {
      const uint16_t code = uint16_t(b << 8 | p[i + 1]);
      if (code == previous) {
        i += 2;
        continue;
      }
      previous = code;
      const char32_t c = Big5Char(code);
      if (c == 0) {
        score += kUnmappedCode;
      } else {
        score += Big5CodeScore(code, c) + (t.FBig5Common.test(code) ? kCommonBonus : 0);
        if (IsHan(c)) score += GluedPenalty(w, i, 2);
      }
      i += 2;
      continue;
    }
    if (i + 2 > n) break;
    score += kInvalidByte;
    ++i;
  }
  return score;
}

enum class Script { kNone, kLatin, kGreek, kCyrillic, kHebrew, kArabic };

Script ScriptOf(char32_t c) {
  if (c < 0x80) return IsAsciiLetter(uint8_t(c)) ? Script::kLatin : Script::kNone;
  if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return Script::kLatin;
  if (c >= 0x386 && c <= 0x3CE) return Script::kGreek;
  if (c >= 0x400 && c <= 0x45F) return Script::kCyrillic;
  if (c >= 0x5D0 && c <= 0x5EA) return Script::kHebrew;
  if (c >= 0x621 && c <= 0x64A) return Script::kArabic;
  return Script::kNone;
}

int WideCharScore(char32_t c) {
  if (IsHan(c)) return 3 + (IsCommonHanzi(c) ? kCommonBonus : 0);
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return 3;
  if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7A3)) {
    return 2;
  }
  if (c >= 0x2500 && c <= 0x259F) return 5;  // box drawing, as in the GB reading
  if (IsPrivateUse(c)) return -2;
  return c >= 0x10000 ? 1 : 0;
}

// Whether p[0..n) is the start of a UTF-8 sequence that the end of the bytes cut short.
bool CutUtf8Sequence(const uint8_t* p, size_t n) {
  const int length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                   : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
  if (length == 0 || n >= size_t(length)) return false;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
  }
  return true;
}

// The UTF-8 reading's score, or false when the window is not UTF-8. A character cut by the
// window's or the file's ends (a piece of a larger file, the window's last bytes) is no proof
// against UTF-8, and neither are a few invalid sequences in a text that is otherwise valid
// (a damaged file): each costs what a byte that does not decode costs the other readings.
bool ScoreUtf8(std::string_view w, int* score) {
  const auto* p = reinterpret_cast<const uint8_t*>(w.data());
  const size_t n = w.size();
  std::vector<char32_t> chars;
  chars.reserve(n);
  size_t i = 0;
  while (i < n && i < 3 && (p[i] & 0xC0) == 0x80) ++i;  // the rest of a character cut off
  size_t invalid = 0, multibyte = 0;
  while (i < n) {
    char32_t c;
    const int length = Utf8SequenceAt(p + i, n - i, &c);
    if (length == 0) {
      if (CutUtf8Sequence(p + i, n - i)) break;
      ++invalid;
      // Skip the whole invalid sequence: its continuation bytes tell nothing more.
      ++i;
      while (i < n && (p[i] & 0xC0) == 0x80) ++i;
      continue;
    }
    multibyte += length > 1;
    chars.push_back(c);
    i += size_t(length);
  }
  if (invalid > 0 && invalid * 50 > multibyte) return false;  // more than a few: not UTF-8
  *score = int(invalid) * kInvalidByte;
  for (i = 0; i < chars.size();) {
    const Script script = ScriptOf(chars[i]);
    if (script == Script::kNone) {
      const char32_t c = chars[i++];
      if (c < 0x80 || c == 0xA0) continue;  // a no-break space is as neutral as a space
      if (c < 0xC0 || c == 0xD7 || c == 0xF7) {
        *score -= 1;  // Latin-1 signs
      } else if (c < 0x800) {
        *score -= 2;  // IPA, combining marks, rarer scripts
      } else {
        *score += WideCharScore(c);
      }
      continue;
    }
    // A word: a run of letters of one script. Accented Latin letters count when the word has
    // plain ASCII letters too; other scripts when the word has two letters or more.
    size_t end = i;
    bool has_ascii = false;
    while (end < chars.size() && ScriptOf(chars[end]) == script) has_ascii |= chars[end++] < 0x80;
    const size_t length = end - i;
    for (; i < end; ++i) {
      const char32_t c = chars[i];
      if (c < 0x80) continue;
      if (script == Script::kLatin) {
        *score += has_ascii ? 4 : (length == 1 && c <= 0xFF ? 0 : -2);
      } else {
        *score += length >= 2 ? 4 : 0;
      }
    }
  }
  return true;
}

// How a UTF-16 reading (without a BOM) of the window looks: its share of characters that text
// is made of, and whether it has characters of the ASCII range (a zero high byte).
struct Utf16Reading {
  size_t FUnits = 0, FPlausible = 0, FHan = 0, FAsciiRange = 0;
};

Utf16Reading ReadUtf16(std::string_view w, bool little_endian) {
  const auto* p = reinterpret_cast<const uint8_t*>(w.data());
  Utf16Reading r;
  r.FUnits = w.size() / 2;
  for (size_t k = 0; k < r.FUnits; ++k) {
    const uint8_t lo = little_endian ? p[2 * k] : p[2 * k + 1];
    const uint8_t hi = little_endian ? p[2 * k + 1] : p[2 * k];
    const char16_t u = char16_t(hi << 8 | lo);
    const bool control = u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    r.FAsciiRange += hi == 0 && lo != 0;
    r.FHan += IsHan(u);
    if ((u < 0x80 && !control) || (u >= 0xA0 && u <= 0x24F) || (u >= 0x370 && u <= 0x4FF) ||
        IsHan(u) || (u >= 0x2000 && u <= 0x206F) || (u >= 0x3000 && u <= 0x30FF) ||
        (u >= 0xFF00 && u <= 0xFFEF)) {
      ++r.FPlausible;
    }
  }
  return r;
}

// UTF-16 without a BOM: nearly every character plausible, and either a good share of them in
// the ASCII range (every other byte zero), or no 8-bit reading that makes sense (best_8bit, the
// best score of those, below zero) and some ASCII or nearly all Chinese characters.
bool LooksUtf16(const Utf16Reading& r, int best_8bit) {
  if (r.FUnits == 0 || r.FPlausible * 10 < r.FUnits * 9) return false;
  if (r.FAsciiRange >= 2 && r.FAsciiRange * 10 >= r.FUnits) return true;
  return best_8bit < 0 && (r.FAsciiRange > 0 || (r.FUnits >= 8 && r.FHan * 10 >= r.FUnits * 9));
}

}  // namespace

EncodingGuess DetectEncoding(std::string_view bytes) {
  if (const size_t bom = BomLength(bytes, TextEncoding::kUtf8)) return {TextEncoding::kUtf8, bom};
  if (const size_t bom = BomLength(bytes, TextEncoding::kUtf16Le)) return {TextEncoding::kUtf16Le, bom};
  if (const size_t bom = BomLength(bytes, TextEncoding::kUtf16Be)) return {TextEncoding::kUtf16Be, bom};

  // Pure ASCII reads the same in every candidate; only what follows it can tell them apart.
  const auto first = std::find_if(bytes.begin(), bytes.end(), [](char ch) {
    return ch == '\0' || static_cast<unsigned char>(ch) >= 0x80;
  });
  if (first == bytes.end()) return {TextEncoding::kGb18030, 0};
  // Keep some ASCII before it for context, and the UTF-16 byte pairs aligned.
  size_t start = size_t(first - bytes.begin());
  start = (start > 64 ? start - 64 : 0) & ~size_t(1);
  const std::string_view w = bytes.substr(start, kDetectWindow);
  EncodingGuess best{TextEncoding::kGb18030, 0};
  int best_score = ScoreGb(w);
  int utf8_score = 0;
  if (ScoreUtf8(w, &utf8_score) && utf8_score >= best_score) {
    best = {TextEncoding::kUtf8, 0};
    best_score = utf8_score;
  }
  if (const int big5_score = ScoreBig5(w); big5_score > best_score) {
    best = {TextEncoding::kBig5, 0};
    best_score = big5_score;
  }

  const Utf16Reading le = ReadUtf16(w, true), be = ReadUtf16(w, false);
  const bool le_first = std::pair(le.FPlausible, le.FAsciiRange) >= std::pair(be.FPlausible, be.FAsciiRange);
  if (LooksUtf16(le_first ? le : be, best_score)) {
    return {le_first ? TextEncoding::kUtf16Le : TextEncoding::kUtf16Be, 0};
  }
  return best;
}

EncodingGuess ResolveEncoding(std::string_view bytes, TextEncoding choice) {
  switch (choice) {
    case TextEncoding::kDetect:
      return DetectEncoding(bytes);
    case TextEncoding::kUtf16: {
      if (BomLength(bytes, TextEncoding::kUtf16Be)) return {TextEncoding::kUtf16Be, 2};
      if (BomLength(bytes, TextEncoding::kUtf16Le)) return {TextEncoding::kUtf16Le, 2};
      const EncodingGuess guess = DetectEncoding(bytes);
      return {guess.FEncoding == TextEncoding::kUtf16Be ? TextEncoding::kUtf16Be
                                                         : TextEncoding::kUtf16Le,
              0};
    }
    default:
      return {choice, BomLength(bytes, choice)};
  }
}

}  // namespace veltrane::text
