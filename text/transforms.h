// The three selection transforms that clean up pasted or imported Chinese text. Pure functions
// from the selection's stored bytes (GB18030/GBK, CR LF between lines, no terminator) to the bytes
// that replace it.
//
// They know characters only through the high bit, as on GBK: a byte of 0x80 or above is part of
// a double-byte character. On top of that a GB18030 four-byte character (a byte 81-FE followed
// by 30-39, 81-FE, 30-39, starting where a character starts) is one character.
//
// Each comes in two forms: one returning a new string, and one writing into `out` (its old
// content is replaced) so that repeated calls can reuse one buffer.
#ifndef VELTRANE_TEXT_TRANSFORMS_H_
#define VELTRANE_TEXT_TRANSFORMS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane::text {

// Drops every space (0x20) whose preceding byte in the input is 0x80 or above, or that follows a
// four-byte character. Only the first space of a run goes: the test looks at the input, not the
// output. The first byte is always kept.
std::string CompressSpaces(std::string_view selection);
void CompressSpaces(std::string_view selection, std::string& out);

// Drops every CR (0x0D) and LF (0x0A); nothing is put in their place.
std::string MergeLines(std::string_view selection);
void MergeLines(std::string_view selection, std::string& out);

// Appends CR LF after the first character that brings the current line past `width` bytes, then
// starts counting again. Existing CR and LF bytes are counted like any other byte. A line is thus
// width + 1 bytes, or up to width + 3 when a multi-byte character straddles the limit; the last
// piece gets a CR LF only when it reaches the limit exactly. A width below 1 is taken as 1.
std::string SplitLines(std::string_view selection, int32_t width);
void SplitLines(std::string_view selection, int32_t width, std::string& out);

// The width SplitLines actually uses for `width`.
int32_t EffectiveLineWidth(int32_t width);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_TRANSFORMS_H_
