#include "text/cleanup_transforms.h"

#include <cstdint>
#include <cstring>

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
char HalfOf(uint8_t lead, uint8_t trail) {
  if (lead == 0xA3) {
    if (trail < 0xA1 || trail == 0xA4 || trail == 0xFE) return 0;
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

Line LineAt(std::string_view s, size_t from) {
  const char* p = s.data() + from;
  const size_t rest = s.size() - from;
  const void* lf = std::memchr(p, '\n', rest);
  if (lf == nullptr) return {std::string_view(p, rest), {}, s.size()};
  size_t length = size_t(static_cast<const char*>(lf) - p);
  size_t breakLength = 1;
  if (length > 0 && p[length - 1] == '\r') --length, ++breakLength;
  return {std::string_view(p, length), std::string_view(p + length, breakLength),
          from + length + breakLength};
}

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

bool StartsParagraph(std::string_view line) { return line.empty() || IndentLength(line) > 0 || IsBlank(line); }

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

template <typename Emit>
void ForEachLine(std::string_view text, Emit emit) {
  for (size_t at = 0; at < text.size();) {
    const Line line = LineAt(text, at);
    emit(line);
    at = line.next;
  }
}

}  // namespace

void ToHalfWidth(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  size_t copied = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t length = CharLength(s, n, i);
    if (length == 2 && i + 1 < n) {
      if (const char half = HalfOf(b, s[i + 1])) {
        out.append(text.data() + copied, i - copied);
        out += half;
        copied = i + 2;
      }
    }
    i += length;
  }
  out.append(text.data() + copied, n - copied);
}

void ToFullWidth(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 8);
  const uint8_t* s = Bytes(text);
  const size_t n = text.size();
  size_t copied = 0;
  char form[2];
  for (size_t i = 0; i < n;) {
    const uint8_t b = s[i];
    if (b >= 0x80) {
      i += CharLength(s, n, i);
      continue;
    }
    if (FullOf(b, form)) {
      out.append(text.data() + copied, i - copied);
      out.append(form, 2);
      copied = i + 1;
    }
    ++i;
  }
  if (copied < n) out.append(text.data() + copied, n - copied);
}

void RemoveBlankLines(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  ForEachLine(text, [&](const Line& line) {
    if (IsBlank(line.text)) return;
    out.append(line.text);
    out.append(line.lineBreak);
  });
}

void CollapseBlankLines(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  bool afterBlank = false;
  ForEachLine(text, [&](const Line& line) {
    const bool blank = IsBlank(line.text);
    if (!(blank && afterBlank)) {
      out.append(line.text);
      out.append(line.lineBreak);
    }
    afterBlank = blank;
  });
}

void ReflowParagraphs(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  if (text.empty()) return;
  Line line = LineAt(text, 0);
  for (;;) {
    out.append(line.text);
    if (line.next >= text.size()) {
      out.append(line.lineBreak);
      return;
    }
    const Line next = LineAt(text, line.next);
    const bool join = !line.text.empty() && !IsBlank(line.text) && !EndsSentence(line.text) &&
                      !StartsParagraph(next.text);
    if (!join) {
      out.append(line.lineBreak);
    } else if (IsAsciiAlnum(uint8_t(line.text.back())) && IsAsciiAlnum(uint8_t(next.text[0])) &&
               EndsInSingleByte(line.text)) {
      out += ' ';
    }
    line = next;
  }
}

void IndentParagraphs(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 16);
  ForEachLine(text, [&](const Line& line) {
    const size_t indent = IndentLength(line.text);
    if (indent == line.text.size()) {
      out.append(line.text);
    } else {
      out.append("\xA1\xA1\xA1\xA1");
      out.append(line.text.substr(indent));
    }
    out.append(line.lineBreak);
  });
}

void RemoveIndentation(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  ForEachLine(text, [&](const Line& line) {
    out.append(line.text.substr(IndentLength(line.text)));
    out.append(line.lineBreak);
  });
}

}  // namespace veltrane::text
