// The encodings a text file may come in, their names, and decoding of each.
//
// GB18030 is the stored form: a byte that is no GB18030 character decodes to the lone surrogate
// U+DC00 + byte, which the stored form writes back as that very byte (it stands alone there as
// it did in the file). In the other encodings such a byte cannot be kept as a byte: stored in
// GB18030 it would pair with its neighbour into a character the file never had. Bytes that are
// no character of those encodings decode to U+FFFD, shown and stored as such, and are counted
// so that the user can be told that another encoding may read the file better.
#ifndef VELTRANE_TEXT_FILE_ENCODING_H_
#define VELTRANE_TEXT_FILE_ENCODING_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include <QString>

namespace veltrane::text {

// kDetect asks DetectEncoding (text/encoding_detect.h) to choose; kUtf16 is UTF-16 in the byte
// order its BOM gives, or the one detection finds, little endian when nothing tells.
enum class TextEncoding { kDetect, kGb18030, kUtf8, kUtf16Le, kUtf16Be, kBig5, kUtf16 };

// The name shown to the user and taken by the command line: "GB18030", "UTF-8", "UTF-16LE",
// "UTF-16BE", "Big5", "UTF-16", "detect".
const char* EncodingName(TextEncoding encoding);

// Reads a name as the command line takes it, ignoring case and '-'/'_': the names above and
// "gbk", "gb2312", "utf8", "big5-hkscs", "auto". Nothing for an unknown name.
std::optional<TextEncoding> ParseEncodingName(std::string_view name);

// Length of the byte order mark of encoding at the start of bytes (3 for UTF-8, 2 for UTF-16),
// 0 when there is none (always 0 for GB18030 and Big5).
size_t BomLength(std::string_view bytes, TextEncoding encoding);

// bytes (without a BOM) as text in encoding, as described above; *unreadable (may be null)
// receives how many bytes are no character of encoding. kDetect and kUtf16 must be resolved by
// the caller first.
QString DecodeFileText(std::string_view bytes, TextEncoding encoding, size_t* unreadable = nullptr);

// Length of the valid UTF-8 sequence at p (n > 0 bytes left) and its code point in *c; 0 when
// the bytes there are no valid UTF-8 (overlong forms, surrogates, past U+10FFFF, cut short).
int Utf8SequenceAt(const unsigned char* p, size_t n, char32_t* c);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_FILE_ENCODING_H_
