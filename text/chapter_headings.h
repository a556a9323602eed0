// Chapter headings of a book's text, for splitting it into one title per chapter.
//
// Works on the stored bytes (GB18030/GBK) and knows characters as the selection transforms do
// (text/transforms.h). Lines end where the editor ends them: at CR LF, a lone LF or a lone CR
// (so LF CR is two line ends), and no title holds a line end. A heading is a whole line; the indentation before
// it (spaces, tabs, 　) and the spaces after it are not part of it. The built-in kinds:
//   - 第 + a number + one of 章 回 节 節 卷 集 部 篇, with anything after it as the chapter's
//     name: 第12章, 第一百二十三回 秋夜, 第 3 卷：归来. The number is Chinese numerals
//     (零〇一二三四五六七八九十百千万两 and 壹贰叁肆伍陆柒捌玖拾佰仟萬兩), ASCII or full-width
//     digits, with spaces allowed around it;
//   - 序, 序言, 前言, 楔子, 后记 (後記), 尾声 (尾聲) alone on the line;
//   - "Chapter N" or "CHAPTER N", N in digits or Roman numerals, with anything after it.
// A line longer than kMaxHeadingLineBytes, or one ending like a sentence in the middle of a
// paragraph (。，；：、), is no heading of a built-in kind: "第一回合他就输了。" is text.
#ifndef VELTRANE_TEXT_CHAPTER_HEADINGS_H_
#define VELTRANE_TEXT_CHAPTER_HEADINGS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::text {

inline constexpr size_t kMaxHeadingLineBytes = 100;
// Longest title a heading gives, in bytes (the longest title a text file's name gives, too).
inline constexpr size_t kMaxHeadingTitleBytes = 255;

struct ChapterHeading {
  size_t offset = 0;  // where the heading's line starts in the text
  int32_t line = 0;   // its line number, from 1
  std::string title;  // the line without indentation and trailing spaces, cut to the title limit
};

// A further rule (the user's pattern): gets each line without its indentation, trailing spaces
// and line break, and says whether it is a heading.
using HeadingRule = std::function<bool(std::string_view line)>;

// Whether line (without indentation and trailing spaces) is a heading of a built-in kind.
bool IsBuiltInHeading(std::string_view line);

// Every heading of text in order: lines of a built-in kind, and with extra also the lines extra
// accepts. Blank lines are never headings.
std::vector<ChapterHeading> FindChapterHeadings(std::string_view text,
                                                const HeadingRule& extra = {});

// The heading line cut to at most maxBytes at a character boundary.
std::string CutTitle(std::string_view line, size_t maxBytes = kMaxHeadingTitleBytes);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CHAPTER_HEADINGS_H_
