/*
 * Turns the bytes of a text file into a QString, given an encoding that has already been settled,
 * and maps encoding names and byte order marks to that choice. DecodeFileText clears the caller's
 * count once and hands it to one decoder, which adds to it as it goes. The caller drops the BOM
 * beforehand, using BomLength, since the decoders shown here would keep it as a character.
 */
#include "text/file_encoding.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "text/big5.h"
#include "text/codepage.h"

namespace veltrane::text {
namespace {

// Bytes that are no character of the file's encoding: one U+FFFD, counted. They cannot be
// kept as bytes, as in a GB18030 file, for they would pair with their neighbours there.
void AppendUnreadable(QString& out, size_t bytes, size_t* unreadable) {
  out.append(QChar(0xFFFD));
  if (unreadable != nullptr) *unreadable += bytes;
}

void AppendCodePoint(QString& out, char32_t c) {
  if (c > 0xFFFF) {
    out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
  } else {
    out.append(QChar(char16_t(c)));
  }
}

}  // namespace

// Reads p[0] before looking at n, so n must be at least 1. *c may hold a partial value when the
// result is 0; use it only after a nonzero length.
int Utf8SequenceAt(const unsigned char* p, size_t n, char32_t* c) {
  const uint8_t b = p[0];
  int length;
  char32_t min;
  if (b < 0x80) {
    *c = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    length = 2, min = 0x80, *c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, min = 0x800, *c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, min = 0x10000, *c = b & 0x07;
  } else {
    return 0;
  }
  if (n < size_t(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    *c = *c << 6 | (p[i] & 0x3F);
  }
  // min catches the longer overlong forms: E0 80 AF has well-formed continuation bytes but
  // assembles to 0x2F, below 0x800.
  if (*c < min || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) return 0;
  return length;
}

namespace {

QString DecodeUtf8(std::string_view bytes, size_t* unreadable) {
  QString out;
  // Enough for any input: no sequence gives more UTF-16 units than it has bytes, four bytes giving
  // two.
  out.reserve(qsizetype(bytes.size()));
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    char32_t c;
    if (const int length = Utf8SequenceAt(p + i, n - i, &c)) {
      AppendCodePoint(out, c);
      i += size_t(length);
    } else {
      AppendUnreadable(out, 1, unreadable);
      // Moving on by a single byte lets decoding pick up at the next valid start: E4 BD 41 gives
      // two U+FFFD, a count of 2, and then "A".
      ++i;
    }
  }
  return out;
}

QString DecodeUtf16(std::string_view bytes, bool little_endian, size_t* unreadable) {
  QString out;
  out.reserve(qsizetype(bytes.size() / 2 + 1));
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  auto unit = [&](size_t i) -> char16_t {
    return little_endian ? char16_t(p[i] | p[i + 1] << 8) : char16_t(p[i] << 8 | p[i + 1]);
  };
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const char16_t u = unit(i);
    // i + 3 < n ensures that both bytes of the second unit exist before unit(i + 2) reads them.
    if (QChar::isHighSurrogate(u) && i + 3 < n && QChar::isLowSurrogate(unit(i + 2))) {
      out.append(QChar(u)).append(QChar(unit(i + 2)));
      i += 2;
    } else if (QChar::isSurrogate(u)) {
      AppendUnreadable(out, 2, unreadable);  // a lone half of a pair is no character
    } else {
      out.append(QChar(u));
    }
  }
  // With 5 bytes the loop stops at i = 4, leaving one byte that cannot form a unit.
  if (i < n) AppendUnreadable(out, 1, unreadable);  // a stray last byte
  return out;
}

std::string Folded(std::string_view name) {
  std::string folded;
  for (char ch : name) {
    if (ch == '-' || ch == '_') continue;
    // The cast matters: std::tolower is undefined for the negative values a plain char can have.
    folded += char(std::tolower(static_cast<unsigned char>(ch)));
  }
  return folded;
}

}  // namespace

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kDetect: return "detect";
    case TextEncoding::kGb18030: return "GB18030";
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf16Le: return "UTF-16LE";
    case TextEncoding::kUtf16Be: return "UTF-16BE";
    case TextEncoding::kBig5: return "Big5";
    case TextEncoding::kUtf16: return "UTF-16";
  }
  return "";
}

std::optional<TextEncoding> ParseEncodingName(std::string_view name) {
  const std::string n = Folded(name);
  if (n == "detect" || n == "auto") return TextEncoding::kDetect;
  // The older GB names share the GB18030 decoder; no separate GBK or GB2312 encoding exists here.
  if (n == "gb18030" || n == "gbk" || n == "gb2312" || n == "cp936") return TextEncoding::kGb18030;
  if (n == "utf8") return TextEncoding::kUtf8;
  if (n == "utf16") return TextEncoding::kUtf16;
  if (n == "utf16le") return TextEncoding::kUtf16Le;
  if (n == "utf16be") return TextEncoding::kUtf16Be;
  if (n == "big5" || n == "big5hkscs" || n == "cp950") return TextEncoding::kBig5;
  return std::nullopt;
}

size_t BomLength(std::string_view bytes, TextEncoding encoding) {
  // substr shortens to what is there, so a file smaller than the mark compares unequal and is not
  // read past its end.
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  switch (encoding) {
    case TextEncoding::kUtf8: return starts("\xEF\xBB\xBF") ? 3 : 0;
    case TextEncoding::kUtf16Le: return starts("\xFF\xFE") ? 2 : 0;
    case TextEncoding::kUtf16Be: return starts("\xFE\xFF") ? 2 : 0;
    case TextEncoding::kUtf16: return starts("\xFF\xFE") || starts("\xFE\xFF") ? 2 : 0;
    default: return 0;
  }
}

QString DecodeFileText(std::string_view bytes, TextEncoding encoding, size_t* unreadable) {
  if (unreadable != nullptr) *unreadable = 0;
  switch (encoding) {
    case TextEncoding::kUtf8: return DecodeUtf8(bytes, unreadable);
    case TextEncoding::kUtf16Le: return DecodeUtf16(bytes, true, unreadable);
    case TextEncoding::kUtf16Be: return DecodeUtf16(bytes, false, unreadable);
    case TextEncoding::kBig5: return DecodeBig5(bytes, unreadable);
    // GB18030 lands here, and so would an unresolved kDetect or kUtf16, without any error.
    default: {
      QString text = DecodeStored(bytes);
      if (unreadable != nullptr) {
        for (qsizetype i = 0; i < text.size(); ++i) {
          const char16_t c = text[i].unicode();
          // A low surrogate in this range is an undecoded byte only when no high surrogate
          // precedes it: U+10080 is D800 DC80, a real character that must not be counted.
          if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate())) ++*unreadable;
        }
      }
      return text;
    }
  }
}

}  // namespace veltrane::text
