// Clean-up transforms for Chinese e-books: full-width and half-width forms, blank lines,
// paragraph re-flow and paragraph indentation. Pure functions from stored bytes (GB18030/GBK,
// CR LF between lines, no terminator) to the bytes that replace them; `out` is overwritten, so a
// caller can reuse one buffer.
//
// Characters are found as the selection transforms find them (text/transforms.h): a byte below
// 0x80 is one character, a GB18030 four-byte pattern is one, any other byte of 0x80 or above
// starts a two-byte character. Bytes that are not valid GB18030 are never changed or dropped,
// except where a rule drops a whole line or line break around them.
//
// Lines end at LF; a CR just before it belongs to the line break. A line break is never split.
// Blank: a line that holds only spaces, tabs and full-width spaces (　, A1 A1), or nothing.
#ifndef VELTRANE_TEXT_CLEANUP_TRANSFORMS_H_
#define VELTRANE_TEXT_CLEANUP_TRANSFORMS_H_

#include <string>
#include <string_view>

namespace veltrane::text {

// Full-width forms (Ａ１！（ ... U+FF01..FF5E, and the ideographic space 　) to ASCII, and back.
// Letters, digits and signs (＃＄％＆＊＋－／＜＝＞＠＼＾＿｀｜) become ASCII wherever they are.
// Punctuation (！＂＇（），．：；？［］｛｝～) and the ideographic space keep their full width
// beside Chinese, as Chinese typesetting has them: a run of them becomes ASCII only when the
// characters on both sides are Latin (ASCII, or forms that become ASCII); punctuation may also
// stand before or after a line break or the text's ends ("Ｈｅｌｌｏ！" -> "Hello!", "真的吗？"
// stays), the ideographic space only between two Latin characters ("Windows　10" ->
// "Windows 10", an indentation stays). ￥ and ￣ stay as they are.
// ToFullWidth turns every ASCII character from the space to ~ into its full-width form, never a
// trail byte of a Chinese character; so it undoes every change ToHalfWidth makes.
void ToHalfWidth(std::string_view text, std::string& out);
// The same with the scan every machine has (SSE2 or none), and byte by byte: ToHalfWidth picks
// a wider scan where the processor has one; the tests check each against the others.
void ToHalfWidthPortable(std::string_view text, std::string& out);
void ToHalfWidthBytewise(std::string_view text, std::string& out);
void ToFullWidth(std::string_view text, std::string& out);

// Drops every blank line with its line break.
void RemoveBlankLines(std::string_view text, std::string& out);
// Keeps the first blank line of every run of blank lines, as it stands, and drops the others.
void CollapseBlankLines(std::string_view text, std::string& out);

// Joins lines that were broken by wrapping. The line break after a line goes when the line
// looks wrapped: it is long (18 characters or more), about as wide as most of the text's long
// lines (or so wide that the next line's first word would not have fitted), does not end with
// sentence-final punctuation (。！？…」』” or ASCII . ! ?, trailing spaces aside), and the next
// line is not blank, not indented (space, tab, 　) and no chapter heading (chapter_headings.h).
// A line break before punctuation that begins no line (，。、；：？！）」』”》…’) goes too, unless
// the line ends a sentence. So the short lines of a poem or a heading stay apart. A space is
// put between two joined ASCII letters or digits, so that English words stay apart.
void ReflowParagraphs(std::string_view text, std::string& out);

// Gives every non-blank line two full-width spaces (　　) in place of the spaces, tabs and
// full-width spaces it began with; blank lines stay as they are.
void IndentParagraphs(std::string_view text, std::string& out);
// Drops the spaces, tabs and full-width spaces every line begins with.
void RemoveIndentation(std::string_view text, std::string& out);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CLEANUP_TRANSFORMS_H_
