// GB18030 <-> UTF-16 on the project's own tables (text/gb18030_tables.cc), without Qt or ICU, so
// the command-line tool and every platform convert exactly alike. text/codepage.h gives the
// program's QString form of the same conversions and states the rules:
//
// Decoding is lossless: a byte that does not start a valid character (one byte 00-7F, a two-byte
// or four-byte code that round-trips) decodes to the lone surrogate U+DC00 + byte and encodes back
// to that byte. Encoding writes every character in GB18030; a lone surrogate U+DC80..U+DCFF
// becomes its byte again while that byte stands alone (else U+FFFD), any other lone surrogate
// U+FFFD: what is written reads back as what was written.
//
// `editor` selects the editor's form: decoding turns CR LF, a lone CR and LF into "\n" and the
// four structural characters into their stand-ins (stand_ins.h); encoding and lengths write
// "\n", "\r\n", a lone "\r", U+2028 and U+2029 as CR LF (or as `ends` says, codepage.h) and
// stand-ins as their characters.
// All functions are safe to call from any thread.
#ifndef VELTRANE_TEXT_GB18030_H_
#define VELTRANE_TEXT_GB18030_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_ends.h"

namespace veltrane::text::gb18030 {

// Decodes bytes into out, which must have room for bytes.size() units (one byte never gives
// more than one unit); returns the number of units written.
// ends (editor form only, may be null) receives the line ends that are not CR LF.
size_t Decode(std::string_view bytes, bool editor, char16_t* out, LineEnds* ends = nullptr);
std::u16string Decode(std::string_view bytes, bool editor = false);

std::string Encode(std::u16string_view text, bool editor = false,
                   std::span<const LineEndAt> ends = {});
// The units of text (by index, ascending) that Encode writes as U+FFFD, not as themselves:
// halves of characters, and escapes of stray bytes that would pair with what follows them.
std::vector<size_t> ReplacedUnits(std::u16string_view text, bool editor = false);
// Encode(text, editor).size() without encoding.
int64_t EncodedLength(std::u16string_view text, bool editor = false);

// The decoded text as UTF-8, for output outside the program; escapes of invalid bytes (lone
// surrogates) become '?'.
std::string StoredToUtf8(std::string_view bytes);

}  // namespace veltrane::text::gb18030

#endif  // VELTRANE_TEXT_GB18030_H_
