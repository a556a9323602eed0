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

// Full-width ASCII forms (Ａ１！（ ... U+FF01..FF5E) to ASCII, and back. The comma, colon and
// semicolon (，：；) are Chinese punctuation and stay as they are in both directions, as do
// the ideographic space, ￥ and ￣ and everything outside these forms. Half-width to full-width
// changes only ASCII characters, never a trail byte of a Chinese character; so each direction
// undoes the other.
void ToHalfWidth(std::string_view text, std::string& out);
void ToFullWidth(std::string_view text, std::string& out);

// Drops every blank line with its line break.
void RemoveBlankLines(std::string_view text, std::string& out);
// Keeps the first blank line of every run of blank lines, as it stands, and drops the others.
void CollapseBlankLines(std::string_view text, std::string& out);

// Joins lines that were broken inside a sentence: the line break after a non-blank line goes
// unless the line ends (trailing spaces aside) with sentence-final punctuation (。！？…」』”
// or ASCII . ! ?), or the next line is blank or begins with indentation (space, tab, 　). A
// space is put between two joined ASCII letters or digits, so that English words stay apart.
void ReflowParagraphs(std::string_view text, std::string& out);

// Gives every non-blank line two full-width spaces (　　) in place of the spaces, tabs and
// full-width spaces it began with; blank lines stay as they are.
void IndentParagraphs(std::string_view text, std::string& out);
// Drops the spaces, tabs and full-width spaces every line begins with.
void RemoveIndentation(std::string_view text, std::string& out);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_CLEANUP_TRANSFORMS_H_
