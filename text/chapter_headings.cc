/*
 * Finds chapter headings in GB18030 text and returns each one's byte offset, line number and
 * shortened title. FindChapterHeadings goes through the text line by line, strips blanks at both
 * ends and asks IsBuiltInHeading, then the caller's own rule. The built-in test works on raw
 * bytes: it refuses most lines by their first byte, then tries the words that stand alone, and
 * last the numbered forms in Chinese and English.
 */
#include "text/chapter_headings.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrane::text {
namespace {

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Needs i inside s. A high byte that starts no four-byte character counts as two, even as the last
// byte, so the result can reach past the end and callers must check.
size_t CharLength(std::string_view s, size_t i) {
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  if (b[i] < 0x80) return 1;
  if (i + 3 < s.size() && IsLead(b[i]) && IsDigit(b[i + 1]) && IsLead(b[i + 2]) &&
      IsDigit(b[i + 3])) {
    return 4;
  }
  return 2;
}

// Two-byte characters, each as its GBK pair.
bool PairIn(std::string_view s, size_t i, std::string_view pairs) {
  if (i + 1 >= s.size()) return false;
  // Steps by whole pairs, so the trail of one character and the lead of the next are never taken
  // for a match.
  for (size_t k = 0; k + 1 < pairs.size(); k += 2) {
    if (s[i] == pairs[k] && s[i + 1] == pairs[k + 1]) return true;
  }
  return false;
}

constexpr std::string_view kDi = "\xB5\xDA";  // 第
// 零〇一二三四五六七八九十百千万两壹贰叁肆伍陆柒捌玖拾佰仟萬兩
constexpr std::string_view kChineseNumerals =
    "\xC1\xE3\xA9\x96\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"
    "\xCA\xAE\xB0\xD9\xC7\xA7\xCD\xF2\xC1\xBD\xD2\xBC\xB7\xA1\xC8\xFE\xCB\xC1\xCE\xE9\xC2\xBD"
    "\xC6\xE2\xB0\xC6\xBE\xC1\xCA\xB0\xB0\xDB\xC7\xAA\xC8\x66\x83\xC9";
// ０１２３４５６７８９
constexpr std::string_view kFullDigits =
    "\xA3\xB0\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4\xA3\xB5\xA3\xB6\xA3\xB7\xA3\xB8\xA3\xB9";
// 章回节卷集部篇節
constexpr std::string_view kUnits = "\xD5\xC2\xBB\xD8\xBD\xDA\xBE\xED\xBC\xAF\xB2\xBF\xC6\xAA\xB9\x9D";
// 。，；：、: a line ending so is a sentence, not a title.
constexpr std::string_view kSentenceEnds = "\xA1\xA3\xA3\xAC\xA3\xBB\xA3\xBA\xA1\xA2";
// 序 序言 前言 楔子 后记 後記 尾声 尾聲
constexpr std::string_view kAlone[] = {
    "\xD0\xF2",         "\xD0\xF2\xD1\xD4", "\xC7\xB0\xD1\xD4", "\xD0\xA8\xD7\xD3",
    "\xBA\xF3\xBC\xC7", "\xE1\xE1\xD3\x9B", "\xCE\xB2\xC9\xF9", "\xCE\xB2\xC2\x95"};

size_t SkipSpaces(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

bool NumberedChinese(std::string_view s) {
  if (!s.starts_with(kDi)) return false;
  size_t i = SkipSpaces(s, kDi.size());
  // Chinese numerals, full-width digits and ASCII digits may be mixed. An empty number is refused,
  // and what follows the unit is not looked at, so the title may come right after it, as in
  // 第十二章风起.
  const size_t numberStart = i;
  while (i < s.size()) {
    if (IsDigit(uint8_t(s[i]))) {
      ++i;
    } else if (PairIn(s, i, kChineseNumerals) || PairIn(s, i, kFullDigits)) {
      i += 2;
    } else {
      break;
    }
  }
  if (i == numberStart) return false;
  i = SkipSpaces(s, i);
  return PairIn(s, i, kUnits);
}

bool NumberedEnglish(std::string_view s) {
  std::string_view rest;
  if (s.starts_with("Chapter ")) {
    rest = s.substr(8);
  } else if (s.starts_with("CHAPTER ")) {
    rest = s.substr(8);
  } else {
    return false;
  }
  rest = rest.substr(SkipSpaces(rest, 0));
  size_t n = 0;
  while (n < rest.size() && IsDigit(uint8_t(rest[n]))) ++n;
  // Roman numerals are tried when there is no digit, as any run of these letters. The test for NUL
  // is needed because strchr also finds the string's terminator.
  if (n == 0) {
    while (n < rest.size() && std::strchr("IVXLCDM", rest[n]) != nullptr && rest[n] != '\0') ++n;
  }
  if (n == 0) return false;
  const auto next = n < rest.size() ? uint8_t(rest[n]) : 0;
  return !(IsDigit(next) || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z'));
}

size_t IndentLength(std::string_view line) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
    } else if (i + 1 < line.size() && line[i] == '\xA1' && line[i + 1] == '\xA1') {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

std::string_view TrimEnd(std::string_view line) {
  for (;;) {
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    } else if (line.size() > 1 && line.ends_with("\xA1\xA1")) {
      line.remove_suffix(2);
    } else {
      return line;
    }
  }
}

// The first CR or LF at or after from, or the text's size; 16 bytes at a time.
size_t FindLineEnd(std::string_view text, size_t from) {
  const char* const d = text.data();
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  // Loads just whole blocks of 16, so nothing past the text is read; the loop below takes the
  // rest, or everything without SSE2.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    // Bit k of the mask stands for byte k, so the lowest set bit is the first break: a mask of
    // binary 101000 gives i + 3.
    if (mask != 0) return i + size_t(__builtin_ctz(unsigned(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (d[i] == '\r' || d[i] == '\n') return i;
  }
  return n;
}

}  // namespace

bool IsBuiltInHeading(std::string_view line) {
  if (line.empty() || line.size() > kMaxHeadingLineBytes) return false;
  // Every kind begins with the lead byte of 第 序 楔 前 后 後 尾, or with C: most lines are
  // refused here (the re-flow asks about every line it would join).
  switch (uint8_t(line[0])) {
    // A new kind of heading must have its first byte listed here, or it is refused before its own
    // test runs.
    case 0xB5: case 0xD0: case 0xC7: case 0xBA: case 0xE1: case 0xCE: case 'C':
      break;
    default:
      return false;
  }
  for (std::string_view word : kAlone) {
    // The whole line has to match, so 序 followed by more text is not a heading by this rule.
    if (line == word) return true;
  }
  if (line.size() >= 2 && PairIn(line, line.size() - 2, kSentenceEnds)) return false;
  return NumberedChinese(line) || NumberedEnglish(line);
}

std::string CutTitle(std::string_view line, size_t maxBytes) {
  size_t end = 0;
  while (end < line.size()) {
    const size_t next = end + CharLength(line, end);
    // Stops before a character that would pass maxBytes or the end of the line. Three two-byte
    // characters with maxBytes 5 give 4 bytes, and a lead cut off at the end is dropped.
    if (next > maxBytes || next > line.size()) break;
    end = next;
  }
  return std::string(line.substr(0, end));
}

std::vector<ChapterHeading> FindChapterHeadings(std::string_view text, const HeadingRule& extra) {
  std::vector<ChapterHeading> headings;
  // Lines end where the editor ends them: at CR LF, a lone LF or a lone CR.
  int32_t lineNumber = 1;
  for (size_t at = 0; at < text.size(); ++lineNumber) {
    const size_t end = FindLineEnd(text, at);
    std::string_view line = text.substr(at, end - at);
    line = TrimEnd(line.substr(IndentLength(line)));
    if (!line.empty() && (IsBuiltInHeading(line) || (extra && extra(line)))) {
      // at is the start of the line with its indentation, while the title comes from the stripped
      // line.
      headings.push_back({at, lineNumber, CutTitle(line)});
    }
    // CR LF is stepped over as one break, so it does not add an empty line to the count. Without a
    // final break, at ends up one past the size, which also ends the loop.
    at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return headings;
}

}  // namespace veltrane::text
